// The trim editor's clip helpers and offline effects.
#include "editor/trim_editor_effects.h"

#include "engine/effects/effects_internal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorlix::trim_editor {

namespace eng = vorlix::vorlix_engine_embeddable;

namespace {

// Brings a clip to another sample type without touching its layout: channels and flat carry over
// and samples are cast one by one. With equal types the cast loop is compiled out and the result
// is a plain copy, so apply_effect can call this for float and double input alike.
template <class To, class From>
EditorClip<To> convert(const EditorClip<From>& in) {
  if constexpr (std::is_same_v<To, From>) {
    return in;
  } else {
    EditorClip<To> out{std::vector<To>(in.data.size()), in.channels, in.flat};
    for (std::size_t i = 0; i < in.data.size(); ++i) out.data[i] = static_cast<To>(in.data[i]);
    return out;
  }
}

// n evenly spaced positions from 0 to last, both included (a single 0 when n is 1).
std::vector<double> linspace_to(double last, std::size_t n) {
  // Needs n of at least 1, since the end is pinned through pos[n - 1]; the resampler and the pitch
  // effects ensure it with max(1, ...). For last = 9 and n = 4 the step is 3 and the positions are
  // 0, 3, 6, 9.
  std::vector<double> pos(n);
  // A single position has no step; n - 1 would be a division by zero.
  if (n == 1) {
    pos[0] = 0.0;
    return pos;
  }
  const double step = last / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) pos[i] = static_cast<double>(i) * step;
  // The product i * step can round to slightly off the end, so the last position is set exactly
  // and lands on the last frame.
  pos[n - 1] = last;
  return pos;
}

// Linear interpolation of every channel at the positions, computed in double.
template <class T>
std::vector<double> interp(const EditorClip<T>& x, const std::vector<double>& positions) {
  const std::size_t n = x.frames();
  const std::size_t c = x.channels;
  std::vector<double> out(positions.size() * c, 0.0);
  // Without this exit n - 1 would wrap to a huge unsigned value and the reads below would leave
  // the buffer. An empty clip gives zeros, one frame per position.
  if (n == 0) return out;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const double p = positions[k];
    std::size_t j = 0;
    double f = 0.0;
    // Written as a negation so that a NaN position also takes frame 0 and never reaches the
    // integer cast, where it would be undefined.
    if (!(p > 0.0)) {
      j = 0;
    } else if (p >= static_cast<double>(n - 1)) {
      j = n - 1;
    } else {
      // Truncation is the floor here because p is positive. As p is below n - 1, j is at most n -
      // 2, which keeps the read of frame j + 1 in range.
      j = static_cast<std::size_t>(p);
      f = p - static_cast<double>(j);
    }
    for (std::size_t ch = 0; ch < c; ++ch) {
      const double a = static_cast<double>(x.data[j * c + ch]);
      double v = a;
      // At p = 2.25, j is 2 and f is 0.25, so samples 4 and 8 in frames 2 and 3 give 4 + 0.25 * 4
      // = 5. With f at 0 the next frame is not read, which matters when j is the last frame.
      if (f > 0.0) v = a + f * (static_cast<double>(x.data[(j + 1) * c + ch]) - a);
      out[k * c + ch] = v;
    }
  }
  return out;
}

// Scales down only: a peak of 1.25 turns a sample of 1.0 into 0.8, while a buffer peaking at 1 or
// less is left alone rather than raised. One divisor serves the whole interleaved buffer, so the
// balance between channels stays.
void divide_if_over_one(std::vector<float>& v) {
  const float p = eng::detail::peak_abs(v.data(), v.size());
  if (p > 1.0f)
    for (float& s : v) s /= p;
}

}  // namespace

template <class T>
EditorClip<T> match_channels(const EditorClip<T>& data, std::size_t channels) {
  if (channels < 1) throw std::invalid_argument("channel count must be at least 1");
  const std::size_t n = data.frames();
  const std::size_t c = data.channels;
  if (channels == 1) {
    // Only a flat clip skips the mean. A clip with a channel axis and one channel goes through the
    // loop and comes out with the same samples but flat.
    if (data.flat) return data;
    EditorClip<T> out{std::vector<T>(n), 1, true};
    for (std::size_t i = 0; i < n; ++i) {
      // Summing in double keeps the mean from losing precision or overflowing in T; a stereo frame
      // of 0.5 and 0.25 gives 0.375.
      double sum = 0.0;
      for (std::size_t ch = 0; ch < c; ++ch) sum += static_cast<double>(data.data[i * c + ch]);
      out.data[i] = static_cast<T>(sum / static_cast<double>(c));
    }
    return out;
  }
  // From here on at least two channels are wanted, and the result has a channel axis.
  if (!data.flat && c == channels) return data;
  EditorClip<T> out{std::vector<T>(n * channels), channels, false};
  if (!data.flat && c > channels) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t ch = 0; ch < channels; ++ch) out.data[i * channels + ch] = data.data[i * c + ch];
    return out;
  }
  // A flat clip, or fewer channels than wanted: every channel a copy of the first.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t ch = 0; ch < channels; ++ch) out.data[i * channels + ch] = data.data[i * c];
  return out;
}

