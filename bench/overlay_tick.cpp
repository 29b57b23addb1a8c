// One tick of the overlay window, which runs every 50 ms for as long as the overlay is shown:
// a plain tick (flash decay and fade, no state poll), and the tick of every sixth time that
// also polls the state through a stand-in producer and hands a changed record to the view.
// Beside them, an empty slot of the same timer connection, the least a tick costs. The aim is
// under 50 us for the tick without a poll.
//
//   bench_overlay_tick
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include <QApplication>
#include <QTimer>

#include "app/config.h"
#include "bench/bench_support.h"
#include "common/clock.h"
#include "overlay/overlay_window.h"

namespace {

namespace ov = vorlix::overlay_ui;

// A running engine with a capture and a playback, as the main window reports it.
ov::OverlayState producer_state() {
  ov::OverlayState s = ov::empty_state();
  const double now = vorlix::common::wall_time();
  s.running = true;
  s.profile = 2LL;
  s.cap_time = now - 12;
  s.cap_slot = 3;
  s.play_time = now - 4;
  s.play_slot = 5;
  s.play_effect = QStringLiteral("Pitch up");
  s.uptime = 3725;
  s.slots_ = {true, true, false, true, false, true, false, false, true, false};
  return s;
}

struct Rig {
  vorlix::vorlix_gui_qt::Config cfg;
  long long produced = 0;
  std::unique_ptr<ov::OverlayWindow> w;
  Rig() {
    cfg.set_data(vorlix::common::json{{"overlay_idle_fade", true}, {"overlay_hotkey_enabled", false}});
    ov::OverlayWindowHost host;
    host.cfg = &cfg;
    host.overlay_state = [this] {
      ov::OverlayState s = producer_state();
      s.uptime += ++produced;  // a new record every poll, as a running engine gives
      return s;
    };
    w = std::make_unique<ov::OverlayWindow>(host);
    w->trigger_flash(QStringLiteral("capture"), 3);
  }
};

void BM_tick_without_poll(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.w->_tick_n = 0;  // the next tick is the first of six: no poll
    rig.w->flash["capture"] = 1.0;
    rig.w->_tick();
  }
}

void BM_tick_with_poll(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.w->_tick_n = 5;  // the next tick is the sixth: it polls
    rig.w->_tick();
  }
  state.counters["records"] = static_cast<double>(rig.produced);
}

// What the timer's connection costs with nothing behind it.
void BM_reference_empty_slot(benchmark::State& state) {
  QTimer timer;
  long long n = 0;
  QObject::connect(&timer, &QTimer::timeout, [&n] { ++n; });
  for (auto _ : state) {
    QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

BENCHMARK(BM_tick_without_poll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tick_with_poll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_empty_slot)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto data = vorlix::bench::use_fresh_data_folder("overlay_tick");
  vorlix::platform::keyboard_hook::simulated::install();
  int rc = 0;
  {
    QApplication app(argc, argv);
    rc = vorlix::bench::run_benchmarks(argc, argv);
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return rc;
}
