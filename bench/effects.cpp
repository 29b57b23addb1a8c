// Each engine effect on a 3 s and a 30 s clip: time per call and how many times faster
// than real time. The pitch shift and the wobble stand beside one plain libsoxr HQ pass
// over the same clip (the reference for their resampling cost).
//
//   bench_effects --benchmark_counters_tabular=true
#include "engine/effects/effects.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include "bench/bench_support.h"

using namespace vorlix::vorlix_engine_embeddable;

namespace {

const Clip& clip_for(int seconds) {
  static const Clip three = vorlix::bench::speech_clip(3);
  static const Clip thirty = vorlix::bench::speech_clip(30);
  return seconds == 3 ? three : thirty;
}

void report(benchmark::State& state, int seconds) {
  state.counters["clip_s"] = seconds;
  // Seconds of audio processed per second of work.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsIterationInvariantRate);
}

template <class Fn>
void run(benchmark::State& state, Fn fn) {
  const int seconds = static_cast<int>(state.range(0));
  const Clip& clip = clip_for(seconds);
  for (auto _ : state) benchmark::DoNotOptimize(fn(clip));
  report(state, seconds);
}

void BM_soxr_hq_reference(benchmark::State& state) {
  run(state, [](const Clip& c) {
    // One whole-clip conversion, 48000 Hz to the +4 semitone rate, as the pitch shift makes it.
    Clip out(c.size() + 64);
    size_t odone = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_oneshot(48000, 38097, 1, c.data(), c.size(), nullptr, out.data(), out.size(), &odone, &io, &q, nullptr);
    return odone;
  });
}

void BM_apply_fade(benchmark::State& state) {
  run(state, [](const Clip& c) { return apply_fade(std::make_shared<const Clip>(c)); });
}
void BM_apply_speed(benchmark::State& state) {
  run(state, [](const Clip& c) { return apply_speed(std::make_shared<const Clip>(c), 1.25); });
}
void BM_resample_pitch(benchmark::State& state) {
  run(state, [](const Clip& c) { return resample_pitch(c, 4); });
}
void BM_wobble(benchmark::State& state) {
  run(state, [](const Clip& c) { return _apply_wobble(c, SAMPLE_RATE); });
}
void BM_echo(benchmark::State& state) {
  run(state, [](const Clip& c) { return _apply_echo(c, SAMPLE_RATE); });
}
void BM_robot(benchmark::State& state) {
  run(state, [](const Clip& c) { return _apply_robot(c, SAMPLE_RATE); });
}
void BM_stutter(benchmark::State& state) {
  run(state, [](const Clip& c) { return _apply_stutter(c, SAMPLE_RATE); });
}
void BM_scramble(benchmark::State& state) {
  run(state, [](const Clip& c) { return _apply_scramble(c, SAMPLE_RATE); });
}

}  // namespace

#define CLIPS(b) BENCHMARK(b)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()
CLIPS(BM_soxr_hq_reference);
CLIPS(BM_resample_pitch);
CLIPS(BM_wobble);
CLIPS(BM_apply_fade);
CLIPS(BM_apply_speed);
CLIPS(BM_echo);
CLIPS(BM_robot);
CLIPS(BM_stutter);
CLIPS(BM_scramble);

int main(int argc, char** argv) {
  // The wobble reads its settings from the data folder: use the defaults (no file).
  vorlix::bench::use_fresh_data_folder("effects");
  return vorlix::bench::run_benchmarks(argc, argv);
}
