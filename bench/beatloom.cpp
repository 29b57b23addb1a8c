// The Beatloom generator's costs beside the time they must fit into:
// - set-up plus the first two bars for a 30 s clip (what a loop start waits for), beside
//   the 2.5-s duration of one bar at 96 BPM;
// - next_bar at 60 and 180 BPM with every chop effect switched on: p50 and p99 over many
//   bars, beside the bar's own duration (the loop must make a bar well within 1.5 bars).
//
//   bench_beatloom --benchmark_counters_tabular=true
#include "engine/beatloom/beatloom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/bench_support.h"

using namespace vorlix::vorlix_engine_embeddable;
using vorlix::common::json;

namespace {

// 30 s of speech-like sound.
const Clip& clip30() {
  static const Clip c = vorlix::bench::speech_clip(30);
  return c;
}

json with(std::initializer_list<std::pair<const char*, json>> kv) {
  json j = DEFAULT_RAP_SETTINGS;
  for (const auto& [k, v] : kv) j[k] = v;
  return j;
}

void start(benchmark::State& state, const json& cfg) {
  double bar_seconds = 0;
  for (auto _ : state) {
    detail::RapGen gen(clip30(), SAMPLE_RATE, &cfg);
    Clip first = gen.next_bar();
    Clip second = gen.next_bar();
    benchmark::DoNotOptimize(first.data());
    benchmark::DoNotOptimize(second.data());
    bar_seconds = static_cast<double>(gen.bar_len) / SAMPLE_RATE;
  }
  state.counters["bar_ms"] = bar_seconds * 1000.0;
}

void BM_start_classic(benchmark::State& state) { start(state, with({{"tempo_auto", false}, {"tempo_bpm", 96}})); }
void BM_start_drop_with_voice(benchmark::State& state) {
  start(state, with({{"beat_style", "drop"}, {"drop_voice", true}}));
}

void next_bar(benchmark::State& state, const char* style) {
  const json cfg = with({{"beat_style", style},
                         {"tempo_auto", false},
                         {"tempo_bpm", state.range(0)},
                         {"fx_echo", true},
                         {"fx_robot", true},
                         {"fx_stutter", true},
                         {"fx_wobble", true},
                         {"fx_pitch_up", true},
                         {"fx_pitch_down", true},
                         {"fx_reverse", true},
                         {"fx_chance", 100}});
  detail::RapGen gen(clip30(), SAMPLE_RATE, &cfg);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Clip b = gen.next_bar();
    benchmark::DoNotOptimize(b.data());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  vorlix::bench::report_p50_p99(state, ms, "ms");
  state.counters["bar_ms"] = static_cast<double>(gen.bar_len) * 1000.0 / SAMPLE_RATE;
  state.counters["bpm"] = static_cast<double>(gen.bpm);
}

void BM_next_bar_classic_all_fx(benchmark::State& state) { next_bar(state, "classic"); }
void BM_next_bar_drop_all_fx(benchmark::State& state) { next_bar(state, "drop"); }

}  // namespace

BENCHMARK(BM_start_classic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_start_drop_with_voice)->Unit(benchmark::kMillisecond)->UseRealTime();
// The drop style's tempo is fixed at 128 BPM whatever is set; its bars carry the bass.
BENCHMARK(BM_next_bar_classic_all_fx)->Arg(60)->Arg(180)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_next_bar_drop_all_fx)->Arg(128)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // The wobble chop effect reads its settings from the data folder: use the defaults.
  vorlix::bench::use_fresh_data_folder("beatloom");
  return vorlix::bench::run_benchmarks(argc, argv);
}
