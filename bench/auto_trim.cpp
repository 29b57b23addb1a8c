// The silence trim and the capture callback. auto_trim_audio on a 30 s mono 48 kHz
// speech-like clip in "edges" and in "all" mode (aim: 10 ms), beside one RMS pass over the
// same clip; the window's capture callback with its registry write, as the keyboard hook's
// thread runs it (aim: p99 2 ms), beside the registry write alone.
//
//   bench_auto_trim
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "app/config.h"
#include "bench/bench_support.h"
#include "main_window/auto_trim.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;
using vorlix::vorlix_gui_qt::TrimAudio;

TrimAudio thirty_seconds() {
  const vorlix::vorlix_engine_embeddable::Clip c = vorlix::bench::speech_clip(30.0);
  TrimAudio a;
  a.samples.assign(c.begin(), c.end());
  // Silence around the speech, so both modes have something to cut.
  for (std::size_t i = 0; i < 48000; ++i) a.samples[i] = a.samples[a.samples.size() - 1 - i] = 0.0;
  return a;
}

void BM_auto_trim_edges(benchmark::State& state) {
  const TrimAudio a = thirty_seconds();
  for (auto _ : state) benchmark::DoNotOptimize(vorlix::vorlix_gui_qt::auto_trim_audio(a, 48000, -50.0, "edges"));
}

void BM_auto_trim_all(benchmark::State& state) {
  const TrimAudio a = thirty_seconds();
  for (auto _ : state) benchmark::DoNotOptimize(vorlix::vorlix_gui_qt::auto_trim_audio(a, 48000, -50.0, "all"));
}

void BM_reference_one_rms_pass(benchmark::State& state) {
  const TrimAudio a = thirty_seconds();
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : a.samples) sum += x * x;
    benchmark::DoNotOptimize(std::sqrt(sum / static_cast<double>(a.samples.size())));
  }
}

void BM_on_capture(benchmark::State& state) {
  MainWindow w;
  w.cfg->set("capture_notification", false);
  w.cfg->set("auto_trim_enabled", false);
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = vorlix::bench::Clock::now();
    MainWindowTestAccess::_on_capture(w, 3);
    us.push_back(std::chrono::duration<double, std::micro>(vorlix::bench::Clock::now() - t0).count());
    state.PauseTiming();
    QCoreApplication::processEvents();  // the label actions, as the GUI thread would run them
    state.ResumeTiming();
  }
  vorlix::bench::report_p50_p99(state, us, "us");
}

void BM_reference_registry_write(benchmark::State& state) {
  namespace registry = vorlix::platform::registry;
  std::vector<double> us;
  std::uint32_t n = 0;
  for (auto _ : state) {
    const auto t0 = vorlix::bench::Clock::now();
    registry::set_value("Software\\Vorlix\\Stats", "TotalRecorded", registry::Value::dword(++n));
    us.push_back(std::chrono::duration<double, std::micro>(vorlix::bench::Clock::now() - t0).count());
  }
  vorlix::bench::report_p50_p99(state, us, "us");
}

}  // namespace

BENCHMARK(BM_auto_trim_edges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_auto_trim_all)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_one_rms_pass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_on_capture)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_reference_registry_write)->Unit(benchmark::kMicrosecond)->Iterations(2000);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto folder = vorlix::bench::use_fresh_data_folder("auto_trim");
  ::setenv("VORLIX_REGISTRY_FILE", (folder / "registry.json").c_str(), 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks_quietly(argc, argv);
}
