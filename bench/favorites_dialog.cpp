// What opening a favorites dialog costs the GUI thread: reading the slot's recording and its
// favorite (two 30 s files: 48 kHz mono and 44.1 kHz stereo), averaged to mono, plus the bar
// heights of both waveforms at the card's width. Beside it, decoding the same two files as
// float with libsndfile and nothing else. Aim: under 40 ms.
//
//   bench_favorites_dialog
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <QApplication>

#include "editor/favorites_dialog.h"

namespace {

namespace fs = std::filesystem;
namespace fd = vorlix::favorites_dialog;

fs::path folder() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/vorlix_bench_fav_XXXXXX";
    return fs::path(::mkdtemp(tmpl));
  }();
  return dir;
}

fs::path write(const char* name, int rate, int channels) {
  const fs::path p = folder() / name;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::size_t frames = static_cast<std::size_t>(30.0 * rate);
  std::vector<float> s(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[i * channels + c] = 0.5f * std::sin(0.01f * static_cast<float>(i) + c);
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  sf_writef_float(f, s.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  return p;
}

const fs::path& recording() {
  static const fs::path p = write("slot3.wav", 48000, 1);
  return p;
}
const fs::path& favorite() {
  static const fs::path p = write("slot3_favorite.wav", 44100, 2);
  return p;
}

// The card's waveform is 440 - 2 x 22 - 2 x 18 - 48 - 14 = 298 px wide: 74 bars.
constexpr int kBars = 74;

void BM_ReadAndBars(benchmark::State& state) {
  for (auto _ : state) {
    for (const fs::path* p : {&recording(), &favorite()}) {
      const fd::Clip clip = fd::FavoritesDialog::_read(*p);
      fd::detail::MiniWaveform wave;
      wave.load(clip.audio, clip.sr);
      wave._build_cache(kBars);
      benchmark::DoNotOptimize(wave._cache);
    }
  }
}
BENCHMARK(BM_ReadAndBars)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    for (const fs::path* p : {&recording(), &favorite()}) {
      SF_INFO info{};
      SNDFILE* f = sf_open(p->c_str(), SFM_READ, &info);
      std::vector<float> all(static_cast<std::size_t>(info.frames) * info.channels);
      sf_readf_float(f, all.data(), info.frames);
      sf_close(f);
      benchmark::DoNotOptimize(all.data());
    }
  }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
