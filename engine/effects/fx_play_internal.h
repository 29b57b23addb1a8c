// Internals of the beat loop's playback and of the resume with an effect, shared with tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Durations of the beat loop, replaceable by tests.
struct RapTiming {
  std::atomic<double> wake{0.04};          // s between two looks at the queued entries
  std::atomic<double> old_loop_poll{0.01};  // s between two looks at an ending older loop
  std::atomic<int> old_loop_polls{40};      // looks before a new loop starts anyway
};
RapTiming& rap_timing();

// Holding `lock`: when `entry` itself is still in `queue`, its clip becomes its unplayed
// frames followed by `chunk`, read from the start, and true is returned; otherwise nothing
// changes and false is returned. The new clip is built outside the lock and swapped in under
// it, so frames the output plays meanwhile are neither repeated nor skipped.
bool _rap_feed(PlaybackQueue& queue, std::mutex& lock, const EntryPtr& entry, const Clip& chunk);
// Holding `lock`: the frames of `entry` not yet played, or nullopt when it is no longer in
// `queue`.
std::optional<std::size_t> _rap_remaining(PlaybackQueue& queue, std::mutex& lock, const EntryPtr& entry);

// An Effect set as the resume line shows it: {'reversed': False, 'pitch': -4, ...}.
std::string effect_set_text(const EffectSet& effects);
// "Reversed + Pitch Down (-4 st) + Wobble + Echo", or "Normal" when no effect is on.
std::string effect_description(const EffectSet& effects);

// Records slot `s` with `effects` as the clip now playing (a slot's recording, not a live clip).
void set_playing(int s, EffectSet effects);

}  // namespace vorlix::vorlix_engine_embeddable
