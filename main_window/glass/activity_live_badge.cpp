/*
 * Paints a small cut-corner tag whose colours follow a cached boolean, and refreshes that boolean
 * by polling a callable. The slow timer asks the callable and, on a change, starts or stops the
 * fast timer, which moves the breathing phase and repaints. A SeenWatch reports through
 * _seen_changed, which halts both timers while the badge is unseen. Painting reads just the cached
 * state and phase, so the callable never runs inside a paint.
 */
#include "main_window/glass/activity_live_badge.h"

#include <cmath>
#include <utility>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "app/palette.h"
#include "common/pyformat.h"
#include "kit/seen_watch.h"

namespace vorlix::vorlix_gui_qt {

ActivityLiveBadge::ActivityLiveBadge(std::function<bool()> is_running, QWidget* parent)
    : QWidget(parent), _is_running(std::move(is_running)) {
  // With false as the fallback, a missing or throwing callable starts the badge as idle.
  _state = read_state(false);
  setFixedSize(50, 23);
  _timer.setInterval(250);
  connect(&_timer, &QTimer::timeout, this, &ActivityLiveBadge::_poll);
  _timer.start();
  _anim.setInterval(40);
  connect(&_anim, &QTimer::timeout, this, &ActivityLiveBadge::_tick);
  if (_state) _anim.start();
  _seen = new SeenWatch(this, [this](bool seen) { _seen_changed(seen); });
}

void ActivityLiveBadge::_seen_changed(bool seen) {
  if (!seen) {
    _timer.stop();
    _anim.stop();
    return;
  }
  _timer.start();
  // Polling at once shows a change that happened while hidden without a 250 ms wait. _poll returns
  // early on an unchanged state, so a badge that was live and still is needs the start below.
  _poll();
  if (_state && !_anim.isActive()) _anim.start(40);
}

bool ActivityLiveBadge::read_state(bool fallback) const {
  if (!_is_running) return fallback;
  try {
    return _is_running();
  } catch (...) {
    return fallback;
  }
}

void ActivityLiveBadge::_poll() {
  const bool live = read_state(_state);
  if (live == _state) return;
  _state = live;
  if (live && _seen->seen())
    _anim.start(40);
  else
    _anim.stop();
  update();
}

void ActivityLiveBadge::_tick() {
  // One breath takes 40 ticks of 40 ms, 1.6 s; the wrap keeps the phase below 1.
  _phase = common::floormod(_phase + 0.025, 1.0);
  update();
}

int ActivityLiveBadge::_light_alpha(double phase) {
  // The sine is scaled to 0..1, so alpha stays within 150..255: phase 0 gives 202, 0.25 gives 255
  // and 0.75 gives 150.
  const double k = 0.5 + 0.5 * std::sin(2 * M_PI * phase);
  return static_cast<int>(150 + 105 * k);
}

void ActivityLiveBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const bool live = _state;

  QPainterPath box;
  box.moveTo(5, 0.5);
  box.lineTo(45, 0.5);
  box.lineTo(45, 13);
  box.lineTo(40, 18);
  box.lineTo(0.5, 18);
  box.lineTo(0.5, 5);
  box.closeSubpath();
  p.setPen(QPen(live ? QColor(57, 255, 20, 150) : QColor(255, 255, 255, 45), 1));
  p.setBrush(live ? QColor(57, 255, 20, 28) : QColor(255, 255, 255, 10));
  p.drawPath(box);

  p.setPen(Qt::NoPen);
  p.setBrush(live ? QColor(57, 255, 20, _light_alpha(_phase)) : QColor(110, 110, 110));
  p.drawRect(QRectF(8, 7, 4, 4));

  QFont font("Segoe UI", 7, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  p.setFont(font);
  p.setPen(live ? QColor(ACCENT_GREEN) : QColor(140, 140, 140));
  p.drawText(QRectF(13, -1, 32, 19), Qt::AlignCenter, live ? QStringLiteral("LIVE") : QStringLiteral("IDLE"));
}

}  // namespace vorlix::vorlix_gui_qt
