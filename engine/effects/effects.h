// The engine's clip effects: the short fades, speed change and pitch shift that every
// capture and playback passes through, and the wobble, echo, robot, stutter and scramble
// effects with the effect table the plays apply them through. Everything here is a pure
// function of its arguments (the wobble also reads its settings file at each call): no
// state, no lock, safe on any thread.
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

// ---- Effects of the effect table ----------------------------------------------------

// Wobble: 40-ms pieces each resampled by depth * sin(2 pi rate t) semitones, rate and
// depth read from wobble_settings.json at every call; peak set to 0.95. Throws
// std::invalid_argument for an empty clip.
Clip _apply_wobble(const Clip& audio, int sr);
// Three fading repeats 0.18 s apart (gains 0.5, 0.28, 0.14).
Clip _apply_echo(const Clip& audio, int sr);
// Ring modulation with a 55 Hz carrier: 0.3 x + 0.7 x sin(2 pi 55 t).
Clip _apply_robot(const Clip& audio, int sr);
// The first 60 ms of every 0.4-s block played three extra times, faded.
Clip _apply_stutter(const Clip& audio, int sr);
// The clip's sounds in a new random order with a few repeats (OS-seeded source).
Clip _apply_scramble(const Clip& audio, int sr);
Clip _apply_scramble(const Clip& audio, int sr, RandomSource& rng);

// The wobble's rate (Hz) and depth (semitones) as the next wobble would use them.
struct WobbleSettings {
  double rate_hz = 5.0;
  double depth = 4.5;
};
WobbleSettings read_wobble_settings();
// The same wobble with settings given instead of read from the file.
Clip wobble_with(const Clip& audio, int sr, const WobbleSettings& settings);

// ---- Sound splitting and scramble -----------------------------------------------------

// A piece of a clip: [first, second) sample indices (sample frames for a clip of
// several channels).
using Piece = std::pair<std::size_t, std::size_t>;

// The sounds of an interleaved clip of `channels` channels, found at its silences and
// cut at their natural dips; lengths in frames of 10 ms. Empty when the clip holds no
// usable sound.
std::vector<Piece> _scramble_split(const float* x, std::size_t n_frames, std::size_t channels, int sr,
                                   double piece = 60.0, long long lim_many = 150, long long lim_few = 50,
                                   long long max_parts = 8);
std::vector<Piece> _scramble_split(const Clip& x, int sr, double piece = 60.0, long long lim_many = 150,
                                   long long lim_few = 50, long long max_parts = 8);

// Scramble of a mono run; returns `x` unchanged when fewer than 2 pieces are found.
Clip _scramble_core(const Clip& x, int sr, RandomSource& rng);
// Scramble of an interleaved clip of `channels` channels (pieces move with all channels).
std::vector<float> _scramble_core_frames(const std::vector<float>& x, std::size_t channels, int sr,
                                         RandomSource& rng);

// ---- The effect table -----------------------------------------------------------------
namespace detail {

using FxFunc = Clip (*)(const Clip&, int);

// Effect name to function: "echo", "robot", "wobble", "stutter", "scramble" (in this order;
// "rap" plays the beat loop and has no entry).
extern const std::vector<std::pair<std::string, FxFunc>> FX_FUNCS;
// Effect name to the label shown for it (with "rap" as "Beatloom").
extern const std::vector<std::pair<std::string, std::string>> FX_LABELS;
// The effects that a resume with an effect applies, in this order.
extern const std::vector<std::string> NEW_FX;

// Lookups in the tables above; nullptr / empty text when the name has no entry.
FxFunc fx_func(const std::string& name);
std::string fx_label(const std::string& name);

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
