// The engine start from the window, on the test environment's virtual devices (run it with
// the environment's env.sh sourced). _start_engine from the call to the running engine
// (aim: 300 ms), beside the engine's own start alone; resident memory of the process with
// the idle window and with the engine running (aim: under 100 MB with the engine).
//
//   bash scripts/testenv start /tmp/env && source /tmp/env/env.sh && bench_engine_start
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <QApplication>
#include <QLabel>

#include "app/config.h"
#include "app/main_script.h"
#include "bench/bench_support.h"
#include "common/clock.h"
#include "engine/audio_method.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;
namespace engine = vorlix::vorlix_engine_embeddable;

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

MainWindow& window() {
  static MainWindow* w = [] {
    auto* m = new MainWindow;
    MainWindowTestAccess::status_label(*m) = new QLabel(m);
    m->cfg->set("auto_trim_enabled", false);
    m->_init_devices();
    if (!MainWindowTestAccess::vmic_idx(*m) || !m->head_idx || !MainWindowTestAccess::mic_idx(*m))
      throw std::runtime_error("run this on the test environment");
    return m;
  }();
  return *w;
}

void BM_start_engine(benchmark::State& state) {
  MainWindow& w = window();
  for (auto _ : state) {
    MainWindowTestAccess::_devices_scanned_at(w) = vorlix::common::monotonic();  // as right after the start-up's scan
    MainWindowTestAccess::_start_engine(w);
    if (!w.engine_running) state.SkipWithError("the engine did not start");
    state.PauseTiming();
    MainWindowTestAccess::_stop_engine(w);
    state.ResumeTiming();
  }
}

void BM_reference_engine_start_alone(benchmark::State& state) {
  MainWindow& w = window();
  for (auto _ : state) {
    engine::load_record_length();
    benchmark::DoNotOptimize(engine::init_engine(MainWindowTestAccess::vmic_idx(w), w.head_idx,
                                                 MainWindowTestAccess::mic_idx(w),
                                                 MainWindowTestAccess::capture_idx(w)));
    state.PauseTiming();
    engine::shutdown_engine();
    state.ResumeTiming();
  }
}

void BM_resident_memory(benchmark::State& state) {
  MainWindow& w = window();
  for (auto _ : state) {
    state.counters["idle_MB"] = resident_mb();
    MainWindowTestAccess::_start_engine(w);
    QCoreApplication::processEvents();
    state.counters["running_MB"] = resident_mb();
    MainWindowTestAccess::_stop_engine(w);
  }
}

}  // namespace

// Memory first, while nothing has run the engine before.
BENCHMARK(BM_resident_memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_start_engine)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_reference_engine_start_alone)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto folder = vorlix::bench::use_fresh_data_folder("engine_start");
  ::setenv("VORLIX_REGISTRY_FILE", (folder / "registry.json").c_str(), 1);
  QApplication app(argc, argv);
  engine::load_engine();
  vorlix::vorlix_gui_qt::ENGINE_AVAILABLE = true;
  vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("wasapi");
  return vorlix::bench::run_benchmarks_quietly(argc, argv);
}
