// The engine's hotkeys as registered by setup_hotkeys with every action key set (861
// combinations): injected key-down of the digit (the action key held) to the call of the
// engine operation, through the engine's guard and rate limit (p50/p99, microseconds), for
// the capture key (suppressing, on the hook's thread) and the local key (queued), beside a
// bare hook callback on a combination of its own among the same registrations.
//
//   bench_engine_hotkeys --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "bench/bench_support.h"
#include "common/clock.h"
#include "common/json_file.h"
#include "engine/hotkeys/hotkeys_internal.h"
#include "platform/keyboard_hook_sim.h"

namespace engine = vorlix::vorlix_engine_embeddable;
namespace kh = vorlix::platform::keyboard_hook;
namespace sim = vorlix::platform::keyboard_hook::simulated;
using vorlix::bench::Clock;

namespace {

std::atomic<Clock::rep> g_called{0};
vorlix::common::ManualClock g_clock{100.0};

void note_call() { vorlix::bench::stamp_now(g_called); }

void set_up_engine_hotkeys() {
  static bool done = [] {
    std::filesystem::path root = vorlix::bench::use_fresh_data_folder("hotkeys");
    std::filesystem::create_directories(root / "Vorlix");
    vorlix::common::json map{{"capture", "num add"}, {"play", "enter"},      {"pitch_down", "num divide"},
                             {"pitch_up", "num multiply"}, {"reverse", "num subtract"}, {"local", "num decimal"},
                             {"favorite", "#"},      {"stop", "end"},        {"wobble", "f7"},
                             {"echo", "f8"},         {"robot", "f9"},        {"stutter", "f11"},
                             {"scramble", "f12"},    {"rap", "f2"}};
    vorlix::common::write_json_file(root / "Vorlix" / "hotkeys.json", map);
    g_clock.install();
    engine::state()._passthrough_stream.store(std::make_shared<vorlix::bench::IdleStream>());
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
  std::vector<double> us = vorlix::bench::key_down_latencies_us(state, action_key, g_called,
                                                                 [] { g_clock.advance(1.0); });  // past the rate limit
  vorlix::bench::report_p50_p99(state, us, "us");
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
  return vorlix::bench::run_benchmarks(argc, argv);
}
