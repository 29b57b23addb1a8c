// Clips for the silence trim: silence and steady tones laid end to end, and WAV files of
// them written and read with libsndfile.
#pragma once

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <sndfile.h>

#include "main_window/auto_trim.h"

namespace vorlix::testing {

// Appends `frames` frames of a sine of peak `peak` (0: silence) to every channel.
inline void add(vorlix::vorlix_gui_qt::TrimAudio& a, std::size_t frames, double peak, double hz = 440.0) {
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = peak * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0);
    for (int c = 0; c < a.channels; ++c) a.samples.push_back(v);
  }
}

// 1 s of silence, 2 s of tone at peak 0.1, 1 s of silence: 192000 frames at 48000 Hz.
inline vorlix::vorlix_gui_qt::TrimAudio tone_in_silence(int channels = 1) {
  vorlix::vorlix_gui_qt::TrimAudio a;
  a.channels = channels;
  add(a, 48000, 0.0);
  add(a, 96000, 0.1);
  add(a, 48000, 0.0);
  return a;
}

// Writes 16-bit PCM WAV; false on failure.
inline bool write_wav(const std::filesystem::path& p, const vorlix::vorlix_gui_qt::TrimAudio& a, int rate = 48000) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = a.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const auto n = static_cast<sf_count_t>(a.frames());
  const bool ok = sf_writef_double(f, a.samples.data(), n) == n;
  return sf_close(f) == 0 && ok;
}

struct WavInfo {
  long long frames = -1;
  int channels = 0;
  int rate = 0;
  int format = 0;
};

inline WavInfo wav_info(const std::filesystem::path& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return {};
  sf_close(f);
  return {static_cast<long long>(info.frames), info.channels, info.samplerate, info.format};
}

}  // namespace vorlix::testing
