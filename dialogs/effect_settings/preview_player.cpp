/*
 * Plays a prepared clip through an output stream of its own, with one thread running the preview
 * and another making the samples. start() launches run_preview(), which calls the Prepare function
 * and passes the producer it gets to play(). There the producer thread pushes arrays through Feed
 * into the ChunkQueue while the stream's callback drains them with fill_block(). A run ends when
 * fill_block() reports paComplete or the run's stop flag is set, and its outcome goes to on_end
 * under the Link's mutex. The functions at the end read the source clip and convert sample rates.
 */
#include "dialogs/effect_settings/preview_player.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "engine/log.h"
#include "engine/vorlix_engine_embeddable.h"
#include "platform/app_data_dir.h"

namespace vorlix::wobble_settings_qt {

namespace engine = vorlix::vorlix_engine_embeddable;

// ---- queue ------------------------------------------------------------------------------

ChunkQueue::ChunkQueue(std::size_t capacity) : slots_(std::max<std::size_t>(1, capacity) + 1) {}

// The acquire load pairs with the release store in try_pop(): once the producer sees a pop, the
// consumer has finished with the slot that pop gave up. Capping the difference at capacity(), one
// below the slot count, keeps the producer off the array being played. With capacity 8 there are 9
// slots: after one pop slot 0 is playing, slots 1 to 8 can be filled, and the next push, which
// would land in slot 0 again, is refused.
bool ChunkQueue::room() const {
  const std::uint64_t p = pushed_.load(std::memory_order_relaxed);
  return p - popped_.load(std::memory_order_acquire) < capacity();
}

// Has to come after the slot is written: the release store makes the slot's contents visible to
// the acquire load in try_pop(). A separate load and store are enough because one thread does the
// pushing.
void ChunkQueue::publish() { pushed_.store(pushed_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

bool ChunkQueue::try_push(std::vector<float>& chunk) {
  if (!room()) return false;
  Slot& s = slots_[pushed_.load(std::memory_order_relaxed) % slots_.size()];
  s.samples.swap(chunk);  // the slot's earlier array goes back to the caller, to be freed there
  s.end = false;
  publish();
  return true;
}

bool ChunkQueue::try_push_end() {
  if (!room()) return false;
  Slot& s = slots_[pushed_.load(std::memory_order_relaxed) % slots_.size()];
  // The slot's old samples stay where they are; fill_block() looks at `end` before it touches the
  // data.
  s.end = true;
  publish();
  return true;
}

bool ChunkQueue::try_pop(Item& item) {
  const std::uint64_t c = popped_.load(std::memory_order_relaxed);
  if (c == pushed_.load(std::memory_order_acquire)) return false;
  const Slot& s = slots_[c % slots_.size()];
  item = Item{s.samples.data(), s.samples.size(), s.end};
  // Advancing the count gives up the slot of the item before this one, so the caller must be
  // through with that item's data before it calls.
  popped_.store(c + 1, std::memory_order_release);
  return true;
}

int fill_block(ChunkQueue& q, PlayCursor& buf, float* out, unsigned long frames, EndRule rule) {
  // Silence goes in first, so leaving the loop early needs no further work on the block.
  std::fill(out, out + frames, 0.0f);
  if (buf.done) return paComplete;
  std::size_t written = 0;
  while (written < frames) {
    std::size_t remaining = buf.chunk.size > buf.offset ? buf.chunk.size - buf.offset : 0;
    if (remaining == 0) {
      ChunkQueue::Item item;
      if (!q.try_pop(item)) break;  // the producer is behind: the rest stays silent
      if (item.end) {
        buf.done = true;
        break;
      }
      buf.chunk = item;
      buf.offset = 0;
      // Going round again rather than copying at once lets an empty array fall through to the next
      // item.
      continue;
    }
    // Chunks and blocks need not match: a 2458-sample chunk against 1920-frame blocks gives 1920
    // samples to one block and 538 to the next, which then goes on with the following chunk.
    const std::size_t take = std::min<std::size_t>(frames - written, remaining);
    std::memcpy(out + written, buf.chunk.data + buf.offset, take * sizeof(float));
    buf.offset += take;
    written += take;
  }
  // Under BlockAfterMarker the marker's own block gets paContinue here, and the `done` test at the
  // top completes the stream on the following call.
  if (rule == EndRule::EmptyBlock && buf.done && written == 0) return paComplete;
  return paContinue;
}

// ---- producer side ----------------------------------------------------------------------

template <class TryPush>
bool Feed::offer(TryPush try_push) {
  // The stop flag wakes the wait at once; a full queue is looked at again every few ms.
  const double step = std::min(wait_s_, 0.005);
  // Trying before looking at the flag means an item is offered at least once, even in a stopped
  // run. With the default wait of 0.05 s the pause between attempts is 5 ms.
  while (true) {
    if (try_push()) return true;
    if (stop_->is_set()) return false;
    stop_->wait(step);
  }
}

bool Feed::push(std::vector<float> chunk) {
  // The array the slot held before comes back in `chunk` and is freed here, on this thread.
  return offer([&] { return q_.try_push(chunk); });
}

bool Feed::push_end() {
  return offer([&] { return q_.try_push_end(); });
}

// ---- player -----------------------------------------------------------------------------

struct PreviewPlayer::Link {
  // Held while run_preview() calls on_end, too, so the player's destructor cannot finish in the
  // middle of a handover.
  std::mutex mu;
  bool alive = true;
  std::uint64_t current = 0;  // the run whose end is wanted
};

namespace {

// Copied into the preview thread's function, so the run does not reach back into the player; the
// copies share the stop flag and the status through their pointers.
struct RunArgs {
  PreviewOptions options;
  Prepare prepare;
  std::function<void(const PreviewEnd&)> on_end;
  std::shared_ptr<common::Event> stop;
  std::shared_ptr<RunStatus> status;
};

// The error that ended a run's producer, handed from the producer thread to the preview thread.
class ProducerFailure {
 public:
  void set(std::string message) {
    std::lock_guard<std::mutex> lk(mu_);
    message_ = std::move(message);
  }
  std::optional<std::string> get() {
    std::lock_guard<std::mutex> lk(mu_);
    return message_;
  }

 private:
  std::mutex mu_;
  std::optional<std::string> message_;
};

// The stream of a run, stopped and closed however the run ends.
struct OpenStream {
  std::shared_ptr<pa::Stream> s;
  void finish() {
    if (!s) return;
    // Taking the pointer out first leaves `s` null, so the destructor does nothing after an
    // explicit finish().
    auto stream = std::move(s);
    s.reset();
    stream->stop();
    stream->close();
  }
  // Also runs when starting the stream threw. An exception leaving a destructor would end the
  // program, so errors are dropped here, while an explicit finish() lets them through.
  ~OpenStream() {
    try {
      finish();
    } catch (...) {
    }
  }
};

// Returns once the stream has completed or been stopped, without waiting for the producer thread.
// That thread and the callback hold the queue by shared pointer, so the queue outlasts this call
// if they do.
void play(const RunArgs& a, const Producer& producer) {
  const PreviewOptions& o = a.options;
  auto q = std::make_shared<ChunkQueue>(o.capacity);
  auto status = a.status;
  auto stop = a.stop;
  const double wait = o.push_wait_s;
  auto failure = std::make_shared<ProducerFailure>();
  common::start_thread(o.thread_name + "Feed", [q, stop, status, producer, wait, failure] {
    // The flag is set by a destructor so that a normal return and an exception both reach it.
    struct Ended {
      RunStatus& st;
      ~Ended() { st.producer_ended.store(true); }
    } ended{*status};
    Feed feed(*q, stop, wait);
    try {
      producer(feed);
    } catch (...) {
      // No more items will come: rather than play silence until Stop, the run ends with it.
      failure->set(common::current_exception_message());
      // Set after the message is stored: this wakes the preview thread, which then reads
      // `failure`.
      stop->set();
    }
  });
  // If start_thread() throws, this stays false and RunStatus::ended() does not wait for a producer
  // that never ran.
  status->producer_started.store(true);

  auto cursor = std::make_shared<PlayCursor>();
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = o.device ? o.device() : engine::head_out_idx();
  p.sample_rate = 48000.0;
  p.frames_per_buffer = o.frames_per_buffer;
  p.latency = pa::Latency::High;
  p.identity = "preview";
  const EndRule rule = o.end_rule;
  pa::Callback cb = [q, cursor, rule](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                      PaStreamCallbackFlags) { return fill_block(*q, *cursor, out, frames, rule); };
  OpenStream stream;
  if (o.open_stream) {
    stream.s = o.open_stream(p, std::move(cb));
  } else {
    pa::initialize();  // the engine normally has; a no-op then
    stream.s = pa::open_stream(p, std::move(cb));
  }
  // The loop below ends when the callback has completed the stream or the flag is set; waiting on
  // the flag lets a stop cut the poll interval short.
  stream.s->start();
  while (stream.s->active() && !stop->is_set()) stop->wait(o.poll_s);
  stream.finish();  // what the device holds already still plays
  // Thrown once the stream is closed; run_preview() turns it into the run's error.
  if (auto error = failure->get()) throw std::runtime_error(*error);
}

void run_preview(const RunArgs& a, const std::shared_ptr<PreviewPlayer::Link>& link, std::uint64_t gen);

}  // namespace

PreviewPlayer::PreviewPlayer(PreviewOptions options)
    : options_(std::move(options)), link_(std::make_shared<Link>()) {}

PreviewPlayer::~PreviewPlayer() {
  stop();
  std::lock_guard<std::mutex> lk(link_->mu);  // waits for an end being handed over now
  link_->alive = false;
}

void PreviewPlayer::stop() {
  if (stop_) stop_->set();
}

void PreviewPlayer::start(Prepare prepare, std::function<void(const PreviewEnd&)> on_end) {
  stop();
  RunArgs a{options_, std::move(prepare), std::move(on_end), std::make_shared<common::Event>(),
            std::make_shared<RunStatus>()};
  stop_ = a.stop;
  status_ = a.status;
  std::uint64_t gen;
  {
    std::lock_guard<std::mutex> lk(link_->mu);
    // From here an earlier run fails the `current == gen` test in run_preview(), so its end is not
    // reported.
    gen = ++link_->current;
  }
  auto link = link_;
  try {
    common::start_thread(options_.thread_name, [a, link, gen] { run_preview(a, link, gen); });
  } catch (const std::exception& e) {
    // No thread: the run ends here, on the caller's thread.
    a.status->preview_ended.store(true);
    engine::print_line(options_.log_prefix + e.what());
    // Here on_end runs before start() returns, so a caller must have its own state ready before it
    // calls.
    if (a.on_end) a.on_end(PreviewEnd{e.what()});
  }
}

namespace {

void run_preview(const RunArgs& a, const std::shared_ptr<PreviewPlayer::Link>& link, std::uint64_t gen) {
  PreviewEnd end;
  try {
    if (std::optional<Producer> producer = a.prepare()) {
      play(a, *producer);
    } else {
      end.nothing_to_play = true;
    }
  } catch (...) {
    end.error = common::current_exception_message();
    engine::print_line(a.options.log_prefix + *end.error);
  }
  a.stop->set();  // a producer still waiting for room ends with the run
  {
    // The handler runs with the mutex held, so it must not start another run or destroy the
    // player: both take the same mutex and would deadlock.
    std::lock_guard<std::mutex> lk(link->mu);
    if (link->alive && link->current == gen && a.on_end) a.on_end(end);
  }
  // Set last, so whoever sees the run ended knows that on_end, if it was due, has returned.
  a.status->preview_ended.store(true);
}

}  // namespace

// ---- the source clip --------------------------------------------------------------------

std::optional<std::filesystem::path> preview_source_path() {
  auto dir = platform::app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "profiles" / "profile_1_data" / "slot1.wav";
}

std::vector<float> read_preview_clip(const std::filesystem::path& path) {
  const audio_decode::ReaderResult r = audio_decode::_read_sndfile(path.string());
  const std::size_t ch = static_cast<std::size_t>(r.channels);
  const std::size_t frames = r.frames();
  std::vector<float> clip(frames);
  // Samples are interleaved by channel: with two channels this takes samples 0, 2, 4 and so on.
  for (std::size_t i = 0; i < frames; ++i) clip[i] = r.samples[i * ch];
  if (r.rate != 48000) clip = resample_mono(clip.data(), clip.size(), static_cast<double>(r.rate), 48000.0, SOXR_HQ);
  return clip;
}

std::optional<std::vector<float>> read_preview_source() {
  const auto path = preview_source_path();
  if (!path) throw std::runtime_error("no data folder can be derived");
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return std::nullopt;
  std::vector<float> clip = read_preview_clip(*path);
  if (clip.empty()) return std::nullopt;
  return clip;
}

std::vector<float> resample_mono(const float* in, std::size_t n, double in_rate, double out_rate,
                                 unsigned long quality) {
  // Negated comparisons reject NaN as well, for which >= is false.
  if (!(in_rate >= 1.0) || !(out_rate >= 1.0) || !std::isfinite(in_rate) || !std::isfinite(out_rate))
    throw std::runtime_error("invalid sample rate");
  if (n == 0) return {};
  const double expect = static_cast<double>(n) * out_rate / in_rate;
  if (!(expect < 2147483648.0)) throw std::runtime_error("resampled clip would be too long");
  // Room for the expected length plus 16 samples, trimmed below to what was produced: 1920 samples
  // from 44100 to 48000 Hz give about 2089.8, so 2090 + 16 = 2106.
  std::vector<float> out(static_cast<std::size_t>(std::ceil(expect)) + 16);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(quality, 0);
  std::size_t odone = 0;
  soxr_error_t err = soxr_oneshot(in_rate, out_rate, 1, in, n, nullptr, out.data(), out.size(), &odone, &io, &q, nullptr);
  if (err) throw std::runtime_error(err);
  out.resize(odone);
  return out;
}

}  // namespace vorlix::wobble_settings_qt
