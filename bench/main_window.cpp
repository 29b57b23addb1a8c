// The main window's start-up costs on the offscreen platform. The painted background with
// its blurred glass copy at 1400 x 1000 (aim: 100 ms), beside one gradient filled over the
// same pixmap; the window's construction plus its first paint (aim: 300 ms), beside a plain
// QMainWindow of the same size built and painted the same way. Each iteration builds anew.
//
//   bench_main_window
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

#include "bench/bench_support.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

void BM_create_background_cache(benchmark::State& state) {
  MainWindow w;
  for (auto _ : state) {
    MainWindowTestAccess::_create_background_cache(w);
    benchmark::DoNotOptimize(MainWindowTestAccess::_glass_cache(w).cacheKey());
  }
}

void BM_reference_one_gradient_fill(benchmark::State& state) {
  for (auto _ : state) {
    QPixmap pm(1400, 1000);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 1400, 1000);
    g.setColorAt(0.0, QColor(4, 5, 4));
    g.setColorAt(1.0, QColor(15, 17, 15));
    p.fillRect(pm.rect(), g);
    p.end();
    benchmark::DoNotOptimize(pm.cacheKey());
  }
}

void BM_construct_and_first_paint(benchmark::State& state) {
  for (auto _ : state) {
    MainWindow w;
    benchmark::DoNotOptimize(w.grab().cacheKey());
  }
}

void BM_reference_plain_main_window(benchmark::State& state) {
  for (auto _ : state) {
    QMainWindow w;
    w.setFixedSize(1400, 1000);
    w.setCentralWidget(new QWidget);
    benchmark::DoNotOptimize(w.grab().cacheKey());
  }
}

}  // namespace

BENCHMARK(BM_create_background_cache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_one_gradient_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_construct_and_first_paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_plain_main_window)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  vorlix::bench::use_fresh_data_folder("main_window");
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
