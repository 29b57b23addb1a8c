/*
 * Joins a recording stream and a playback stream through a ring so that they act as one. The input
 * callback pushes its frames and status flags into the ring; the output callback pulls frames
 * piece by piece into a scratch buffer and calls the owner with it. Each ring counter has a single
 * writer, so push belongs to the input's thread and pull to the output's. Both callbacks share
 * ownership of the ring, so it lives as long as either is held.
 */
#include "engine/streams/two_way_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace vorlix::pa {

namespace {

constexpr unsigned long kUnspecifiedBlock = 1024;

// Gives 1 for 0 and 4096 for 3840; each_run needs a power of two because it masks with the size
// minus one.
std::size_t power_of_two_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The owner sees one stream: both halves start, stop and close together, and it runs only
// while both do.
class TwoWayStream : public Stream {
 public:
  TwoWayStream(std::shared_ptr<Stream> in, std::shared_ptr<Stream> out) : in_(std::move(in)), out_(std::move(out)) {}

  // The output starts first and hands its owner silence while the ring is still empty. If the
  // input then fails to start, the output is stopped again, and an error from that stop is
  // swallowed so that the caller gets the input's.
  void start() override {
    out_->start();
    try {
      in_->start();
    } catch (...) {
      try {
        out_->stop();
      } catch (...) {
      }
      throw;
    }
  }
  void stop() override { both([](Stream& s) { s.stop(); }); }
  void close() override { both([](Stream& s) { s.close(); }); }
  bool active() const override { return in_->active() && out_->active(); }
  bool stopped() const override { return in_->stopped() || out_->stopped(); }
  bool valid() const override { return in_->valid() && out_->valid(); }
  FlagCounts flag_counts() const override {
    const FlagCounts i = in_->flag_counts(), o = out_->flag_counts();
    return FlagCounts{i.input_underflow + o.input_underflow, i.input_overflow + o.input_overflow,
                      i.output_underflow + o.output_underflow, i.output_overflow + o.output_overflow};
  }
  std::optional<std::uint64_t> blocks() const override { return out_->blocks(); }

 private:
  // Both halves get the call; the first failure is thrown after the second half had its turn.
  template <class F>
  void both(F&& fn) {
    std::exception_ptr failed;
    for (Stream* s : {in_.get(), out_.get()}) {
      try {
        fn(*s);
      } catch (...) {
        if (!failed) failed = std::current_exception();
      }
    }
    if (failed) std::rethrow_exception(failed);
  }

  std::shared_ptr<Stream> in_, out_;
};

}  // namespace

// frames_ is computed from block_, and buf_ from frames_ and channels_, so the declaration order
// of the members matters. A block of 480 gives 4096 frames, the power of two above 3840.
TwoWayRing::TwoWayRing(int channels, unsigned long block)
    : channels_(static_cast<std::size_t>(std::max(channels, 1))),
      block_(block ? block : kUnspecifiedBlock),
      frames_(power_of_two_at_least(8 * block_)),
      buf_(frames_ * channels_) {}

