// The remix lab's mix of 16 pieces of 30 s each (48 kHz stereo, renderings already cached, as
// after a first preview): the assembly with its join fades and the clipping pass, beside a
// memcpy of the same number of samples into one buffer.
//
//   bench_mix_assembly --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/mix_listen.h"
#include "editor/mix_segment.h"

using namespace vorlix::trim_editor;

namespace {

constexpr int kRate = 48000;
constexpr int kPieces = 16;

std::vector<std::shared_ptr<MixSegment>>& pieces() {
  static std::vector<std::shared_ptr<MixSegment>> list = [] {
    std::vector<std::shared_ptr<MixSegment>> l;
    for (int p = 0; p < kPieces; ++p) {
      std::vector<float> d(2 * 30 * kRate);
      for (std::size_t i = 0; i < d.size() / 2; ++i) {
        const auto s = static_cast<float>(0.6 * std::sin(0.01 * static_cast<double>(i) * (p + 1)));
        d[2 * i] = s;
        d[2 * i + 1] = 0.5f * s;
      }
      auto seg = std::make_shared<MixSegment>(QStringLiteral("P"),
                                              std::make_shared<const EditorClip<float>>(frames_clip(std::move(d), 2)),
                                              kRate);
      seg->rendered();
      l.push_back(seg);
    }
    return l;
  }();
  return list;
}

void BM_memcpy_reference(benchmark::State& state) {
  auto& list = pieces();
  std::size_t total = 0;
  for (auto& s : list) total += s->rendered().data.size();
  for (auto _ : state) {
    std::vector<float> out(total);
    std::size_t at = 0;
    for (auto& s : list) {
      const auto& r = s->rendered().data;
      std::memcpy(out.data() + at, r.data(), r.size() * sizeof(float));
      at += r.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(total);
}

void BM_assemble_mix(benchmark::State& state) {
  auto& list = pieces();
  for (auto _ : state) {
    std::vector<const EditorClip<float>*> r;
    for (auto& s : list) r.push_back(&s->rendered());
    benchmark::DoNotOptimize(assemble_mix(r, kRate));
  }
}

}  // namespace

BENCHMARK(BM_memcpy_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_assemble_mix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
