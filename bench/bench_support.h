// What the benchmark programs share: percentiles of timed samples, a fresh data folder, the
// test clip, a stream that only exists, every kind of play in turn, a thread that repeats a
// piece of work, a quiet main, and the key-down latency loop over the simulated keyboard.
#pragma once

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/effects/effects.h"
// Qt defines `slots` as a macro; the engine state has a member of that name, and the
// benchmarks of widgets include Qt first.
#pragma push_macro("slots")
#undef slots
#include "engine/engine_state.h"
#pragma pop_macro("slots")
#include "engine/engine_types.h"
#include "engine/streams/pa_stream.h"
#include "engine/playback/playback.h"
// The integration tests' helpers on the test environment's devices.
#include "device_audio.h"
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

// As run_benchmarks, with the table on the terminal and the engine's own lines (standard
// output) going nowhere.
inline int run_benchmarks_quietly(int argc, char** argv) {
  std::cout.flush();
  const int terminal = ::dup(STDOUT_FILENO);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, STDOUT_FILENO);
  __gnu_cxx::stdio_filebuf<char> buf(terminal, std::ios::out);
  std::ostream out(&buf);
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&out);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  out.flush();
  return 0;
}

// Calls `work` over and over on a thread of its own, `pause` apart, until destroyed.
class Repeating {
 public:
  Repeating(std::function<void()> work, std::chrono::microseconds pause)
      : work_(std::move(work)), pause_(pause), thread_([this] { run(); }) {}
  ~Repeating() {
    stop_.store(true);
    thread_.join();
  }
  long rounds() const { return rounds_.load(); }

 private:
  void run() {
    while (!stop_.load()) {
      work_();
      rounds_.fetch_add(1);
      std::this_thread::sleep_for(pause_);
    }
  }
  std::function<void()> work_;
  std::chrono::microseconds pause_;
  std::atomic<bool> stop_{false};
  std::atomic<long> rounds_{0};
  std::thread thread_;
};

// Play number `kind` (0 to kPlayKinds - 1) of slot `s`: the slot plays to both outputs, the
// headset-only plays, the wobble plays and effect plays on both routes. The engine must have
// its output indices and streams (IdleStream will do). Waits for a dual play to queue.
inline constexpr int kPlayKinds = 12;
inline void play_kind(int s, int kind) {
  namespace e = vorlix_engine_embeddable;
  const std::function<void()> plays[kPlayKinds] = {
      [s] { e::play_slot(s); },
      [s] { e::pitch_play(s, 4); },
      [s] { e::reverse_play(s); },
      [s] { e::reverse_pitch_play(s, -4); },
      [s] { e::local_play(s); },
      [s] { e::local_pitch_play(s, -4); },
      [s] { e::local_reverse_play(s); },
      [s] { e::local_reverse_pitch_play(s, 4); },
      [s] { e::wobble_play(s); },
      [s] { e::wobble_local_reverse_play(s); },
      [s] { e::fx_play(s, "echo", false, false, 0); },
      [s] { e::fx_play(s, "robot", true, true, 4); },
  };
  plays[kind % kPlayKinds]();
  if (auto t = e::state().current_playback_thread.load()) t->join(10.0);
}

// Every kind of play of slot `s`, one after the other.
inline void play_every_kind(int s) {
  for (int kind = 0; kind < kPlayKinds; ++kind) play_kind(s, kind);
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

// PortAudio's index of the ALSA device of that name and direction (the test environment's
// devices), or none.
inline std::optional<int> alsa_device(const std::string& name, bool input) { return test::device(name, input); }

// The engine on the test environment's devices, as the program starts it (the "ab" capture
// method), without hotkeys; again after a shutdown, as "engine off and on" does.
// With `wasapi`, the capture is the recorder of the default output's monitor, else the
// second cable's input stream.
inline void init_engine_on_test_devices(bool wasapi = false) {
  namespace engine = vorlix_engine_embeddable;
  engine::state().use_wasapi_loopback.store(wasapi);
  engine::steps().setup_hotkeys = [] {};
  // Its watch would find no hook and register the hotkeys itself, halfway through a measurement.
  engine::steps().start_hotkey_health_monitor = [] {};
  engine::init_engine(alsa_device("CABLE Input (VB-Audio Virtual Cable)", false), alsa_device("Headphones", false),
                      alsa_device("Microphone", true), alsa_device("CABLE-B Output (VB-Audio Cable B)", true));
}

// The same the first time, in a fresh data folder /tmp/vorlix_bench_<name>_XXXXXX.
inline void start_engine_on_test_devices(const std::string& name) {
  use_fresh_data_folder(name);
  vorlix_engine_embeddable::load_engine();
  pa::initialize();
  init_engine_on_test_devices();
}

}  // namespace vorlix::bench
