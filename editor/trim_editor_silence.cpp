// Silence stripping at the ends of an editor clip.
#include "editor/trim_editor_silence.h"

#include "common/print_line.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace vorlix::trim_editor {

namespace {

constexpr double kThresholdDb = -40.0;

// Frames of one loudness window: the integer part of 10 ms at the rate. A rate below 100 Hz
// gives no whole frame; that is an error, never an endless walk.
std::size_t window_size_for(int sample_rate) {
  const auto n = static_cast<long long>(static_cast<double>(sample_rate) * 0.01);
  if (n <= 0) throw std::invalid_argument("no whole frame in a 10 ms window at " + std::to_string(sample_rate) + " Hz");
  return static_cast<std::size_t>(n);
}

// Whether frames [from, to) are sound: the level 20 * log10(RMS + 1e-10) of their channel
// means lies strictly above the threshold. A window holding a sample that is not a number
// has no level and counts as silence.
template <class T>
bool loud(const EditorClip<T>& audio, std::size_t from, std::size_t to) {
  const std::size_t ch = audio.channels;
  const T* p = audio.data.data() + from * ch;
  double sum = 0.0;
  if (ch == 1) {
    for (std::size_t f = from; f < to; ++f, ++p) sum += static_cast<double>(*p) * static_cast<double>(*p);
  } else if (ch == 2) {
    for (std::size_t f = from; f < to; ++f, p += 2) {
      const double m = (static_cast<double>(p[0]) + static_cast<double>(p[1])) / 2.0;
      sum += m * m;
    }
  } else {
    for (std::size_t f = from; f < to; ++f, p += ch) {
      double s = 0.0;
      for (std::size_t c = 0; c < ch; ++c) s += static_cast<double>(p[c]);
      const double m = s / static_cast<double>(ch);
      sum += m * m;
    }
  }
  const double rms = std::sqrt(sum / static_cast<double>(to - from));
  return 20.0 * std::log10(rms + 1e-10) > kThresholdDb;
}

template <class T>
EditorClip<T> frames_of(const EditorClip<T>& audio, std::size_t from, std::size_t to) {
  const std::size_t ch = audio.channels;
  using Diff = typename std::vector<T>::difference_type;
  return EditorClip<T>{std::vector<T>(audio.data.begin() + static_cast<Diff>(from * ch),
                                      audio.data.begin() + static_cast<Diff>(to * ch)),
                       audio.channels, audio.flat};
}

void report(const char* prefix, const char* what) { common::print_line(std::string(prefix) + what); }

// Runs `body`; on any failure writes `prefix` and the failure's text and returns the input.
template <class T, class Body>
EditorClip<T> guarded(const char* prefix, const EditorClip<T>& audio, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    report(prefix, e.what());
  } catch (...) {
    report(prefix, "unknown error");
  }
  return audio;
}

}  // namespace

template <class T>
EditorClip<T> _strip_leading_silence(const EditorClip<T>& audio, int sample_rate) {
  return guarded("Leading silence strip error: ", audio, [&]() -> EditorClip<T> {
    const std::size_t win = window_size_for(sample_rate);
    const std::size_t n = audio.frames();
    for (std::size_t i = 0; i < n; i += win) {
      if (loud(audio, i, std::min(n, i + win))) return frames_of(audio, i >= win ? i - win : 0, n);
    }
    return audio;
  });
}

template <class T>
EditorClip<T> _strip_silence(const EditorClip<T>& audio, int sample_rate) {
  return guarded("Silence stripping error: ", audio, [&]() -> EditorClip<T> {
    const std::size_t win = window_size_for(sample_rate);
    const std::size_t n = audio.frames();
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::size_t first = none, last = none;
    for (std::size_t k = 0, i = 0; i < n; ++k, i += win) {
      if (!loud(audio, i, std::min(n, i + win))) continue;
      if (first == none) first = k;
      last = k;
    }
    if (first == none) return audio;
    return frames_of(audio, first * win, std::min((last + 1) * win, n));
  });
}

template EditorClip<float> _strip_leading_silence(const EditorClip<float>&, int);
template EditorClip<double> _strip_leading_silence(const EditorClip<double>&, int);
template EditorClip<float> _strip_silence(const EditorClip<float>&, int);
template EditorClip<double> _strip_silence(const EditorClip<double>&, int);

}  // namespace vorlix::trim_editor
