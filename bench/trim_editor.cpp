// The trim editor's work on a 30 s stereo clip at 48 kHz (64-bit, as the editor decodes a
// slot): silence stripping beside one plain RMS pass over the same samples, and the buffer
// that a play cuts and scales beside a memcpy of as many bytes.
//
//   bench_trim_editor --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>
#include <cstring>

#include "bench/bench_support.h"
#include "editor/audio_player.h"
#include "editor/trim_editor_silence.h"

using namespace vorlix::trim_editor;

namespace {

constexpr int kRate = 48000;

// The speech-like test clip in both channels (the right one at half level), with 1 s of
// silence at each end so that both ends are cut.
const EditorClip<double>& stereo_clip() {
  static const EditorClip<double> clip = [] {
    const auto mono = vorlix::bench::speech_clip(28);
    std::vector<double> d(2 * (mono.size() + 2 * kRate), 0.0);
    for (std::size_t i = 0; i < mono.size(); ++i) {
      d[2 * (i + kRate)] = mono[i];
      d[2 * (i + kRate) + 1] = 0.5 * mono[i];
    }
    return frames_clip(std::move(d), 2);
  }();
  return clip;
}

void BM_rms_reference(benchmark::State& state) {
  const auto& c = stereo_clip();
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : c.data) sum += v * v;
    benchmark::DoNotOptimize(std::sqrt(sum / static_cast<double>(c.data.size())));
  }
}

void BM_strip_silence(benchmark::State& state) {
  const auto& c = stereo_clip();
  for (auto _ : state) benchmark::DoNotOptimize(_strip_silence(c, kRate));
}

void BM_strip_leading_silence(benchmark::State& state) {
  const auto& c = stereo_clip();
  for (auto _ : state) benchmark::DoNotOptimize(_strip_leading_silence(c, kRate));
}

void BM_memcpy_reference(benchmark::State& state) {
  const std::size_t n = stereo_clip().data.size();
  std::vector<float> from(n, 0.25f);
  for (auto _ : state) {
    std::vector<float> to(n);
    std::memcpy(to.data(), from.data(), n * sizeof(float));
    benchmark::DoNotOptimize(to.data());
  }
}

// A whole play: the range cut and scaled into a buffer of its own and handed over.
void BM_play_buffer(benchmark::State& state) {
  AudioPlayer player;
  std::size_t handed = 0;
  player.output = OneShotOutput{[&](std::vector<float> s, int, double, std::optional<int>) { handed = s.size(); },
                                [] {}};
  player.load_audio(std::make_shared<const EditorClip<double>>(stereo_clip()), kRate);
  player.set_volume(150);
  for (auto _ : state) {
    player.play(0.0, player.end_pos);
    benchmark::DoNotOptimize(handed);
  }
  player.stop();
}

}  // namespace

BENCHMARK(BM_rms_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_strip_silence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_strip_leading_silence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memcpy_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_play_buffer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the player's timer needs an event dispatcher
  return vorlix::bench::run_benchmarks(argc, argv);
}
