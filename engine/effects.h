// The engine's clip effects: the short fades, speed change and pitch shift that every
// capture and playback passes through. Everything here is a pure function of its
// arguments: no state, no lock, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_types.h"

namespace vorlix::vorlix_engine_embeddable {

// SAMPLE_RATE, FADE_MS, Clip and ClipPtr come from engine/engine_types.h.

// The one source of random numbers of the effects and the beat generator. Every draw
// goes through random(), so a test can script the whole sequence by overriding it;
// the program uses SystemRandom, seeded from the operating system.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform number in [0, 1).
  virtual double random() = 0;
  // A standard normal value (mean 0, deviation 1).
  virtual double normal();
  // A uniform whole number in [lo, hi); lo when hi <= lo + 1.
  long long randint(long long lo, long long hi);
  // A random permutation of 0 .. n-1, every order equally likely.
  std::vector<std::size_t> permutation(std::size_t n);

 private:
  bool has_spare_ = false;
  double spare_ = 0.0;
};

class SystemRandom : public RandomSource {
 public:
  SystemRandom();                           // seeded from the operating system
  explicit SystemRandom(std::uint64_t seed);  // a fixed sequence, for tests
  double random() override;
  double normal() override;

 private:
  std::mt19937_64 engine_;
  std::normal_distribution<double> normal_;
};

// ---- Fades, speed and pitch -------------------------------------------------------

// Linear fade-in and fade-out of k = int(sr * ms / 1000) frames. Returns `data` itself
// when it is null or empty, when k <= 1 or when 2k >= its length; otherwise a faded copy
// whose first and last samples are 0.
ClipPtr apply_fade(const ClipPtr& data, double ms = FADE_MS, int sr = SAMPLE_RATE);

// The same fade on an interleaved clip of `channels` channels of any float type: every
// channel of a frame gets the same gain. Returns an unchanged copy when no fade applies.
template <class T>
std::vector<T> apply_fade_frames(const std::vector<T>& data, std::size_t channels, double ms = FADE_MS,
                                 int sr = SAMPLE_RATE);

// Speed change by linear interpolation to int(n / multiplier) samples (at least one).
// Returns `data` itself when it is null or empty or the multiplier is 1.0. Throws
// std::invalid_argument for a multiplier that is not a finite number above 0.
ClipPtr apply_speed(const ClipPtr& data, double multiplier = 1.0);

// Tape-style pitch shift: resamples with libsoxr (HQ) from 48000 Hz to
// int(48000 * 2^(-semitones/12)) Hz and scales the result to a peak of 0.95 (a silent
// result stays silent). Returns `data` itself when it is null or empty, for 0 semitones,
// and after a failure, which it reports as "[ERROR] Pitch shift failed: <text>".
ClipPtr resample_pitch(const ClipPtr& data, int semitones);
// The same on a flat run (the beat generator's chops).
Clip resample_pitch(const Clip& data, int semitones);

namespace detail {

// One line on standard output, written whole even when threads print at once.
void print_line(const std::string& line);

}  // namespace detail

// ---- template implementation ----------------------------------------------------------

template <class T>
std::vector<T> apply_fade_frames(const std::vector<T>& data, std::size_t channels, double ms, int sr) {
  if (channels == 0 || data.empty()) return data;
  const std::size_t n = data.size() / channels;
  const double kd = static_cast<double>(sr) * ms / 1000.0;
  if (!(kd > 1.0) || !(kd < 9.0e15)) return data;  // k <= 1 (or not a number)
  const auto k = static_cast<std::size_t>(kd);
  if (k <= 1 || 2 * k >= n) return data;
  std::vector<T> out(data);
  for (std::size_t i = 0; i < k; ++i) {
    const float g = static_cast<float>(static_cast<double>(i) / static_cast<double>(k - 1));
    for (std::size_t c = 0; c < channels; ++c) {
      out[i * channels + c] = static_cast<T>(out[i * channels + c] * g);
      const std::size_t j = n - 1 - i;
      out[j * channels + c] = static_cast<T>(out[j * channels + c] * g);
    }
  }
  return out;
}

}  // namespace vorlix::vorlix_engine_embeddable
