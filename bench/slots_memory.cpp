// What the slot store costs in resident memory: ten slots of 30 s loaded with load_slots (the
// files decoded one after the other, then ten pitch pre-computations at once), the process's
// resident memory growth once every pitch shift is stored (rss_growth_MB), beside the bytes
// the slots and the pitch cache hold (held_MB, the reference) and their ratio. Loaded twice:
// the first load, and a second one (a profile switch or a reload) that replaces all of it
// (the *_reload counters).
//
//   bench_slots_memory --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "common/json_file.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"
#include "engine/capture/wav_writer.h"

namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

constexpr double kSlotSeconds = 30.0;
constexpr double kMB = 1024.0 * 1024.0;

// The process's resident memory in bytes (VmRSS).
double resident_bytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      double kb = 0;
      fields >> kb;
      return kb * 1024.0;
    }
  }
  return 0.0;
}

// The bytes of samples the slots and the pitch cache hold, and the number of cache entries.
std::pair<double, std::size_t> held_bytes() {
  engine::EngineState& st = engine::state();
  double bytes = 0;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    for (const auto& c : st.slots)
      if (c) bytes += static_cast<double>(c->size() * sizeof(float));
  }
  std::lock_guard<std::mutex> lk(st._pitch_cache_lock);
  for (const auto& [key, c] : st._pitch_cache)
    if (c) bytes += static_cast<double>(c->size() * sizeof(float));
  return {bytes, st._pitch_cache.size()};
}

void write_slots(const std::filesystem::path& bank) {
  std::filesystem::create_directories(bank);
  const engine::Clip clip = vorlix::bench::speech_clip(kSlotSeconds);
  const std::string bytes = engine::slot_wav_bytes(clip.data(), clip.size());
  for (int k = 0; k < 10; ++k) vorlix::common::write_file_atomic(bank / ("slot" + std::to_string(k) + ".wav"), bytes);
}

// load_slots, then the wait until all 20 pitch shifts are stored and their threads are gone.
void load_and_settle() {
  engine::load_slots();
  while (held_bytes().second < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void BM_ResidentMemoryOfTenFullSlots(benchmark::State& state) {
  const std::filesystem::path root = vorlix::bench::use_fresh_data_folder("slots_memory");
  engine::load_engine();
  write_slots(root / "bank");
  engine::state().BANK_DIR.store(root / "bank");
  double before = 0, after_first = 0, after_second = 0;
  for (auto _ : state) {
    before = resident_bytes();
    load_and_settle();
    after_first = resident_bytes();
    load_and_settle();
    after_second = resident_bytes();
  }
  const double held = held_bytes().first;
  state.counters["held_MB"] = held / kMB;
  state.counters["rss_growth_MB"] = (after_first - before) / kMB;
  state.counters["ratio"] = (after_first - before) / held;
  state.counters["rss_growth_reload_MB"] = (after_second - before) / kMB;
  state.counters["ratio_reload"] = (after_second - before) / held;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_ResidentMemoryOfTenFullSlots)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vorlix::bench::run_benchmarks(argc, argv); }
