// What the benchmark programs share: percentiles of timed samples, a fresh data folder, the
// test clip, a stream that only exists, and the key-down latency loop over the simulated
// keyboard.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/effects.h"
#include "engine/engine_types.h"
#include "engine/pa_stream.h"
#include "platform/keyboard_hook_sim.h"

namespace vorlix::bench {

using Clock = std::chrono::steady_clock;

// The sample `percent` of the way up the sorted samples (the samples are reordered).
inline double percentile(std::vector<double>& samples, int percent) {
  const std::size_t k = std::min(samples.size() - 1, samples.size() * static_cast<std::size_t>(percent) / 100);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
  return samples[k];
}

// Counters "p50_<unit>" and "p99_<unit>" of the samples.
inline void report_p50_p99(benchmark::State& state, std::vector<double>& samples, const std::string& unit) {
  state.counters["p50_" + unit] = percentile(samples, 50);
  state.counters["p99_" + unit] = percentile(samples, 99);
}

// Points APPDATA at a new empty folder /tmp/vorlix_bench_<name>_XXXXXX (so the data
// folder holds no settings file: the defaults apply) and returns it.
inline std::filesystem::path use_fresh_data_folder(const std::string& name) {
  std::string tmpl = "/tmp/vorlix_bench_" + name + "_XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder " + tmpl);
  ::setenv("APPDATA", tmpl.c_str(), 1);
  return tmpl;
}

inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A stream that only exists and says it runs: the engine then counts as running and
// routes clips into the stream's queue.
struct IdleStream : pa::Stream {
  void start() override {}
  void stop() override {}
  void close() override {}
  bool active() const override { return true; }
  bool stopped() const override { return false; }
  bool valid() const override { return true; }
};

// Speech-like test clip: 0.35-s bursts of a tone with noise, 0.15-s pauses.
inline vorlix_engine_embeddable::Clip speech_clip(double seconds) {
  using vorlix_engine_embeddable::SAMPLE_RATE;
  const auto n = static_cast<std::size_t>(seconds * SAMPLE_RATE);
  vorlix_engine_embeddable::Clip c(n);
  vorlix_engine_embeddable::SystemRandom rng(42);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const bool on = std::fmod(t, 0.5) < 0.35;
    c[i] = on ? static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) + 0.1 * (rng.random() - 0.5)) : 0.0f;
  }
  return c;
}

// Stores the time of the call, for key_down_latencies_us.
inline void stamp_now(std::atomic<Clock::rep>& called) { called.store(Clock::now().time_since_epoch().count()); }

// With `action_key` held, the key-down of "7" to the moment the callback stamped `called`
// (stamp_now), in microseconds: 2000 presses per benchmark iteration. `before_press` runs
// before each press, outside the timing. Returns once the hook is idle again.
inline std::vector<double> key_down_latencies_us(benchmark::State& state, const char* action_key,
                                                 std::atomic<Clock::rep>& called,
                                                 const std::function<void()>& before_press = {}) {
  namespace sim = platform::keyboard_hook::simulated;
  std::vector<double> us;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      if (before_press) before_press();
      sim::key_down(action_key);
      called.store(0);
      auto t0 = Clock::now();
      sim::key_down("7");
      Clock::rep t1;
      while ((t1 = called.load()) == 0) std::this_thread::yield();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::duration(t1) - t0.time_since_epoch()).count());
      sim::key_up("7");
      sim::key_up(action_key);
    }
  }
  sim::wait_idle();
  return us;
}

}  // namespace vorlix::bench
