/*
 * Draws the preview strip and animates it from a timer. set_playing() starts or stops the timer,
 * _tick() moves the phase on and asks for a repaint, and paintEvent() turns the phase into bars
 * through bar_layout() and bar_at().
 */
#include "dialogs/effect_settings/preview_waveform.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "dialogs/effect_settings/wobble_settings_qt.h"

namespace vorlix::wobble_settings_qt {

namespace {
constexpr int kBars = 60;
constexpr int kIntervalMs = 40;
constexpr double kStep = 0.08;
}  // namespace

// The 32 px are the 16 px margins at both sides. A strip 452 px wide gives (452 - 32) / 60 = 7 px
// from bar to bar; the lower limit of 2 keeps a drawn bar at least 1 px wide after its gap is
// taken off.
BarLayout bar_layout(int width) {
  const int pitch = static_cast<int>(std::floor((width - 32) / static_cast<double>(kBars)));
  return {pitch, std::max(2, pitch)};
}

// The height follows two sine waves across the strip. With `mid` 32, a sine of 1 gives about 26
// px, and a sine of -1 gives |-0.4| x 26 = 10.4, cut to 10. The alpha stays between 180 and 255.
Bar bar_at(int i, double phase, int mid) {
  const double t = i / static_cast<double>(kBars);
  const double amp = 0.7 * std::sin(4.0 * M_PI * t + phase) + 0.3;
  const int h = std::max(2, static_cast<int>((mid - 6) * std::fabs(amp)));
  const int alpha = static_cast<int>(180.0 + 75.0 * std::fabs(std::sin(M_PI * t + phase)));
  return {h, alpha};
}

WaveformWidget::WaveformWidget(QWidget* parent) : QWidget(parent), _anim_timer(new QTimer(this)) {
  setFixedHeight(64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(_anim_timer, &QTimer::timeout, this, [this] { _tick(); });
}

void WaveformWidget::set_playing(bool playing) {
  _playing = playing;
  if (playing) {
    _anim_timer->start(kIntervalMs);
  } else {
    _anim_timer->stop();
    _phase = 0.0;
    // No tick will come to repaint the strip once the timer has stopped.
    update();
  }
}

void WaveformWidget::_tick() {
  _phase += kStep;
  update();
}

void WaveformWidget::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  const int mid = h / 2;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bg;
  bg.addRoundedRect(0, 0, w, h, 6, 6);
  p.fillPath(bg, QColor(QStringLiteral("#080808")));
  p.setPen(QPen(QColor(BORDER), 1));
  // One pixel less each way keeps the outline inside the widget.
  p.drawRoundedRect(0, 0, w - 1, h - 1, 6, 6);
  if (!_playing) {
    p.setPen(QPen(QColor(QStringLiteral("#333")), 1));
    p.drawLine(16, mid, w - 16, mid);
    p.setPen(QColor(QStringLiteral("#444")));
    p.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("Press Play to preview"));
    p.end();
    return;
  }
  const BarLayout lay = bar_layout(w);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < kBars; ++i) {
    const Bar b = bar_at(i, _phase, mid);
    p.setBrush(QColor(57, 255, 20, b.alpha));
    p.drawRoundedRect(16 + i * lay.spacing, mid - b.half_h, lay.bar_w - 1, 2 * b.half_h, 1, 1);
  }
  p.end();
}

}  // namespace vorlix::wobble_settings_qt
