// One paint of the in-game overlay as its window repaints it every 50 ms while it runs: the
// default card with the glow at scale 100 and 200, and a bar with every item, each into an
// image of the widget's size. Beside each, a plain fill of that image, the least a paint of
// it costs. The aim is under 2 ms per paint.
//
//   bench_overlay_paint
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include <QApplication>
#include <QImage>

#include "bench/bench_support.h"
#include "common/clock.h"
#include "overlay/overlay_ui.h"

namespace {

namespace ov = vorlix::overlay_ui;

std::unique_ptr<ov::OverlayView> running_view(int scale, bool bar) {
  auto v = std::make_unique<ov::OverlayView>();
  ov::json o = ov::DEFAULTS;
  o["scale"] = scale;
  if (bar) {
    o["layout"] = "bar";
    o["show_volume"] = true;
    o["show_buffer"] = true;
  }
  v->set_options(o);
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
  v->set_state(s);
  v->trigger_flash("capture", 3);
  v->flash["capture"] = 0.5;
  return v;
}

void paint(benchmark::State& state, int scale, bool bar) {
  auto v = running_view(scale, bar);
  QImage img(v->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    v->render(&img);
    benchmark::DoNotOptimize(img.constBits());
  }
  state.counters["px"] = v->width() * v->height();
}

void fill(benchmark::State& state, int scale, bool bar) {
  auto v = running_view(scale, bar);
  QImage img(v->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    benchmark::DoNotOptimize(img.constBits());
  }
}

void BM_card_100(benchmark::State& s) { paint(s, 100, false); }
void BM_card_200(benchmark::State& s) { paint(s, 200, false); }
void BM_bar_100(benchmark::State& s) { paint(s, 100, true); }
void BM_reference_fill_card_100(benchmark::State& s) { fill(s, 100, false); }
void BM_reference_fill_card_200(benchmark::State& s) { fill(s, 200, false); }
void BM_reference_fill_bar_100(benchmark::State& s) { fill(s, 100, true); }

}  // namespace

BENCHMARK(BM_card_100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_fill_card_100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_card_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_fill_card_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bar_100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_fill_bar_100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