template <class T>
EditorClip<T> resample_audio(const EditorClip<T>& data, double sr_from, double sr_to) {
  const std::size_t n = data.frames();
  // An empty clip has to leave here, because n - 1 is used below as the last position.
  if (sr_from == sr_to || n == 0) return data;
  if (!(sr_from > 0.0) || !std::isfinite(sr_to) || !(sr_to >= 0.0))
    throw std::invalid_argument("sample rates must be positive numbers");
  // Cutting off the fraction sets the length: 1001 frames from 48000 to 44100 Hz want 919.67 and
  // get 919. The positions still span 0 to 1000, so the step is 1000 / 918 rather than the exact
  // rate ratio.
  const double want = static_cast<double>(n) * sr_to / sr_from;
  // The negated test refuses NaN and infinity along with lengths of 2^31 frames or more, before
  // the value is cast to an integer and memory is allocated.
  if (!(want < 2147483648.0)) throw std::invalid_argument("resampled clip would be too long");
  const std::size_t n_new = std::max<std::size_t>(1, static_cast<std::size_t>(want));
  const std::vector<double> v = interp(data, linspace_to(static_cast<double>(n - 1), n_new));
  EditorClip<T> out{std::vector<T>(v.size()), data.channels, data.flat};
  for (std::size_t i = 0; i < v.size(); ++i) out.data[i] = static_cast<T>(v[i]);
  return out;
}

// Positions need not be sorted or evenly spaced, which is what wobble relies on. The arithmetic
// stays in double and is narrowed to float once, at the end.
template <class T>
EditorClip<float> _interp_channels(const EditorClip<T>& x, const std::vector<double>& positions) {
  const std::vector<double> v = interp(x, positions);
  EditorClip<float> out{std::vector<float>(v.size()), x.channels, x.flat};
  for (std::size_t i = 0; i < v.size(); ++i) out.data[i] = static_cast<float>(v[i]);
  return out;
}

// The keys are the strings apply_effect compares against. A key added here without a branch there
// hands the clip back unaltered.
const std::vector<std::pair<std::string, std::string>> EFFECTS = {
    {"none", "No Effect"}, {"pitch_up", "Pitch Up"}, {"pitch_down", "Pitch Down"},
    {"reverse", "Reverse"}, {"wobble", "Wobble"},    {"echo", "Echo"},
    {"robot", "Robot"},    {"stutter", "Stutter"},   {"scramble", "Scramble"},
};

// Has to stay below EFFECTS in this same source file: globals of one file are initialised in
// order, and this map copies from the finished list.
const std::map<std::string, std::string> EFFECT_NAMES(EFFECTS.begin(), EFFECTS.end());

EditorClip<float> _scramble_core(const EditorClip<float>& x, int sr, eng::RandomSource& rng) {
  return EditorClip<float>{eng::_scramble_core_frames(x.data, x.channels, sr, rng), x.channels, x.flat};
}

EditorClip<float> _scramble_core(const EditorClip<float>& x, int sr) {
  eng::SystemRandom rng;
  return _scramble_core(x, sr, rng);
}

