// What the guided tour costs the GUI thread.
//
// - The blur of a 1400 x 1000 host picture at a step change, beside the grab of the host that
//   comes before it and a copy of the picture's pixels. Aim: under 40 ms (the pop-up
//   backdrop's aim).
//
// - One full paint of a 1400 x 1000 overlay (blurred picture, veil, sharp hole, rings) and one
//   pulse repaint of the hole's surroundings, beside drawing the picture alone. The pulse
//   repaints 30 times a second for the whole tour; aim: under 2 ms.
//
//   QT_QPA_PLATFORM=offscreen bench_tour --benchmark_counters_tabular=true
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QPainter>

#include "bench/bench_support.h"
#include "tour/gui_tour.h"

namespace tour = vorlix::gui_tour;

namespace {

// A host with panels and text, so its picture is not one flat colour.
class Host : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 13, 12));
    for (int y = 40; y + 120 < height(); y += 160)
      for (int x = 30; x + 300 < width(); x += 340) {
        p.fillRect(x, y, 300, 120, QColor(26, 30, 26));
        p.setPen(QColor(57, 255, 20));
        p.drawRect(x, y, 300, 120);
        p.setPen(Qt::white);
        p.drawText(x + 12, y + 24, QStringLiteral("ENGINE CONTROL %1").arg(x + y));
      }
  }
};

Host& host() {
  static Host* h = [] {
    auto* w = new Host;
    w->resize(1400, 1000);
    w->show();
    return w;
  }();
  return *h;
}

void BM_BlurPixmap(benchmark::State& state) {
  const QPixmap picture = host().grab();
  for (auto _ : state) {
    QPixmap blurred = tour::_blur_pixmap(picture, 6);
    benchmark::DoNotOptimize(blurred);
  }
}

void BM_GrabHost(benchmark::State& state) {
  for (auto _ : state) {
    QPixmap picture = host().grab();
    benchmark::DoNotOptimize(picture);
  }
}

void BM_CopyPicturePixels(benchmark::State& state) {
  const QImage img = host().grab().toImage().convertToFormat(QImage::Format_RGBA8888);
  std::vector<unsigned char> dst(static_cast<std::size_t>(img.sizeInBytes()));
  for (auto _ : state) {
    std::memcpy(dst.data(), img.constBits(), dst.size());
    benchmark::ClobberMemory();
  }
}

// An overlay over the host, showing a step with a 400 x 200 hole, its pulse stopped.
tour::GuidedTourOverlay& overlay() {
  static tour::GuidedTourOverlay* o = [] {
    tour::TourStep step;
    step.section = QStringLiteral("HOME");
    step.title = QStringLiteral("Engine Control");
    step.target = tour::TargetFn([](QWidget*) -> tour::ResolvedTarget { return QRect(300, 200, 400, 200); });
    auto* ov = new tour::GuidedTourOverlay(&host(), std::nullopt, true, std::vector<tour::TourStep>{step});
    ov->_start();
    ov->_pulse_timer->stop();
    ov->_pulse = 0.7;
    return ov;
  }();
  return *o;
}

// The overlay's own painting (not its card) of `region`, into a picture of the window.
void paint_overlay(benchmark::State& state, bool whole) {
  tour::GuidedTourOverlay& o = overlay();
  const QRegion region = whole ? QRegion(o.rect()) : QRegion(o._hole.toRect().adjusted(-14, -14, 14, 14));
  QImage target(o.size(), QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  for (auto _ : state) {
    o.render(&target, QPoint(), region, QWidget::DrawWindowBackground);
    benchmark::ClobberMemory();
  }
}

void BM_PaintWholeOverlay(benchmark::State& state) { paint_overlay(state, true); }
void BM_PaintPulseRepaint(benchmark::State& state) { paint_overlay(state, false); }

void BM_DrawPictureAlone(benchmark::State& state) {
  const QPixmap picture = overlay()._blur.at(0);
  QImage target(picture.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&target);
    p.drawPixmap(0, 0, picture);
    p.end();
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_BlurPixmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPicturePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWholeOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPulseRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPictureAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
