// Building the Settings page on the offscreen platform: the six switch pictures drawn and
// written, the shared style sheet, the fourteen rows and the device card (aim: under 40 ms,
// since it is part of the window's construction), beside fourteen plain check boxes in a
// page of the same shape. Each iteration builds anew and lays the page out once.
//
//   bench_settings_page
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

#include "bench/bench_support.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

void BM_build_settings_page(benchmark::State& state) {
  MainWindow w;
  // A device list of our own, so the page's first fill needs no audio library.
  MainWindowTestAccess::audio_devices(w) = std::make_shared<vorlix::vorlix_gui_qt::TableAudioDevices>();
  for (auto _ : state) {
    std::unique_ptr<QWidget> page(MainWindowTestAccess::_create_settings_tab(w));
    page->resize(1368, 760);
    page->layout()->activate();
    benchmark::DoNotOptimize(page.get());
  }
}

void BM_reference_fourteen_plain_check_boxes(benchmark::State& state) {
  for (auto _ : state) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    for (int i = 0; i < 14; ++i) {
      auto* cb = new QCheckBox(QStringLiteral("Preference %1").arg(i));
      cb->setChecked(i % 2 == 0);
      layout->addWidget(cb);
    }
    page->resize(1368, 760);
    layout->activate();
    benchmark::DoNotOptimize(page.get());
  }
}

}  // namespace

BENCHMARK(BM_build_settings_page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_fourteen_plain_check_boxes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto root = vorlix::bench::use_fresh_data_folder("settings_page");
  // The switch pictures go to a private runtime folder of the run.
  const std::string runtime = (root / "runtime").string();
  ::mkdir(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
