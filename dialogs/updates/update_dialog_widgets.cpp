// The update sheet's painted pieces: the count chip and the waveform progress.
#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "dialogs/updates/update_dialog.h"

namespace vorlix::update_dialog {

namespace detail {

namespace {
QFont chip_font() {
  QFont f(QStringLiteral("Segoe UI"), 8);
  f.setWeight(QFont::DemiBold);
  return f;
}
const QColor kAccent(57, 255, 20);
}  // namespace

Chip::Chip(const QString& text) : _t(text), _f(chip_font()) {
  // The text is measured with the same font paintEvent draws with, so the 24 extra pixels leave 12
  // on either side of the centred text.
  setFixedSize(QFontMetrics(_f).horizontalAdvance(_t) + 24, 22);
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1.6-px pen reaches 0.8 px beyond the outline; the inset of 1 px keeps the border from
  // being cut off at the widget's edge.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(QColor(57, 255, 20, 28));
  p.setPen(QPen(QColor(57, 255, 20, 170), 1.6));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(_f);
  p.setPen(kAccent);
  p.drawText(rect(), Qt::AlignCenter, _t);
}

WaveProgress::WaveProgress() : _timer(new QTimer(this)) {
  setFixedHeight(40);
  connect(_timer, &QTimer::timeout, this, &WaveProgress::_tick);
}

void WaveProgress::setValue(double value) {
  // A value that is not finite counts as 0, infinity included. Fractions are cut, not rounded, so
  // 99.9 shows as 99 and the finished look waits for 100.
  const double v = std::isfinite(value) ? std::trunc(value) : 0.0;
  _v = int(std::clamp(v, 0.0, 100.0));
  update();
}

void WaveProgress::_tick() {
  _ph += 0.25;
  update();
}

// The first factor lies in 0.10 to 1.0 and the second in 0.6 to 1.0. The result depends on the bar
// index alone, so a bar keeps its basic height from one repaint to the next.
double WaveProgress::_env(int i) {
  return (0.55 + 0.45 * std::sin(0.31 * i) * std::sin(0.083 * i + 1.0)) * (0.6 + 0.4 * std::abs(std::sin(1.7 * i + 0.5)));
}

void WaveProgress::showEvent(QShowEvent* e) {
  _timer->start(40);
  QWidget::showEvent(e);
}

void WaveProgress::hideEvent(QHideEvent* e) {
  _timer->stop();
  QWidget::hideEvent(e);
}

void WaveProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int h = height();
  // Bars are 3 px wide with 3-px gaps and the last needs no gap after it: 303 px give 306 / 6 = 51
  // bars, the last ending at 300 + 3.
  const int n = std::max(1, (w + 3) / 6);
  const double edge = n * _v / 100.0;
  const double mid = h / 2.0;
  p.setPen(Qt::NoPen);
  const QColor lit = kAccent;
  const QColor pale(200, 255, 190);
  const QColor unlit(255, 255, 255, 38);
  for (int i = 0; i < n; ++i) {
    double amp = std::clamp(std::abs(_env(i)), 0.12, 1.0) * (h / 2.0 - 2);
    if (i < edge) {
      // The factor runs from 0.8 to 1.0, so the ripple only shrinks a bar and cannot push it out
      // of the widget.
      amp *= 0.9 + 0.1 * std::sin(0.5 * i - _ph);
      // One or two bars at the front are pale: with edge at 25.0 bar 24 is, with 25.4 bars 24 and
      // 25 are. At 100 none is.
      p.setBrush(edge - i < 1.5 && _v < 100 ? pale : lit);
    } else {
      p.setBrush(unlit);
    }
    p.drawRoundedRect(QRectF(6.0 * i, mid - amp, 3.0, 2 * amp), 1.5, 1.5);
  }
}

}  // namespace detail

detail::Chip* _chip(const QString& text) { return new detail::Chip(text); }

}  // namespace vorlix::update_dialog
