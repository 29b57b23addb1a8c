// A stream that records on one device and plays on another, as the sound server's ALSA
// plugin can carry it: two one-way streams joined by a ring. PortAudio's ALSA host waits for
// both directions of a duplex stream at once and, after a single underflow, spins in that
// wait for good; two one-way streams never do.
//
// The owner's callback runs on the output stream's thread and gets the input frames the ring
// holds, interleaved as the input stream records them, and the status flags of both streams.
// The ring first fills to two blocks before it hands anything on (silence until then); a block
// it cannot fill is completed with silence, and it fills to two blocks again; should it grow
// beyond four blocks (the input's clock runs faster, or the output stood still), its oldest
// frames go, down to two blocks. So the delay through it stays between two and four blocks,
// whatever the two clocks do.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/streams/pa_stream.h"

namespace vorlix::pa {

// The ring between the two streams: one producer (the input's thread), one consumer (the
// output's thread); neither allocates, locks or waits.
class TwoWayRing {
 public:
  // `channels` interleaved; `block`: the frames of one callback (0: PortAudio chooses, taken
  // as 1024).
  TwoWayRing(int channels, unsigned long block);
  TwoWayRing(const TwoWayRing&) = delete;
  TwoWayRing& operator=(const TwoWayRing&) = delete;

  // Producer: appends n frames (nothing for a null block); frames that do not fit are dropped.
  void push(const float* in, std::size_t n);
  // Consumer: fills n frames at `out` as above.
  void pull(float* out, std::size_t n);

  // The input's status flags, kept until the output's next block hands them on (either side).
  void note_input_status(PaStreamCallbackFlags status) { input_status_.fetch_or(status, std::memory_order_relaxed); }
  PaStreamCallbackFlags take_input_status() { return input_status_.exchange(0, std::memory_order_relaxed); }

  std::size_t block() const { return block_; }
  std::size_t fill() const;

 private:
  template <class F>
  void each_run(std::uint64_t from, std::size_t n, F&& fn) const;

  const std::size_t channels_;
  const std::size_t block_;
  const std::size_t frames_;  // a power of two, at least eight blocks
  std::vector<float> buf_;
  bool primed_ = false;  // the consumer's own
  alignas(64) std::atomic<std::uint64_t> write_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
  std::atomic<PaStreamCallbackFlags> input_status_{0};
};

// Opens the two streams of `params` (both directions given; each direction with its own device,
// latency and the block, thread name and identity of `params`), not started. Throws Error as
// open_stream() does.
std::shared_ptr<Stream> open_two_way(const StreamParams& params, Callback callback);

}  // namespace vorlix::pa
