// Internals of the output paths, plays, slot store and stream monitor shared between their
// sources and tests; not part of the engine's public operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Durations of the playback control and the monitor, replaceable by tests.
struct PlaybackTiming {
  std::atomic<double> previous_play_wait{0.5};   // s: first wait for a previous preparation
  std::atomic<double> previous_play_grace{0.3};  // s: second wait after forcing the one-shot stop
  std::atomic<double> stop_join_timeout{0.3};    // s: stop_playback's wait for the preparation
  std::atomic<double> local_after_stop{0.25};    // s: local_play is ignored this soon after a stop
  std::atomic<double> monitor_interval{10.0};    // s: the stream health monitor's wake-up
  std::atomic<double> restart_timeout{5.0};      // s: a monitor restart is abandoned after this
  // After a nudge (a device event, a stream of ours that ended) the monitor checks at once
  // and then `quick_checks` more times `quick_interval` apart, before its interval again.
  std::atomic<double> quick_interval{0.5};
  std::atomic<int> quick_checks{6};
  // s: a dead stream is built again only this long after the last nudge, so that a server
  // that is still coming up (its devices appearing, its session manager linking) has settled.
  std::atomic<double> settle{1.0};
  // s: how long a rebuilt stream may take to be linked on the sound server before its place
  // is judged.
  std::atomic<double> placement_wait{1.0};
};
PlaybackTiming& playback_timing();

// The stream callbacks, callable on plain buffers (one channel each way).
void local_out_callback(float* outdata, std::size_t frames);
void passthrough_callback(const float* indata, float* outdata, std::size_t frames);
// The cable stream's callback: the microphone's frames from mic_feed, mixed as above.
void cable_callback(float* outdata, std::size_t frames);
// The microphone test's callback: reports status flags, copies the input block.
void test_callback(const float* indata, float* outdata, std::size_t frames, PaStreamCallbackFlags status);

// Empties both playback queues, each under its own lock (never both locks at once).
void clear_both_queues();

// Play generations. Every path that queues a clip claims a new generation when it is called,
// before it prepares the clip, and queues it only while that generation is still current
// (checked under the queue's lock): a stop or a newer play during the preparation keeps the
// clip out.
std::uint64_t claim_play_generation();
// Appends `clip` to the cable queue / replaces the headphone queue's content with it (clearing
// the stop event), when `generation` is none or still current; true when queued. `live` marks
// a live clip of the remix lab as playing once it is queued. What the queue held is freed
// after its lock is released.
bool queue_cable_clip(const ClipPtr& clip, std::optional<std::uint64_t> generation, bool live = false);
bool replace_headphone_clip(const ClipPtr& clip, std::optional<std::uint64_t> generation, bool live = false);

// How a dual play came about: `claimed`, the generation its play claimed before preparing the
// clip (none: it claims one now); `live`, a live clip of the remix lab.
struct DualPlayFrom {
  std::optional<std::uint64_t> claimed;
  bool live = false;
};
// start_dual_play that does nothing when the claimed generation is no longer current.
void start_dual_play(const ClipPtr& clip, std::optional<int> out_virtual_idx, std::optional<int> out_headset_idx,
                     double gain, DualPlayFrom from);

// Slot store helpers.
void _precompute_pitch_cache(int s);
// How many slot loads and pitch-cache computations are under way on their own threads.
int slot_loads_running();
// The slot's clip itself (never changed in place), for plays that only read it: saves the
// copy that get_slot_copy makes. nullptr for an empty slot.
ClipPtr get_slot_shared(int s);
// The shifts of `clip` stored for slot `s` while the slot's cache generation is still
// `generation` (an invalidation meanwhile drops them).
void precompute_pitch_for(int s, const ClipPtr& clip, std::uint64_t generation);
// A pitch-cache lookup (nullptr on a miss).
ClipPtr pitch_cache_lookup(int s, long long semitones);

// Monitor internals.
bool _restart_stream(const std::string& which);
// One pass of the monitor's checks (what it does at every wake-up).
void monitor_check_once();
// Waits at most `timeout_s` for the recovery and give-up threads the monitor started so far
// (which nobody else waits for) to end; true when every one did.
bool monitor_side_threads_ended(double timeout_s);
// Whether the devices of a stream ("pass", "cap" or "local") can be opened now: a stream is
// started again only then, since PortAudio's start never returns when the device is missing.
// Tests replace it; the default opens and closes a stream on the recorded devices.
std::function<bool(const std::string& which)>& monitor_device_probe();

// The live clip's fallback conversion to 48000 Hz: linear interpolation at
// int(n * 48000 / rate) evenly spaced positions from 0 to n - 1.
Clip linear_resample_to_engine_rate(const Clip& clip, double sample_rate);

// Slot gain as the play lines show it: times 100, the fraction dropped.
std::string percent_text(double gain);
// A semitone count as resample_pitch takes it (limited to +-1000).
int shift_arg(long long semitones);

// "Pitch Down (-4 st)" for a negative shift, else "Pitch Up (+4 st)".
std::string pitch_words(long long semitones);

}  // namespace vorlix::vorlix_engine_embeddable