// A chain of name tests on a float copy of the clip; the branches that change the length are the
// pitch effects, echo, and possibly stutter and scramble. Only scramble uses rng.
template <class T>
EditorClip<float> apply_effect(const EditorClip<T>& clip, int sr, const std::string& name, eng::RandomSource& rng) {
  EditorClip<float> x = convert<float>(clip);
  const std::size_t n = x.frames();
  const std::size_t c = x.channels;
  // The test follows the conversion so that even an untouched clip is returned as floats.
  if (name == "none" || n < 2) return x;

  if (name == "reverse") {
    EditorClip<float> out{std::vector<float>(x.data.size()), c, x.flat};
    // Whole frames are moved, not single samples, so the channels keep their places: L0 R0 L1 R1
    // becomes L1 R1 L0 R0.
    for (std::size_t i = 0; i < n; ++i)
      std::copy_n(x.data.begin() + static_cast<std::ptrdiff_t>((n - 1 - i) * c), c,
                  out.data.begin() + static_cast<std::ptrdiff_t>(i * c));
    return out;
  }
  if (name == "pitch_up" || name == "pitch_down") {
    // Seven semitones of tape speed, up or down: 2^(7/12) and 2^(-7/12).
    const double ratio = name == "pitch_up" ? 1.4983070768766815 : 0.6674199270850172;
    // Reading the same span with fewer positions plays it faster and higher: 48000 frames become
    // 32036 for pitch_up and 71918 for pitch_down.
    const std::size_t n_new = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) / ratio));
    return _interp_channels(x, linspace_to(static_cast<double>(n - 1), n_new));
  }
  if (name == "wobble") {
    // Vibrato: the read position swings 3.5 ms around each frame at 5.5 Hz.
    std::vector<double> pos(n);
    const double last = static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / sr;
      pos[i] = std::clamp(static_cast<double>(i) + 0.0035 * sr * std::sin(2.0 * M_PI * 5.5 * t), 0.0, last);
    }
    return _interp_channels(x, pos);
  }
  if (name == "echo") {
    // One echo step in whole frames: 8640 at 48000 Hz. The output is three steps longer than the
    // input so that the last repeat rings out in full.
    const auto d = static_cast<std::size_t>(static_cast<double>(sr) * 0.18);
    std::vector<float> out((n + 3 * d) * c, 0.0f);
    for (std::size_t i = 0; i < x.data.size(); ++i) out[i] += x.data[i];
    const float gains[3] = {0.5f, 0.28f, 0.14f};
    for (std::size_t k = 1; k <= 3; ++k) {
      // The offset counts samples, hence the factor c. For k = 3 the copy ends exactly at the end
      // of out.
      float* dst = out.data() + k * d * c;
      for (std::size_t i = 0; i < x.data.size(); ++i) dst[i] += gains[k - 1] * x.data[i];
    }
    // The repeats overlap the dry sound and can sum above full scale.
    divide_if_over_one(out);
    return EditorClip<float>{std::move(out), c, x.flat};
  }
  if (name == "robot") {
    EditorClip<float> out{std::vector<float>(x.data.size()), c, x.flat};
    for (std::size_t i = 0; i < n; ++i) {
      // The modulator depends on the frame alone, so the channels of a frame get the same gain.
      const auto mod = static_cast<float>(std::sin(2.0 * M_PI * 55.0 * (static_cast<double>(i) / sr)));
      for (std::size_t ch = 0; ch < c; ++ch) {
        const float v = x.data[i * c + ch];
        // The gain runs from -0.4 to 1 as mod goes from -1 to 1, so no sample grows and no peak
        // division is needed.
        out.data[i * c + ch] = 0.3f * v + (0.7f * v) * mod;
      }
    }
    return out;
  }
  if (name == "stutter") {
    bool changed = false;
    std::vector<float> out = eng::detail::stutter_frames(x.data, c, sr, true, changed);
    // An unchanged clip returns before the peak division, so its level stays as it was.
    if (!changed) return x;
    divide_if_over_one(out);
    return EditorClip<float>{std::move(out), c, x.flat};
  }
  if (name == "scramble") return _scramble_core(x, sr, rng);
  return x;
}

template <class T>
EditorClip<float> apply_effect(const EditorClip<T>& clip, int sr, const std::string& name) {
  eng::SystemRandom rng;
  return apply_effect(clip, sr, name, rng);
}

// The template bodies live in this source file, so other files can link only against the sample
// types instantiated here.
template EditorClip<float> match_channels(const EditorClip<float>&, std::size_t);
template EditorClip<double> match_channels(const EditorClip<double>&, std::size_t);
template EditorClip<float> resample_audio(const EditorClip<float>&, double, double);
template EditorClip<double> resample_audio(const EditorClip<double>&, double, double);
template EditorClip<float> _interp_channels(const EditorClip<float>&, const std::vector<double>&);
template EditorClip<float> _interp_channels(const EditorClip<double>&, const std::vector<double>&);
template EditorClip<float> apply_effect(const EditorClip<float>&, int, const std::string&);
template EditorClip<float> apply_effect(const EditorClip<double>&, int, const std::string&);
template EditorClip<float> apply_effect(const EditorClip<float>&, int, const std::string&, eng::RandomSource&);
template EditorClip<float> apply_effect(const EditorClip<double>&, int, const std::string&, eng::RandomSource&);

}  // namespace vorlix::trim_editor
