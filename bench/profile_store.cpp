// Saving the active profile (aim: under 10 ms, since it runs on the GUI thread after every
// slider push and profile switch): `save_current_profile` with the real Home sliders and
// Settings box, beside a plain unguarded write of the same bytes (open, write, close).
//
//   bench_profile_store
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QPlainTextEdit>

#include "bench/bench_support.h"
#include "common/json_file.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

namespace fs = std::filesystem;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

std::unique_ptr<MainWindow> window_with_controls() {
  auto w = std::make_unique<MainWindow>();
  MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
  MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
  MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
  fs::create_directories(MainWindow::get_profiles_directory());
  return w;
}

void BM_save_current_profile(benchmark::State& state) {
  const auto w = window_with_controls();
  for (auto _ : state)
    if (!MainWindowTestAccess::store_current_profile(*w)) state.SkipWithError("the save failed");
}

void BM_reference_plain_write(benchmark::State& state) {
  const auto w = window_with_controls();
  MainWindowTestAccess::store_current_profile(*w);
  const fs::path file = MainWindowTestAccess::get_profile_path(w->current_profile);
  const std::string bytes = vorlix::common::read_file(file).value_or("");
  const fs::path plain = file.parent_path() / "plain.json";
  for (auto _ : state) {
    std::ofstream out(plain, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
}

}  // namespace

BENCHMARK(BM_save_current_profile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_plain_write)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path data = vorlix::bench::use_fresh_data_folder("profile_store");
  QApplication app(argc, argv);
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}
