/*
 * Drives the switch from two timers that paintEvent never touches. set_state stores the target,
 * and _tick moves _x towards it; the pill is drawn from _x alone. The ring is drawn over it from
 * _phase while attention is wanted and _x is below 0.5. set_attention and the seen watch both go
 * through _sync_attn_timer, which alone starts and stops the pulse.
 */
#include "kit/engine_toggle_switch.h"

#include <cmath>
#include <numbers>

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include "kit/popup_kit.h"
#include "kit/glass_paint.h"
#include "kit/seen_watch.h"

namespace vorlix::vorlix_gui_qt {

// Phase 0.25 gives k = 1 and the alphas 30 and 190; phase 0.75 gives k = 0 and 10 and 24. Reduced
// motion holds 26 and 144.
AttentionRingAlphas attention_ring_alphas(double phase, bool reduce_motion) {
  const double k = reduce_motion ? 0.8 : 0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase);
  const double fade = 0.35 + 0.65 * k;
  return {static_cast<int>(30 * fade), static_cast<int>((70 + 120 * k) * fade)};
}

EngineToggleSwitch::EngineToggleSwitch(QWidget* parent)
    : QWidget(parent), _anim(new QTimer(this)), _attn_timer(new QTimer(this)) {
  setFixedSize(56, 26);
  setCursor(Qt::ArrowCursor);
  setMouseTracking(true);
  _anim->setInterval(12);
  connect(_anim, &QTimer::timeout, this, &EngineToggleSwitch::_tick);
  _attn_timer->setInterval(40);
  connect(_attn_timer, &QTimer::timeout, this, &EngineToggleSwitch::_attn_tick);
  _seen = new SeenWatch(this, [this](bool) { _sync_attn_timer(); });
  pause_while_unseen(this, _anim);
}

void EngineToggleSwitch::set_attention(bool on) {
  const bool changed = on != _attention || popup_kit::REDUCE_MOTION != _still;
  _attention = on;
  _still = popup_kit::REDUCE_MOTION;
  _sync_attn_timer();
  if (changed) update();
}

void EngineToggleSwitch::_sync_attn_timer() {
  const bool run = _attention && !popup_kit::REDUCE_MOTION && _seen->seen();
  // Starting a running QTimer would restart its interval, so nothing is done unless the state
  // changes.
  if (run == _attn_timer->isActive()) return;
  if (run)
    _attn_timer->start();
  else
    _attn_timer->stop();
}

void EngineToggleSwitch::_attn_tick() {
  _phase = std::fmod(_phase + 0.03, 1.0);
  if (_x < 0.5) update();
}

void EngineToggleSwitch::set_state(bool on, bool animate) {
  _on = on;
  if (animate) {
    _anim->start();
    return;
  }
  // A slide still running needs no stop here: its next tick finds the knob at the target and ends
  // it.
  _x = on ? 1.0 : 0.0;
  update();
}

void EngineToggleSwitch::_tick() {
  const double target = _on ? 1.0 : 0.0;
  // Each tick covers a quarter of the way left: 0, 0.25, 0.4375 and so on. The snap below ends the
  // slide, after 17 ticks for a full one.
  _x += (target - _x) * 0.25;
  if (std::abs(_x - target) < 0.01) {
    _x = target;
    _anim->stop();
  }
  update();
}

void EngineToggleSwitch::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QWidget::enterEvent(event);
}

void EngineToggleSwitch::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void EngineToggleSwitch::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
}

void EngineToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint_toggle(p, width(), height(), _x, _hovered);
  if (_attention && _x < 0.5) {
    const AttentionRingAlphas a = attention_ring_alphas(_phase, popup_kit::REDUCE_MOTION);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // At 26 px height the ring is 23 px high, so the radius 11.5 makes its ends half circles.
    const QRectF ring(1.5, 1.5, width() - 3, height() - 3);
    p.setPen(QPen(QColor(57, 255, 20, a.outer), 4.0));
    p.drawRoundedRect(ring, 11.5, 11.5);
    p.setPen(QPen(QColor(57, 255, 20, a.inner), 2.0));
    p.drawRoundedRect(ring, 11.5, 11.5);
  }
  p.end();
}

}  // namespace vorlix::vorlix_gui_qt
