// The Settings page's backdrop as a device list opens, on a 1368 x 860 page of the window
// on the offscreen platform (aim: under 60 ms, since the list waits for it), beside the bare
// grab of the same area that it starts from.
//
//   bench_settings_backdrop
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "bench/bench_support.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "main_window/settings/setting_row.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

// Shows the window and handles its pending events before returning, so that the first layout and
// paint fall outside the timed loops of both benchmarks.
std::unique_ptr<MainWindow> window_on_settings() {
  auto w = std::make_unique<MainWindow>();
  // Put in place before the window is shown and the tab switched, so that both steps already find
  // this table.
  MainWindowTestAccess::audio_devices(*w) = std::make_shared<vorlix::vorlix_gui_qt::TableAudioDevices>();
  w->show();
  MainWindowTestAccess::_switch_tab(*w, 1);
  QApplication::processEvents();
  return w;
}

void BM_settings_backdrop(benchmark::State& state) {
  auto w = window_on_settings();
  for (auto _ : state) {
    MainWindowTestAccess::_blur_settings_behind_dropdown(*w);
    benchmark::DoNotOptimize(MainWindowTestAccess::_settings_blur_overlay(*w).data());
    // Taking the blur off is not timed, and it lets each iteration begin on an unblurred page.
    state.PauseTiming();
    MainWindowTestAccess::_unblur_settings(*w);
    QApplication::processEvents();
    state.ResumeTiming();
  }
  // The page gets its size from the window's layout, so it is reported for reading the time
  // against the area.
  state.counters["page_w"] = MainWindowTestAccess::_settings_tab_widget(*w)->width();
  state.counters["page_h"] = MainWindowTestAccess::_settings_tab_widget(*w)->height();
}

void BM_reference_bare_grab(benchmark::State& state) {
  auto w = window_on_settings();
  QWidget* tab = MainWindowTestAccess::_settings_tab_widget(*w);
  for (auto _ : state) {
    // grab takes its rectangle in the window's coordinates, hence the mapping of the tab's origin.
    QPixmap grab = w->grab(QRect(tab->mapTo(w.get(), QPoint(0, 0)), tab->size()));
    benchmark::DoNotOptimize(grab.cacheKey());
  }
}

}  // namespace

BENCHMARK(BM_settings_backdrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_bare_grab)->Unit(benchmark::kMillisecond);

// Qt chooses its platform plugin while QApplication is constructed, so the environment has to be
// set before that.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto root = vorlix::bench::use_fresh_data_folder("settings_backdrop");
  // The XDG rules ask for a runtime folder that only its owner can access, hence mode 0700.
  const std::string runtime = (root / "runtime").string();
  ::mkdir(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  // Must outlive every widget; each benchmark destroys its window before run_benchmarks returns.
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
