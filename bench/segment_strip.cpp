// The segment strip repaints whole on every pointer move and drag move over it: one paint
// of a full strip (16 pieces of 48 peaks, one selected, one playing, a pill on each, the
// drop bar shown) beside 16 plain rounded rectangles painted into the same 2690 x 136 image;
// and a paint after every piece's kept range changed (all mini waveforms painted anew).
//
//   bench_segment_strip --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

#include "bench/bench_support.h"
#include "editor/segment_strip.h"
#include "tests/editor/support/strip_segments.h"

using namespace vorlix::trim_editor;

namespace {

struct FullStrip {
  SegmentStrip strip;
  std::vector<std::shared_ptr<vorlix::test::Piece>> pieces;
  QImage target;
  FullStrip() {
    for (int i = 0; i < 16; ++i) {
      auto p = vorlix::test::piece(QStringLiteral("LIBRARY CLIP NUMBER %1").arg(i + 1));
      for (int b = 0; b < 48; ++b) p->peaks_[b] = static_cast<float>(std::fabs(std::sin(b * 0.4 + i)));
      p->start_ = 0.5;
      p->end_ = 1.5;
      p->trimmed_ = true;
      p->effect_ = i % 2 ? "pitch_up" : "echo";
      strip.segments->push_back(p);
      pieces.push_back(p);
    }
    strip.refresh();
    strip.resize(strip.minimumWidth(), strip.height());
    strip.sel = 3;
    strip.playing = 7;
    strip._drop = 9;
    target = QImage(strip.size(), QImage::Format_ARGB32_Premultiplied);
  }
};

void BM_rounded_rects_reference(benchmark::State& state) {
  FullStrip s;
  for (auto _ : state) {
    QPainter p(&s.target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#262626"), 1));
    p.setBrush(QColor("#101010"));
    for (int i = 0; i < 16; ++i) p.drawRoundedRect(QRectF(s.strip.card_rect(i)).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.end();
    benchmark::DoNotOptimize(s.target.bits());
  }
}

void BM_strip_paint(benchmark::State& state) {
  FullStrip s;
  for (auto _ : state) {
    s.strip.render(&s.target, QPoint(), QRegion(), QWidget::RenderFlags());
    benchmark::DoNotOptimize(s.target.bits());
  }
}

void BM_strip_paint_pieces_changed(benchmark::State& state) {
  FullStrip s;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    for (const auto& p : s.pieces) p->start_ = flip ? 0.25 : 0.5;
    s.strip.render(&s.target, QPoint(), QRegion(), QWidget::RenderFlags());
    benchmark::DoNotOptimize(s.target.bits());
  }
}

}  // namespace

BENCHMARK(BM_rounded_rects_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_strip_paint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_strip_paint_pieces_changed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vorlix::bench::run_benchmarks(argc, argv);
}
