// The remix lab's peak summary of a 30 s stereo clip at 48 kHz (48 values, as a piece's mini
// waveform takes), beside one plain pass that finds the largest absolute sample of the same
// clip.
//
//   bench_trim_editor_peaks --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/bench_support.h"
#include "editor/mix_segment.h"

using namespace vorlix::trim_editor;

namespace {

const EditorClip<float>& stereo_clip() {
  static const EditorClip<float> clip = [] {
    const auto mono = vorlix::bench::speech_clip(30);
    std::vector<float> d(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) {
      d[2 * i] = mono[i];
      d[2 * i + 1] = -0.5f * mono[i];
    }
    return frames_clip(std::move(d), 2);
  }();
  return clip;
}

void BM_max_reference(benchmark::State& state) {
  const auto& clip = stereo_clip();
  for (auto _ : state) {
    float m = 0.0f;
    for (float s : clip.data) m = std::max(m, std::fabs(s));
    benchmark::DoNotOptimize(m);
  }
}

void BM_peaks_for(benchmark::State& state) {
  const auto& clip = stereo_clip();
  for (auto _ : state) benchmark::DoNotOptimize(_peaks_for(clip, 48));
}

}  // namespace

BENCHMARK(BM_max_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_peaks_for)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