// The counters are not wrapped to buffer positions, so a difference of 0 means empty and one of
// frames_ means full.
std::size_t TwoWayRing::fill() const {
  return static_cast<std::size_t>(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

// The ring's frames [from, from + n) as at most two runs of the buffer (it wraps once at most):
// fn(frame offset into the n, buffer frame index, frames in the run).
template <class F>
void TwoWayRing::each_run(std::uint64_t from, std::size_t n, F&& fn) const {
  // In a ring of 8192 frames, 500 frames from 8000 make two runs: 192 at 8000, then 308 at 0.
  for (std::size_t done = 0; done < n;) {
    const std::size_t at = static_cast<std::size_t>((from + done) & (frames_ - 1));
    const std::size_t run = std::min(n - done, frames_ - at);
    fn(done, at, run);
    done += run;
  }
}

void TwoWayRing::push(const float* in, std::size_t n) {
  if (!in) return;
  const std::uint64_t w = write_.load(std::memory_order_relaxed);
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  // Only the consumer moves read_, so a full ring loses the new frames: with 8000 of 8192 in use,
  // a push of 1024 keeps its first 192.
  n = std::min<std::size_t>(n, frames_ - static_cast<std::size_t>(w - r));
  each_run(w, n, [&](std::size_t done, std::size_t at, std::size_t run) {
    std::memcpy(&buf_[at * channels_], in + done * channels_, run * channels_ * sizeof(float));
  });
  // Stored after the copy; the release pairs with the acquire in pull, which thus never reads
  // frames still being written.
  write_.store(w + n, std::memory_order_release);
}

void TwoWayRing::pull(float* out, std::size_t n) {
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  // With a block of 1024 and 5000 frames waiting, the oldest 2952 go and 2048 stay.
  if (w - r > 4 * block_) r = w - 2 * block_;
  const std::size_t have = static_cast<std::size_t>(w - r);
  if (!primed_ && have >= 2 * block_) primed_ = true;
  std::size_t take = 0;
  if (primed_) {
    take = std::min(n, have);
    each_run(r, take, [&](std::size_t done, std::size_t at, std::size_t run) {
      std::memcpy(out + done * channels_, &buf_[at * channels_], run * channels_ * sizeof(float));
    });
    if (take < n) primed_ = false;
  }
  std::fill(out + take * channels_, out + n * channels_, 0.0f);
  read_.store(r + take, std::memory_order_release);
}

std::shared_ptr<Stream> open_two_way(const StreamParams& params, Callback callback) {
  const int in_channels = params.input_channels, out_channels = params.output_channels;
  if (in_channels < 1 || out_channels < 1) throw Error("a two-way stream needs both directions", paInvalidChannelCount);
  auto ring = std::make_shared<TwoWayRing>(in_channels, params.frames_per_buffer);

  StreamParams in_p = params;
  in_p.output_channels = 0;
  in_p.output_device.reset();
  in_p.latency = params.input_latency.value_or(params.latency);
  in_p.input_latency.reset();
  std::shared_ptr<Stream> in = open_stream(in_p, [ring](const float* in, float*, unsigned long frames,
                                                       const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags status) {
    if (status) ring->note_input_status(status);
    ring->push(in, frames);
    return static_cast<int>(paContinue);
  });

  StreamParams out_p = params;
  out_p.input_channels = 0;
  out_p.input_device.reset();
  out_p.input_latency.reset();
  // The owner's input for one piece of the output's block, made here: the audio thread never
  // allocates. A block longer than it (PortAudio's choice of size) goes in pieces.
  auto scratch = std::make_shared<std::vector<float>>(4 * ring->block() * static_cast<std::size_t>(in_channels));
  Callback owner = std::move(callback);
  std::shared_ptr<Stream> out;
  try {
    out = open_stream(out_p, [ring, scratch, owner, in_channels, out_channels](
                                 const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                                 PaStreamCallbackFlags status) {
      // A piece is four ring blocks: with a block of 1024, an output block of 10000 frames reaches
      // the owner as 4096, 4096 and 1808.
      const std::size_t piece_frames = scratch->size() / static_cast<std::size_t>(in_channels);
      int result = paContinue;
      for (std::size_t at = 0; at < frames && result == paContinue; at += piece_frames) {
        const std::size_t n = std::min<std::size_t>(piece_frames, frames - at);
        ring->pull(scratch->data(), n);
        // Taking the input's flags clears them, and later pieces get 0, so the owner sees each
        // status once.
        result = owner(scratch->data(), out + at * static_cast<std::size_t>(out_channels),
                       static_cast<unsigned long>(n), time, at == 0 ? status | ring->take_input_status() : 0);
      }
      return result;
    });
  } catch (...) {
    // No TwoWayStream owns the input yet, so it is closed here before the error goes on.
    stop_and_close(in);
    throw;
  }
  return std::make_shared<TwoWayStream>(std::move(in), std::move(out));
}

}  // namespace vorlix::pa
