// The piece mini waveform.
#include "editor/mini_wave.h"

#include <QPainter>

#include <algorithm>

namespace vorlix::trim_editor::detail {

MiniWave::MiniWave(std::shared_ptr<const MixSegment> piece, QWidget* parent) : QWidget(parent), seg(std::move(piece)) {
  setFixedSize(64, 30);
}

void MiniWave::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!seg || seg->peaks.empty()) return;
  const std::vector<double>& peaks = seg->peaks;
  const double n = static_cast<double>(peaks.size());
  const double w = width(), h = height();
  const double d = std::max(seg->duration, 0.000001);
  // Both edges become fractions of the source, which the bar centres are tested against: with four
  // peaks and 0.5 to 1.5 s kept of 2 s, the centres 0.375 and 0.625 light up while 0.125 and 0.875
  // stay dim.
  const double a = seg->start / d, b = seg->end / d;
  const double bw = w / n;
  static const QColor bright(57, 255, 20, 230), dim(90, 94, 90, 110);
  p.setPen(Qt::NoPen);
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const double x = static_cast<double>(k) * bw;
    const double centre = (static_cast<double>(k) + 0.5) / n;
    const bool lit = a - 0.000001 <= centre && centre <= b + 0.000001;
    // In this 30 px high widget a peak of 0.5 gives a 13 px bar; silence still shows 2 px, and a
    // peak above 1.0 stops at 26 px.
    const double bh = std::max(2.0, std::min(1.0, peaks[k]) * (h - 4));
    p.setBrush(lit ? bright : dim);
    p.drawRoundedRect(QRectF(x + 0.5, (h - bh) / 2, std::max(1.0, bw - 1.2), bh), 1, 1);
  }
}

}  // namespace vorlix::trim_editor::detail
