// The engine's hotkeys as registered by setup_hotkeys with every action key set (861
// combinations): injected key-down of the digit (the action key held) to the call of the
// engine operation, through the engine's guard and rate limit (p50/p99, microseconds), for
// the capture key (suppressing, on the hook's thread) and the local key (queued), beside a
// bare hook callback on a combination of its own among the same registrations.
//
//   bench_engine_hotkeys --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/clock.h"
#include "common/json_file.h"
#include "engine/hotkeys_internal.h"
#include "platform/keyboard_hook_sim.h"

namespace engine = vorlix::vorlix_engine_embeddable;
namespace kh = vorlix::platform::keyboard_hook;
namespace sim = vorlix::platform::keyboard_hook::simulated;
using Clock = std::chrono::steady_clock;

namespace {

// A stream that only exists: the engine then counts as running.
struct IdleStream : vorlix::pa::Stream {
  void start() override {}
  void stop() override {}
  void close() override {}
  bool active() const override { return true; }
  bool stopped() const override { return false; }
  bool valid() const override { return true; }
};

std::atomic<Clock::rep> g_called{0};
vorlix::common::ManualClock g_clock{100.0};

void note_call() { g_called.store(Clock::now().time_since_epoch().count()); }

void set_up_engine_hotkeys() {
  static bool done = [] {
    char tmpl[] = "/tmp/vorlix_bench_hotkeys_XXXXXX";
    std::filesystem::path root = ::mkdtemp(tmpl);
    ::setenv("APPDATA", root.c_str(), 1);
    std::filesystem::create_directories(root / "Vorlix");
    vorlix::common::json map{{"capture", "num add"}, {"play", "enter"},      {"pitch_down", "num divide"},
                             {"pitch_up", "num multiply"}, {"reverse", "num subtract"}, {"local", "num decimal"},
                             {"favorite", "#"},      {"stop", "end"},        {"wobble", "f7"},
                             {"echo", "f8"},         {"robot", "f9"},        {"stutter", "f11"},
                             {"scramble", "f12"},    {"rap", "f2"}};
    vorlix::common::write_json_file(root / "Vorlix" / "hotkeys.json", map);
    g_clock.install();
    engine::state()._passthrough_stream.store(std::make_shared<IdleStream>());
    engine::hotkey_ops().capture_and_save = [](int) { note_call(); };
    engine::hotkey_ops().local_play = [](int) { note_call(); };
    engine::setup_hotkeys();
    kh::add_hotkey("f13+7", [] { note_call(); }, true);
    return true;
  }();
  (void)done;
}

void latency(benchmark::State& state, const char* action_key) {
  set_up_engine_hotkeys();
  std::vector<double> us;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      g_clock.advance(1.0);  // past the rate limit
      sim::key_down(action_key);
      g_called.store(0);
      auto t0 = Clock::now();
      sim::key_down("7");
      Clock::rep t1;
      while ((t1 = g_called.load()) == 0) std::this_thread::yield();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::duration(t1) - t0.time_since_epoch()).count());
      sim::key_up("7");
      sim::key_up(action_key);
    }
  }
  sim::wait_idle();
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["combinations"] = static_cast<double>(engine::registered_bindings().size());
}

void BM_KeyDownToEngineCall_Capture(benchmark::State& state) { latency(state, "num add"); }
BENCHMARK(BM_KeyDownToEngineCall_Capture)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_KeyDownToEngineCall_LocalQueued(benchmark::State& state) { latency(state, "num decimal"); }
BENCHMARK(BM_KeyDownToEngineCall_LocalQueued)->Iterations(1)->Unit(benchmark::kMicrosecond);

// Reference: a bare hook callback (no guard) among the same registrations.
void BM_KeyDownToBareCallback_Reference(benchmark::State& state) { latency(state, "f13"); }
BENCHMARK(BM_KeyDownToBareCallback_Reference)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  sim::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
