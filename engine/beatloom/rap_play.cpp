// Beatloom loop playback: the first bars are made and queued by rap_play, then the thread
// "RapLoop" keeps the queued entries topped up bar by bar until the loop is stopped,
// replaced, runs dry or (for a timed loop) has played its last bar.
//
// Hand-over between loops and stops: _rap_stop, the loop generation _rap_gen and the play
// generation _play_gen. A loop queues its first bars only while all three still say it is
// the current playback (checked under each queue lock), and afterwards only extends entries
// that are still queued, so a stop or a newer play can never be undone by an older loop.
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "common/json_file.h"
#include "common/pyformat.h"
#include "common/truthy.h"
#include "engine/beatloom/beatloom.h"
#include "engine/effects/fx_play.h"
#include "engine/effects/fx_play_internal.h"
#include "engine/playback/playback_internal.h"

namespace vorlix::vorlix_engine_embeddable {

RapTiming& rap_timing() {
  static auto* t = new RapTiming;
  return *t;
}

namespace {

bool holds(PlaybackQueue& queue, const EntryPtr& entry) {
  return std::any_of(queue.begin(), queue.end(), [&](const EntryPtr& e) { return e == entry; });
}

// Takes `entry` out of `queue` (the others keep their order) into `released`; call holding
// the queue's lock.
void remove_entry(PlaybackQueue& queue, const EntryPtr& entry, PlaybackQueue::Released& released) {
  const std::size_t n = queue.size();
  for (std::size_t i = 0; i < n; ++i) {
    EntryPtr e = queue.pop_front();
    if (e != entry) {
      queue.push_back(std::move(e), released);
    } else {
      released.push_back(std::move(e));
    }
  }
}

// One loop: its generator, its bar source and its queue entries, shared by the starting
// thread (until the first bars are queued) and then by the loop thread alone.
struct RapLoop {
  RapLoop(const Clip& audio, const common::json& cfg, std::optional<long long> max_samples, double vol,
          long long generation)
      : gen(audio, SAMPLE_RATE, &cfg), bar(gen, max_samples, vol), my_gen(generation) {}
  detail::RapGen gen;
  detail::RapBarSource bar;
  const long long my_gen;
  bool use_remote = false;
  EntryPtr ent_local;
  EntryPtr ent_remote;
};

void run_loop(const std::shared_ptr<RapLoop>& loop) {
  EngineState& st = state();
  const double refill_below = 1.5 * static_cast<double>(loop->gen.bar_len);
  try {
    while (!st._rap_stop.is_set() && st._rap_gen.load() == loop->my_gen) {
      // A stop wakes the loop at once instead of at the end of its wait.
      if (st._rap_stop.wait(rap_timing().wake.load())) break;
      if (st.pause_playback_flag.is_set()) continue;
      const std::optional<std::size_t> left =
          _rap_remaining(st.local_playback_queue, st.local_playback_lock, loop->ent_local);
      if (!left) break;
      if (loop->use_remote && !_rap_remaining(st.playback_queue, st.playback_lock, loop->ent_remote)) break;
      if (!loop->bar.last() && static_cast<double>(*left) < refill_below) {
        const Clip chunk = loop->bar();
        _rap_feed(st.local_playback_queue, st.local_playback_lock, loop->ent_local, chunk);
        if (loop->use_remote) _rap_feed(st.playback_queue, st.playback_lock, loop->ent_remote, chunk);
      }
    }
  } catch (...) {
    print_line("[RAP] Loop error: " + common::current_exception_message());
  }
  // A newer loop keeps its own flag.
  if (st._rap_gen.load() == loop->my_gen) st._rap_active.store(false);
  print_line("[RAP] Loop ended");
}

double setting_number(const common::json& cfg, const char* key) {
  auto it = cfg.find(key);
  if (it != cfg.end()) {
    if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
    if (it->is_number()) return it->get<double>();
  }
  throw std::invalid_argument(std::string("Beatloom setting ") + key + " is not a number");
}

}  // namespace

bool _rap_feed(PlaybackQueue& queue, std::mutex& lock, const EntryPtr& entry, const Clip& chunk) {
  for (;;) {
    ClipPtr before;
    std::size_t from = 0;
    {
      std::lock_guard<std::mutex> lk(lock);
      if (!holds(queue, entry)) return false;
      before = entry->clip_data;
      from = entry->read_pos;
    }
    // The unplayed rest as it stood, then the chunk: built without holding the lock.
    const std::size_t len = before ? before->size() : 0;
    from = std::min(from, len);
    auto fresh = std::make_shared<Clip>();
    fresh->reserve(len - from + chunk.size());
    if (before) fresh->insert(fresh->end(), before->begin() + static_cast<std::ptrdiff_t>(from), before->end());
    fresh->insert(fresh->end(), chunk.begin(), chunk.end());

    ClipPtr replaced;  // freed after the lock is released
    {
      std::lock_guard<std::mutex> lk(lock);
      if (!holds(queue, entry)) return false;
      if (entry->clip_data != before) continue;  // changed meanwhile: build again
      // What the output played since the rest was taken is skipped in the new clip too.
      const std::size_t played = entry->read_pos > from ? entry->read_pos - from : 0;
      replaced = std::move(entry->clip_data);
      entry->clip_data = std::move(fresh);
      entry->read_pos = played;
    }
    return true;
  }
}

std::optional<std::size_t> _rap_remaining(PlaybackQueue& queue, std::mutex& lock, const EntryPtr& entry) {
  std::lock_guard<std::mutex> lk(lock);
  if (!holds(queue, entry)) return std::nullopt;
  const std::size_t len = entry->clip_data ? entry->clip_data->size() : 0;
  return len > entry->read_pos ? len - entry->read_pos : 0;
}

void rap_play(const Clip& audio, bool local, double gain, std::optional<int> slot,
              const std::optional<common::json>& settings) {
  EngineState& st = state();
  RapTiming& t = rap_timing();

  // 1. An older loop gets a short while to end; the new loop starts in any case.
  if (st._rap_active.load()) {
    st._rap_stop.set();
    const int polls = t.old_loop_polls.load();
    for (int i = 0; i < polls && st._rap_active.load(); ++i)
      std::this_thread::sleep_for(std::chrono::duration<double>(t.old_loop_poll.load()));
  }

  // 2. From here on any older loop thread ends at its next wake-up.
  st._rap_stop.clear();
  const long long my_gen = st._rap_gen.fetch_add(1) + 1;

  // 3-7. Settings, generator, volume, length.
  common::json cfg = DEFAULT_RAP_SETTINGS;
  const common::json given = settings ? *settings : load_rap_settings();
  common::lay_members_over(cfg, given);
  const double vol = static_cast<double>(st.replay_volume.load()) / 100.0 * gain;
  std::optional<long long> max_samples;
  if (!common::truthy(cfg.value("endless", common::json()))) {
    const double seconds = std::max(5.0, setting_number(cfg, "length_seconds"));
    max_samples = common::trunc_to_int(seconds * SAMPLE_RATE);
    if (!max_samples) throw std::invalid_argument("Beatloom setting length_seconds is out of range");
  }
  auto loop = std::make_shared<RapLoop>(audio, cfg, max_samples, vol, my_gen);

  // 8. Two bars to start with (the first is never the final bar of a timed loop).
  Clip first = loop->bar();
  if (!loop->bar.last()) {
    const Clip second = loop->bar();
    first.insert(first.end(), second.begin(), second.end());
  }

  // A stop or a newer loop that came while the bars were made wins: nothing is cut or queued.
  if (st._rap_stop.is_set() || st._rap_gen.load() != my_gen) return;

  // 9-10. Cut whatever else plays.
  loop->use_remote = !local && st._passthrough_stream.load() != nullptr;
  st.stop_playback_flag.set();
  const std::uint64_t play_gen = st._play_gen.fetch_add(1) + 1;  // a preparation still running queues nothing
  clear_both_queues();
  try {
    steps().stop_one_shot_playback();
  } catch (...) {
  }
  st.stop_playback_flag.clear();
  st.pause_playback_flag.clear();
  st._playback_paused.store(false);

  // 11-12. Queue the first bars, unless a stop or a newer play came meanwhile.
  auto bars = std::make_shared<const Clip>(std::move(first));
  loop->ent_local = std::make_shared<Entry>(Entry{bars, 0});
  loop->ent_remote = std::make_shared<Entry>(Entry{bars, 0});
  const auto still_current = [&] {
    return !st._rap_stop.is_set() && st._rap_gen.load() == my_gen && st._play_gen.load() == play_gen;
  };
  bool queued = false;
  PlaybackQueue::Released released;  // freed after the locks are released
  {
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    if (still_current()) {
      st.local_playback_queue.push_back(loop->ent_local, released);
      queued = true;
    }
  }
  if (queued && loop->use_remote) {
    std::lock_guard<std::mutex> lk(st.playback_lock);
    if (still_current()) {
      st.playback_queue.push_back(loop->ent_remote, released);
    } else {
      queued = false;
    }
  }
  if (!queued) {
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    remove_entry(st.local_playback_queue, loop->ent_local, released);
    return;
  }

  // 13-15. (The slot is recorded only now, so a play that won over this start keeps its own.)
  if (slot) {
    st._current_playing_slot.store(*slot);
    st._live_clip_playing.store(false);
  }
  st._rap_active.store(true);
  print_line("[RAP] Loop started: " + loop->gen.style + ", " + std::to_string(loop->gen.bpm) + " BPM, " +
             std::to_string(loop->gen.pieces.size()) + " chop(s)");
  common::start_thread("RapLoop", [loop] { run_loop(loop); });
}

}  // namespace vorlix::vorlix_engine_embeddable
