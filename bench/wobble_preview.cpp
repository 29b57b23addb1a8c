// The wobble preview's producer: the cost of one 40-ms chunk (a libsoxr MQ conversion of 1920
// samples to the chunk's pitch rate) beside the 40 ms in which the chunk plays, and beside
// a plain copy of the chunk. The callback's block fill stands beside memcpy.
//
//   bench_wobble_preview --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/wobble_preview.h"

namespace ws = vorlix::wobble_settings_qt;

namespace {

const std::vector<float>& clip() {
  static const std::vector<float> c = vorlix::bench::speech_clip(3);
  return c;
}

// One chunk of the clip at each of the five pitch steps of the default wobble.
void BM_producer_chunk(benchmark::State& state) {
  const std::vector<float>& c = clip();
  std::size_t pos = 0;
  for (auto _ : state) {
    const long long target = ws::wobble_target_rate(pos, 5.0, 4.5);
    benchmark::DoNotOptimize(ws::resample_mono(c.data() + pos, ws::CHUNK_SIZE, 48000, double(target), SOXR_MQ));
    pos = (pos + ws::CHUNK_SIZE) % (ws::CHUNK_SIZE * 5);
  }
  // The deadline: the chunk plays for 40 ms.
  state.counters["period_us"] = 40000;
}

void BM_copy_chunk_reference(benchmark::State& state) {
  const std::vector<float>& c = clip();
  for (auto _ : state) benchmark::DoNotOptimize(std::vector<float>(c.begin(), c.begin() + ws::CHUNK_SIZE));
}

void BM_fill_block(benchmark::State& state) {
  ws::ChunkQueue q(8);
  ws::PlayCursor buf;
  std::vector<float> out(ws::CHUNK_SIZE);
  for (auto _ : state) {
    std::vector<float> chunk(ws::CHUNK_SIZE, 0.25f);
    state.PauseTiming();
    q.try_push(chunk);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ws::fill_block(q, buf, out.data(), ws::CHUNK_SIZE));
  }
}

void BM_memcpy_block_reference(benchmark::State& state) {
  std::vector<float> in(ws::CHUNK_SIZE, 0.25f), out(ws::CHUNK_SIZE);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_producer_chunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_copy_chunk_reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fill_block)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy_block_reference)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
