// One stream per role at a time: the stream the engine holds as the capture (or the cable's
// output, the microphone, the headphones) is the only one whose callback touches the rings,
// queues and feeds of that role. A stream given up for a rebuild is stopped later on a side
// thread; until then its callback still runs, and a second writer would move a ring on twice
// as fast as the clock, or play a clip at twice its pace. Each stream is handed a number when
// it is chosen, and every number but the newest is a stream given up: lock-free for the audio
// thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "engine/streams/pa_stream.h"

namespace vorlix::vorlix_engine_embeddable {

class StreamOwner {
 public:
  // Chooses a new stream of the role: from here on, the ones chosen before are given up.
  std::uint64_t choose() {
    const std::uint64_t n = handed_.fetch_add(1) + 1;
    current_.store(n, std::memory_order_release);
    return n;
  }
  bool is_current(std::uint64_t n) const { return current_.load(std::memory_order_acquire) == n; }
  std::uint64_t current() const { return current_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> handed_{0};
  std::atomic<std::uint64_t> current_{0};
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

// The stream owners of the engine's roles, one per process.
StreamOwner& capture_owner();  // the capture ring's writer: the "ab" input stream or the loopback worker
StreamOwner& cable_owner();    // the cable's output stream (the microphone ring's writer)
StreamOwner& mic_owner();      // the microphone's input stream
StreamOwner& local_owner();    // the headphones' output stream

// `callback` as the stream chosen now of `owner`'s role: once another is chosen, it plays
// silence on its `out_channels` output channels and touches nothing.
inline pa::Callback owned_callback(StreamOwner& owner, int out_channels, pa::Callback callback) {
  const std::uint64_t n = owner.choose();
  return [&owner, n, out_channels, callback = std::move(callback)](
             const float* in, float* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
             PaStreamCallbackFlags status) -> int {
    if (!owner.is_current(n)) {
      if (out) std::fill(out, out + frames * static_cast<unsigned long>(out_channels), 0.0f);
      return paContinue;
    }
    return callback(in, out, frames, time, status);
  };
}

}  // namespace vorlix::vorlix_engine_embeddable
