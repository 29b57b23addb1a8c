// The main window's overlay state record, built about three times a second while the overlay
// is visible: with the engine off each record checks the ten slot files of the active
// profile (two of them present). Beside it one stat() of a file, the least a file test costs.
// Aim: under 0.5 ms per record.
//
//   bench_overlay_state
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QApplication>

#include "bench/bench_support.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

std::filesystem::path bank_with_two_slots(MainWindow& w) {
  const std::filesystem::path bank = MainWindowTestAccess::get_active_profile_bank_dir(w);
  for (const char* f : {"slot1.wav", "slot3.wav"}) std::ofstream(bank / f) << "RIFF";
  return bank;
}

void BM_overlay_state_engine_off(benchmark::State& state) {
  MainWindow w;
  bank_with_two_slots(w);
  for (auto _ : state) benchmark::DoNotOptimize(MainWindowTestAccess::_overlay_state(w).slots_.size());
}

void BM_reference_one_stat(benchmark::State& state) {
  MainWindow w;
  const std::string file = (bank_with_two_slots(w) / "slot1.wav").string();
  struct stat st {};
  for (auto _ : state) benchmark::DoNotOptimize(::stat(file.c_str(), &st));
}

}  // namespace

BENCHMARK(BM_overlay_state_engine_off)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_one_stat)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  vorlix::bench::use_fresh_data_folder("overlay_state");
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
