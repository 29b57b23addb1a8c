// One glass fill of a 420 x 300 card, as a glass panel paints it: the card's piece of the
// window's blurred backdrop, the pane, the sheen and the lit edge, clipped to the cut-corner
// outline. Beside it the same 420 x 300 copy out of the backdrop pixmap alone, which is the
// least any glass paint has to do. Both paint into an image like the window's backing store.
//
//   bench_paint_glass
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "bench/bench_support.h"
#include "kit/glass_paint.h"

namespace {

using namespace vorlix::vorlix_gui_qt;

constexpr int kW = 420;
constexpr int kH = 300;

// A window of the main window's size with a ready blurred backdrop.
class Window : public QWidget, public GlassBackdrop {
 public:
  Window() : glass_(1100, 720) {
    resize(glass_.size());
    QPainter p(&glass_);
    QLinearGradient g(0, 0, 0, glass_.height());
    g.setColorAt(0, QColor(20, 24, 20));
    g.setColorAt(1, QColor(6, 7, 6));
    p.fillRect(glass_.rect(), g);
  }
  void _ensure_background_cache() override {}
  const QPixmap* glass_pixmap() const override { return &glass_; }

 private:
  QPixmap glass_;
};

struct Scene {
  Window window;
  QWidget* card = new QWidget(&window);
  QImage target{kW, kH, QImage::Format_ARGB32_Premultiplied};
  Scene() { card->setGeometry(40, 60, kW, kH); }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_paint_glass(benchmark::State& state) {
  Scene& s = scene();
  const QPainterPath path = card_path(kW - 1, kH - 1);
  for (auto _ : state) {
    QPainter p(&s.target);
    paint_glass(p, s.card, path);
    p.end();
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

void BM_reference_pixmap_copy(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    QPainter p(&s.target);
    p.drawPixmap(0, 0, *s.window.glass_pixmap(), 40, 60, kW, kH);
    p.end();
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

}  // namespace

BENCHMARK(BM_paint_glass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_pixmap_copy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
