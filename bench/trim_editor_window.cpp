// The trim editor window on a 30 s slot recording (mono 16-bit at 48 kHz, as the engine
// writes it): opening it (decode, leading-silence strip, build, first paint) and the file
// steps of its save (strip, backup, recording, volume file), beside decoding the file alone
// with libsndfile.
//
//   bench_trim_editor_window --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "editor/trim_editor_dialog.h"

using namespace vorlix::trim_editor;

namespace {

constexpr int kRate = 48000;

const std::filesystem::path& bank() {
  static const std::filesystem::path dir = [] {
    const auto root = vorlix::bench::use_fresh_data_folder("trim_window");
    const auto b = root / "Vorlix" / "profiles" / "profile_1_data";
    std::filesystem::create_directories(b);
    return b;
  }();
  return dir;
}

// Writes slot 1 anew: 0.5 s of silence, then 29.5 s of speech-like sound.
void write_slot() {
  const auto speech = vorlix::bench::speech_clip(29.5);
  std::vector<float> data(static_cast<std::size_t>(kRate / 2), 0.0f);
  data.insert(data.end(), speech.begin(), speech.end());
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open((bank() / "slot1.wav").c_str(), SFM_WRITE, &info);
  sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size()));
  sf_close(f);
}

const OneShotOutput kQuiet{[](std::vector<float>, int, double, std::optional<int>) {}, [] {}};

void BM_decode_reference(benchmark::State& state) {
  write_slot();
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* f = sf_open((bank() / "slot1.wav").c_str(), SFM_READ, &info);
    std::vector<double> d(static_cast<std::size_t>(info.frames));
    sf_readf_double(f, d.data(), info.frames);
    sf_close(f);
    benchmark::DoNotOptimize(d.data());
  }
}

void BM_open_editor(benchmark::State& state) {
  write_slot();
  const QString dir = QString::fromStdString(bank().string());
  QImage target(900, 820, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    TrimEditorDialog w(1, dir);
    w.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
}

void BM_save_editor(benchmark::State& state) {
  write_slot();
  TrimEditorDialog w(1, QString::fromStdString(bank().string()));
  w.player->output = kQuiet;
  w.mix_player->output = kQuiet;
  for (auto _ : state) w._write_kept_range();
}

}  // namespace

BENCHMARK(BM_decode_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_open_editor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save_editor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks_quietly(argc, argv);
}
