// The Console page's line writer on the GUI thread: `_write_console_line` into the real view,
// empty and with 100,000 lines already in it (aim: under 0.2 ms a line in both), beside the
// floor of the same view taking each line as one unformatted appendPlainText.
//
//   bench_console_view
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "bench/bench_support.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

namespace fs = std::filesystem;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

constexpr int kBatch = 200;

void fill(MainWindow& w, int lines) {
  for (int i = 0; i < lines; ++i)
    MainWindowTestAccess::_write_console_line(w, QStringLiteral("[PLAY] Slot %1 into the voice chat").arg(i % 10));
}

void BM_write_console_line(benchmark::State& state) {
  MainWindow w;
  MainWindowTestAccess::_switch_tab(w, 2);
  w.show();
  const int before = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    MainWindowTestAccess::_clear_console(w);
    fill(w, before);
    QApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < kBatch; ++i)
      MainWindowTestAccess::_write_console_line(w, QStringLiteral("[CAPTURE] Slot 3 captured"));
    QApplication::processEvents();
  }
  state.counters["s_per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBatch,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_reference_append_plain_text(benchmark::State& state) {
  QPlainTextEdit view;
  view.setReadOnly(true);
  view.resize(1300, 600);
  view.show();
  const int before = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    view.clear();
    for (int i = 0; i < before; ++i) view.appendPlainText(QStringLiteral("[00:00:00] [PLAY] Slot %1 into the voice chat").arg(i % 10));
    QApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < kBatch; ++i) view.appendPlainText(QStringLiteral("[00:00:00] [CAPTURE] Slot 3 captured"));
    QApplication::processEvents();
  }
  state.counters["s_per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBatch,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_write_console_line)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_reference_append_plain_text)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path data = vorlix::bench::use_fresh_data_folder("console_view");
  QApplication app(argc, argv);
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}
