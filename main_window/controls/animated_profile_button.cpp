/*
 * Drives the light with a timer and paints it on top of the normal button. The timer slot only
 * advances border_offset and asks for a repaint; paintEvent turns that fraction into a position on
 * the outline. The timer pointer doubles as the guard against a second lap, so a lap must end
 * through drop_timer, which clears it.
 */
#include "main_window/controls/animated_profile_button.h"

#include <cmath>

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTimer>

#include "app/palette.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// A lap's timer goes with its lap. It may be the sender of the tick now running, so it is
// deleted once control is back in the event loop.
void drop_timer(QTimer*& timer) {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}

}  // namespace

AnimatedProfileButton::AnimatedProfileButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void AnimatedProfileButton::start_border_animation() {
  if (border_timer) return;
  border_offset = 0.0;
  is_animating = true;
  border_timer = new QTimer(this);
  connect(border_timer, &QTimer::timeout, this, &AnimatedProfileButton::_update_border);
  border_timer->start(16);
}

void AnimatedProfileButton::_update_border() {
  // A lap takes about 50 ticks of 16 ms, roughly 0.8 s.
  border_offset += 0.02;
  if (border_offset >= 1.0) {
    is_animating = false;
    drop_timer(border_timer);
  }
  update();
}

void AnimatedProfileButton::stop_border_animation() {
  is_animating = false;
  drop_timer(border_timer);
  update();
}

void AnimatedProfileButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!is_animating) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  // The one-pixel inset keeps the two-pixel pen inside the widget.
  outline.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), GLASS_BTN_RADIUS, GLASS_BTN_RADIUS);
  const double length = outline.length();
  const double start = border_offset * length;
  // The light covers 30% of the outline in pieces one unit long: a length of 400 gives 120 pieces.
  const int pieces = static_cast<int>(0.3 * length);
  QPen pen;
  pen.setWidth(2);
  pen.setCapStyle(Qt::RoundCap);
  QColor colour(ACCENT_GREEN);
  for (int i = 0; i < pieces; ++i) {
    // fmod carries the light past the outline's start: from 380 of 400, piece 30 falls at 410,
    // which wraps to 10.
    const QPointF a = outline.pointAtPercent(std::fmod(start + i, length) / length);
    const QPointF b = outline.pointAtPercent(std::fmod(start + i + 1, length) / length);
    colour.setAlphaF(static_cast<float>(1.0 - static_cast<double>(i) / pieces));
    pen.setColor(colour);
    p.setPen(pen);
    p.drawLine(a.toPoint(), b.toPoint());
  }
  p.end();
}

}  // namespace vorlix::vorlix_gui_qt
