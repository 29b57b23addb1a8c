// One frame of the header logo while its light band crosses the lettering: the turned ring,
// the core, and the band (a fresh band image, the lettering mask, the additive draw). Beside
// it the same frame without the band, the two layers alone, which any frame of the spin
// costs. Both at the header's size (the program's pictures scaled to a height of 150 px),
// painted into an image like the window's backing store.
//
//   bench_punch_logo
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "app/resources.h"
#include "bench/bench_support.h"
#include "main_window/controls/punch_logo.h"

namespace {

using namespace vorlix::vorlix_gui_qt;

struct Scene {
  PunchLogo logo{picture("logo_core.png"), picture("logo_ring.png")};
  QImage target{logo.size(), QImage::Format_ARGB32_Premultiplied};

  static QPixmap picture(const char* name) {
    return QPixmap(resource_path(QString("images/") + name)).scaledToHeight(150, Qt::SmoothTransformation);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void frame(benchmark::State& state, double sweep) {
  Scene& s = scene();
  if (s.logo.width() == 0) {
    state.SkipWithError("the logo pictures did not load");
    return;
  }
  s.logo._angle = 700.0;  // the ring turned as late in the spin as the band shows
  s.logo._sweep = sweep;
  for (auto _ : state) {
    s.target.fill(Qt::transparent);
    s.logo.render(&s.target);
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

void BM_logo_frame_with_band(benchmark::State& state) { frame(state, 0.5); }
void BM_reference_two_layers(benchmark::State& state) { frame(state, -1.0); }

}  // namespace

BENCHMARK(BM_logo_frame_with_band)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_two_layers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
