// What the pop-up kit costs the GUI thread.
//
// - The backdrop over a 1400 x 1000 window (snapshot, blur, darken, pixmap, label), once per
//   opening of a pop-up, beside the bare snapshot (grab) and a memcpy of the snapshot's pixels.
//   Aim: under 40 ms.
// - One paint of a 460 x 320 sheet (body, glow, border, accent line), beside one plain fill of
//   the same widget through the same render path. Open sheets repaint 25 times a second; aim:
//   under 1 ms.
//
//   QT_QPA_PLATFORM=offscreen bench_popup_kit --benchmark_counters_tabular=true
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "bench/bench_support.h"
#include "kit/popup_kit.h"

namespace kit = vorlix::popup_kit;

namespace {

// A window with some content, so the snapshot is not one flat colour.
class Busy : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(20, 30, 20));
    g.setColorAt(1, QColor(90, 200, 60));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    for (int y = 20; y < height(); y += 40) p.drawText(20, y, QStringLiteral("Slot %1  Capture & Save").arg(y));
  }
};

Busy& window() {
  static Busy* w = [] {
    auto* b = new Busy;
    b->resize(1400, 1000);
    b->show();
    return b;
  }();
  return *w;
}

void BM_Backdrop(benchmark::State& state) {
  Busy& w = window();
  for (auto _ : state) {
    QWidget* overlay = kit::_create_blur_overlay(&w);
    benchmark::DoNotOptimize(overlay);
    state.PauseTiming();
    kit::_remove_overlay(overlay);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

void BM_SnapshotOnly(benchmark::State& state) {
  Busy& w = window();
  for (auto _ : state) {
    QPixmap snap = w.grab();
    benchmark::DoNotOptimize(snap);
  }
}

void BM_SnapshotMemcpy(benchmark::State& state) {
  const QImage img = window().grab().toImage().convertToFormat(QImage::Format_RGBA8888);
  std::vector<unsigned char> dst(static_cast<std::size_t>(img.sizeInBytes()));
  for (auto _ : state) {
    std::memcpy(dst.data(), img.constBits(), dst.size());
    benchmark::ClobberMemory();
  }
}

class Sheet : public QWidget {
 public:
  bool plain = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (plain) {
      QPainter p(this);
      p.fillRect(rect(), QColor(14, 15, 14));
    } else {
      kit::paint_sheet(this, QStringLiteral("green"), 0.25);
    }
  }
};

void paint_sheet_bench(benchmark::State& state, bool plain) {
  Sheet s;
  s.plain = plain;
  s.setAttribute(Qt::WA_TranslucentBackground);
  s.resize(460, 320);
  QImage target(s.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    s.render(&target);
    benchmark::ClobberMemory();
  }
}

void BM_PaintSheet(benchmark::State& state) { paint_sheet_bench(state, false); }
void BM_PlainFillSameWidget(benchmark::State& state) { paint_sheet_bench(state, true); }

}  // namespace

BENCHMARK(BM_Backdrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSheet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFillSameWidget)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
