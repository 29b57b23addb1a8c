// The device scan, which blocks the GUI thread (aim: under 50 ms). `_init_devices` on the live
// PortAudio list (start the test environment first, or run on a desktop) with both saved
// names set, so the list is read three times, beside the bare enumeration of the same list
// under the library lock; and on a table of 64 devices beside a plain copy of that table.
//
//   bench_devices
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>

#include "bench/bench_support.h"
#include "app/config.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

namespace fs = std::filesystem;
using namespace vorlix::vorlix_gui_qt;

// A window as the program has it: a console view that keeps every line.
MainWindow& window() {
  static auto* w = [] {
    auto* m = new MainWindow;
    MainWindowTestAccess::console(*m) = new QPlainTextEdit(m);
    m->cfg->set("input_device_name", "Microphone");
    m->cfg->set("output_device_name", "Headphones");
    return m;
  }();
  return *w;
}

void BM_init_devices_live_list(benchmark::State& state) {
  MainWindow& w = window();
  MainWindowTestAccess::audio_devices(w) = nullptr;
  for (auto _ : state) {
    w._init_devices();
    MainWindowTestAccess::console(w)->clear();
  }
  state.counters["devices"] = static_cast<double>(portaudio_device_catalogue()->devices().size());
}

void BM_reference_bare_enumeration(benchmark::State& state) {
  for (auto _ : state) {
    auto lk = vorlix::pa::lock_library();
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(Pa_GetDeviceInfo(i));
  }
}

std::vector<AudioDevice> table_of_64() {
  std::vector<AudioDevice> list;
  const char* kinds[] = {"Microphone (%1- USB Audio Device)", "Speakers (%1- Realtek(R) Audio)",
                         "Headset Earphone (Wireless Controller %1)", "CABLE Input (VB-Audio Virtual Cable %1)",
                         "Line In (%1- Audio Box)", "Digital Output (S/PDIF %1)", "CABLE-B Output (VB-Audio Cable B)",
                         "Microsoft Sound Mapper - Input"};
  for (int i = 0; i < 64; ++i) {
    const std::string name = QString(kinds[i % 8]).arg(i).toStdString();
    const bool input = i % 2 == 0;
    list.push_back(AudioDevice{0, name, i % 16 < 12 ? paALSA : paJACK, input ? 2 : 0, input ? 0 : 2});
  }
  return list;
}

void BM_init_devices_table_64(benchmark::State& state) {
  MainWindow& w = window();
  auto table = std::make_shared<TableAudioDevices>();
  table->set_devices(table_of_64());
  table->set_defaults(0, 1);
  MainWindowTestAccess::audio_devices(w) = table;
  for (auto _ : state) {
    w._init_devices();
    MainWindowTestAccess::console(w)->clear();
  }
}

void BM_reference_copy_table_64(benchmark::State& state) {
  TableAudioDevices table;
  table.set_devices(table_of_64());
  for (auto _ : state) benchmark::DoNotOptimize(table.devices());
}

}  // namespace

BENCHMARK(BM_init_devices_live_list)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_bare_enumeration)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_init_devices_table_64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_copy_table_64)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path data = vorlix::bench::use_fresh_data_folder("devices");
  QApplication app(argc, argv);
  vorlix::pa::initialize();
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  std::error_code ec;
  fs::remove_all(data, ec);
  return rc;
}
