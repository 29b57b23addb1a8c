// The resting cost of the "Listen To CABLE-B" card beside the main window's: the CPU time of
// the GUI thread (this thread) over a span of the event loop with the main window shown, then
// with the card shown over it as the engine's start shows it, in the same run. The card's
// animation and its glow are all that move; at rest they must add at most a few % of a core
// (the main window's own bound: its GUI thread at most 3 %).
//
//   bench_cable_b_listen                       (offscreen)
//   QT_QPA_PLATFORM=xcb bench_cable_b_listen   (on a display, e.g. the test environment's)
//
// VORLIX_REST_SECONDS changes each span (default 10).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "bench/bench_support.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "main_window/main_window.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;

double thread_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double rest_seconds() {
  const char* v = std::getenv("VORLIX_REST_SECONDS");
  return v && *v ? std::atof(v) : 10.0;
}

// The GUI thread's CPU over `seconds` of the event loop, in % of one core.
double gui_thread_percent(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);  // settle: first paints, first frames
  loop.exec();
  const double cpu0 = thread_cpu_seconds();
  QElapsedTimer wall;
  wall.start();
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  return 100.0 * (thread_cpu_seconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

void BM_main_window_at_rest(benchmark::State& state) {
  MainWindow w;
  w.show();
  double pct = 0;
  for (auto _ : state) pct = gui_thread_percent(rest_seconds());
  state.counters["gui_thread_pct"] = pct;
}

void BM_main_window_with_listen_card(benchmark::State& state) {
  MainWindow w;
  w.show();
  auto card = std::make_unique<vorlix::cable_b_listen_dialog::CableBListenDialog>(nullptr, &w, [] { return false; });
  card->show();
  double pct = 0;
  for (auto _ : state) pct = gui_thread_percent(rest_seconds());
  state.counters["gui_thread_pct"] = pct;
}

}  // namespace

BENCHMARK(BM_main_window_at_rest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_main_window_with_listen_card)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vorlix::bench::use_fresh_data_folder("cable_b_listen");
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
