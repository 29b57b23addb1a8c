// The microphone's way to the cable: a lock-free single-producer, single-consumer ring
// between the microphone's input stream and the cable's output stream.
//
// The two streams run on clocks of their own and in blocks of their own: the sound server
// hands the microphone's frames over in bursts (a fill swinging by several hundred frames
// is ordinary), and two devices never run at exactly the same rate. The consumer therefore
// watches the lowest fill it saw over a window of half a second (the headroom left after each
// block it took), and steers it into a narrow band:
// - headroom that stays above the band (the microphone's clock is faster, or the cable's
//   stream stood still while the microphone went on) is trimmed: the consumer reads 0.3 %
//   faster than it plays (linear interpolation, a pitch change far below what an ear
//   notices) until the surplus is gone; a surplus of more than kJump frames is skipped at
//   once, faded over 32 frames;
// - headroom that falls below it (a slower microphone) is padded the same way, reading 0.3 %
//   slower;
// - a block for which the ring holds too little is a shortfall: what there is plays, the rest
//   fades out, and the consumer waits for kPrime frames before it takes again, so one late
//   burst costs one short gap instead of a gap at every block that follows.
// The latency through the ring stays at the bursts' size plus the band, whatever the clocks.
//
// Neither side allocates, frees, locks or waits. Each side also claims its end with an
// atomic flag it only tries once: should a stream being replaced still run its last callback
// while the new one starts, the second caller gives its block up instead of breaking the
// single-producer rule (the producer drops it, the consumer plays silence).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorlix::vorlix_engine_embeddable {

class MicFeed {
 public:
  static constexpr std::size_t kCapacity = 16384;  // frames (0.34 s at 48000 Hz), a power of two
  static constexpr std::size_t kPrime = 256;       // frames waiting before the consumer takes
  static constexpr std::size_t kLow = 144;         // the headroom band: below it, pad (a block and more)
  static constexpr std::size_t kTarget = 224;      // where an adjustment aims
  static constexpr std::size_t kHigh = 352;        // above it, trim
  static constexpr std::size_t kJump = 1200;       // a surplus beyond this is skipped at once
  static constexpr std::size_t kWindow = 24000;    // frames played per look at the headroom
  static constexpr std::size_t kFade = 32;         // frames of a skip's cross-fade
  static constexpr double kRate = 0.003;           // how far off the rate is while adjusting

  struct Stats {
    std::uint64_t pushed = 0;     // frames the producer offered
    std::uint64_t dropped = 0;    // of these, frames that found the ring full (or claimed)
    std::uint64_t trimmed = 0;    // frames taken but not played (surplus)
    std::uint64_t padded = 0;     // frames played that the ring did not hold (shortfall, pad)
    std::uint64_t shortfalls = 0; // blocks for which the ring held too little
  };

  MicFeed() = default;
  MicFeed(const MicFeed&) = delete;
  MicFeed& operator=(const MicFeed&) = delete;

  // Producer: appends n frames (silence for a null block). Frames that do not fit are dropped.
  void push(const float* in, std::size_t n);
  // Consumer: fills out[0, n) with the microphone, or with silence while it has not (or no
  // longer) delivered.
  void pull(float* out, std::size_t n);

  // Frames waiting now.
  std::size_t fill() const;
  Stats stats() const;

 private:
  float at(std::uint64_t index) const { return buf_[index & (kCapacity - 1)]; }
  void pull_claimed(float* out, std::size_t n);
  void pull_claimed_from(float* out, std::size_t n, std::uint64_t w, std::uint64_t r);
  // Publishes the new read position and keeps count of the headroom left.
  void finish(const float* out, std::size_t n, std::uint64_t new_read, std::size_t headroom);
  void look_at_headroom();
  void shortfall(float* out, std::size_t n, std::size_t have, std::uint64_t r);

  std::array<float, kCapacity> buf_{};
  alignas(64) std::atomic<std::uint64_t> write_{0};  // written by the producer only
  alignas(64) std::atomic<std::uint64_t> read_{0};   // written by the consumer only
  alignas(64) std::atomic<bool> producing_{false};
  std::atomic<bool> consuming_{false};

  // The consumer's own state.
  bool primed_ = false;
  std::size_t window_played_ = 0;
  std::size_t window_min_ = kCapacity;
  long long adjust_ = 0;        // frames still to trim (> 0) or to pad (< 0)
  double phase_ = 0.0;          // the fraction of a frame read ahead of read_
  std::size_t jump_ = 0;        // frames to skip at the next block
  bool settling_ = false;       // the first window after a skip of a stall
  float last_ = 0.0f;           // the last frame played
  std::size_t left_ = 0;        // frames left in the ring after the last block
  std::size_t burst_ = 0;       // the largest burst of the last window (and this one)
  std::size_t window_burst_ = 0;

  std::atomic<std::uint64_t> pushed_{0}, dropped_{0}, trimmed_{0}, padded_{0}, shortfalls_{0};
};

}  // namespace vorlix::vorlix_engine_embeddable
