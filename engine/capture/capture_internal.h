// Inside the capture area: the ring write rule, the input stream's callback with its
// overflow run and recovery, the loopback capture thread, and the capture diagnostic. Tests
// drive these directly.
#pragma once

#include <portaudio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/system_audio.h"

namespace vorlix::vorlix_engine_embeddable {

// Frames in each capture ring: 30 s at 48000 Hz.
inline constexpr std::size_t RING_FRAMES = static_cast<std::size_t>(SAMPLE_RATE * BUFFER_SECONDS);

// The ring write rule, for every writer of both rings: appends n frames to `ring` at `pos`,
// split where they cross the ring's end, and moves `pos` on by n modulo the ring's length. A
// block longer than the ring leaves only its newest frames. The caller holds rb_lock.
void ring_write(std::vector<float>& ring, std::size_t& pos, const float* block, std::size_t n);

// Copies n frames of a ring from frame `start` on, wrapping at the ring's end, into `out`
// (n <= ring length). The caller holds rb_lock.
void ring_read(const std::vector<float>& ring, std::size_t start, std::size_t n, float* out);
// The same without rb_lock, frame by frame with relaxed atomic loads: frames a writer may be
// storing at the same time come out as either value, never as a data race.
void ring_read_unlocked(std::vector<float>& ring, std::size_t start, std::size_t n, float* out);

// Copies the n newest frames of one ring (ring_buffer with write_pos, or mic_ring_buffer
// with mic_write_pos), oldest first, into `out` (n <= ring length). A long span is copied in
// short pieces, each under rb_lock, so that a ring writer never waits long; the result is
// the span that ends where the writers stand when the copy completes. False when the ring
// does not exist.
bool copy_newest_frames(bool mic, std::size_t n, float* out);

// Appends a block to the capture ring and counts it, as capture `writer` (a number of
// capture_owner(): one writer per ring), under rb_lock; false (nothing written, nothing
// counted) when `writer` has been given up for a newer capture.
bool write_capture_block(std::uint64_t writer, const float* block, std::size_t n);

// Callback of the "ab" method's input stream `writer` (one channel): unless the stream has been
// given up, notes the time of the block, counts input overflows, and appends the block to the
// capture ring.
int audio_callback(std::uint64_t writer, const float* indata, float* outdata, unsigned long frames,
                   const PaStreamCallbackTimeInfo* cb_time, PaStreamCallbackFlags status);
// The same as the capture chosen last.
int audio_callback(const float* indata, float* outdata, unsigned long frames, const PaStreamCallbackTimeInfo* cb_time,
                   PaStreamCallbackFlags status);

// One input overflow at common::monotonic() time: overflows less than OVERFLOW_WINDOW apart
// form a run; the OVERFLOW_THRESHOLD-th of a run asks for a recovery, which a waiter thread
// (not the audio thread) announces and starts on a recovery thread within about 20 ms.
void overflow_run();

// Stops the capture stream, waits, and starts it again, unless the engine run it was
// started for (`run`, a run_number) has ended meanwhile.
void _trigger_recovery(std::uint64_t run);

// Finds the loopback endpoint of the default playback device and starts the loopback
// thread on it.
bool _start_loopback_capture();

// The loopback thread: reads blocks from `loopback_mic`, mixes them to mono and appends
// them to the capture ring while `_loopback_stop` is clear and the rings are still those of
// `ring_generation` (a later start_capture ends a worker that outlived its run).
void _loopback_worker(const platform::AudioEndpoint& loopback_mic, std::uint64_t ring_generation);

// One of the program's cables (its sink or the sink's monitor), or a device named like one
// (the word "cable" in any case, as the window's warning judges it).
bool is_cable_device(const platform::AudioEndpoint& e);

// The loopback endpoint that records `output` (the default playback device), never a cable's:
// its own monitor, by the id the server names (`output.monitor`); else the one named exactly
// "Monitor of <output's name>"; else the first whose name contains the output's
// (case-sensitive); else the first loopback endpoint (`*fallback` set). Nothing for a cable.
std::optional<platform::AudioEndpoint> choose_loopback_endpoint(const std::vector<platform::AudioEndpoint>& endpoints,
                                                                const platform::AudioEndpoint& output, bool* fallback);

// Bumped whenever start_capture installs new rings; read under rb_lock.
std::uint64_t ring_generation_locked();

// Durations of the recovery, replaceable by tests.
struct CaptureTiming {
  std::atomic<double> recovery_delay{RECOVERY_DELAY};  // s before a recovery touches the stream
  std::atomic<double> recovery_pause{0.2};             // s between stopping and starting it
};
CaptureTiming& capture_timing();

// What the capture diagnostic judges the capture source by.
struct CaptureHealth {
  bool wasapi = false;          // use_wasapi_loopback
  double ago = -1.0;            // s since the input stream's last block; -1.0: never
  bool loopback_alive = false;  // the loopback thread exists and runs
  double play_seconds = DEFAULT_PLAY_SECONDS;
  // No block for more than 2 s (or none ever), or the loopback thread gone: the verdict
  // " -> STREAM DEAD". The ring then holds silence or stale sound, never the last seconds.
  bool dead() const { return wasapi ? !loopback_alive : (ago < 0 || ago > 2.0); }
};

// "[CAPTURE] slot <s>: peak ..." with the source's state and the first verdict that applies.
std::string capture_diagnostic_line(int s, const Clip* data, const CaptureHealth& health);

}  // namespace vorlix::vorlix_engine_embeddable
