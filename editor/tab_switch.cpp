// The two-segment page switch.
#include "editor/tab_switch.h"
#include "app/palette.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorlix::trim_editor {

TabSwitch::TabSwitch(QStringList labels, QList<int> widths, QWidget* parent)
    : QWidget(parent), _labels(std::move(labels)), _widths(std::move(widths)), _anim(new QVariantAnimation(this)) {
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  setFixedSize(std::accumulate(_widths.begin(), _widths.end(), 0) + 8, 40);
  _anim->setDuration(220);
  _anim->setEasingCurve(QEasingCurve::OutCubic);
  connect(_anim, &QVariantAnimation::valueChanged, this, &TabSwitch::_on_anim);
}

void TabSwitch::set_index(int i, bool animate) {
  if (i == _idx && _anim->state() != QAbstractAnimation::Running) {
    _pos = i;
    update();
    return;
  }
  _idx = i;
  if (animate && isVisible()) {
    _anim->stop();
    _anim->setStartValue(_pos);
    _anim->setEndValue(static_cast<double>(i));
    _anim->start();
  } else {
    _anim->stop();
    _pos = i;
    update();
  }
}

void TabSwitch::_on_anim(const QVariant& v) {
  _pos = v.toDouble();
  update();
}

QRectF TabSwitch::_rect_of(int i) const {
  double left = 4;
  for (int k = 0; k < i && k < _widths.size(); ++k) left += _widths[k];
  const double w = i >= 0 && i < _widths.size() ? _widths[i] : 0;
  return QRectF(left, 4, w, height() - 8);
}

int TabSwitch::_at(QPoint pos) const {
  for (int i = 0; i < _widths.size(); ++i)
    if (_rect_of(i).contains(QPointF(pos))) return i;
  return -1;
}

QRectF TabSwitch::thumb_rect() const {
  const QRectF a = _rect_of(0);
  if (_widths.size() < 2) return a;
  const QRectF b = _rect_of(1);
  return QRectF(a.left() + (b.left() - a.left()) * _pos, 4, a.width() + (b.width() - a.width()) * _pos, height() - 8);
}

void TabSwitch::mousePressEvent(QMouseEvent* event) {
  const int i = _at(event->position().toPoint());
  if (i < 0 || event->button() != Qt::LeftButton) return;
  if (i != _idx) set_index(i);
  emit changed(i);
}

void TabSwitch::mouseMoveEvent(QMouseEvent* event) {
  const int i = _at(event->position().toPoint());
  if (i != _hover) {
    _hover = i;
    update();
  }
}

void TabSwitch::leaveEvent(QEvent*) {
  _hover = -1;
  update();
}

void TabSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Track.
  const QRectF track(0.5, 0.5, width() - 1, height() - 1);
  QLinearGradient track_fill(0, 0, 0, height());
  track_fill.setColorAt(0, QColor(10, 12, 10));
  track_fill.setColorAt(1, QColor(20, 23, 20));
  p.setPen(QPen(QColor(255, 255, 255, 26), 1));
  p.setBrush(track_fill);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // Thumb: a glow around it, then its body.
  const QRectF thumb = thumb_rect();
  const double radius = thumb.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(57, 255, 20, 40));
  p.drawRoundedRect(thumb.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
  QLinearGradient body(0, thumb.top(), 0, thumb.bottom());
  body.setColorAt(0, QColor(57, 255, 20, 70));
  body.setColorAt(1, QColor(57, 255, 20, 28));
  p.setPen(QPen(QColor(57, 255, 20, 190), 1.2));
  p.setBrush(body);
  p.drawRoundedRect(thumb, radius, radius);
  // Labels: green where the thumb is nearer than half a segment, light when hovered.
  QFont font("Segoe UI", 9, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
  p.setFont(font);
  for (int i = 0; i < _labels.size(); ++i) {
    const double near = std::max(0.0, 1.0 - std::fabs(_pos - i));
    p.setPen(QColor(near > 0.5 ? vorlix_gui_qt::ACCENT_GREEN : i == _hover ? "#e8e8e8" : "#7d817d"));
    p.drawText(_rect_of(i), Qt::AlignCenter, _labels[i]);
  }
  p.end();
}

}  // namespace vorlix::trim_editor
