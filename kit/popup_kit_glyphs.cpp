// Status glyphs in dark ink, and the list-row marker in the accent colour.
#include <algorithm>

#include <QPainter>
#include <QPolygonF>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

// Draws status signs as strokes, in two separate ways. draw_glyph works on a caller's painter in
// fixed dark ink, with shapes laid out for a radius of 25 and scaled to the one asked for; it
// leaves its pen and brush set on that painter. Marker paints its own 20 pixel square with fixed
// coordinates in the accent colour. An unrecognised icon name ends in the last branch of each: a
// question mark in draw_glyph, a plain dot in Marker.
void draw_glyph(QPainter& p, const QString& icon, double cx, double cy, double radius) {
  const double s = radius / 25.0;
  const QColor ink(6, 12, 6);
  // The floor of 2 keeps small glyphs legible: radius 12 gives s = 0.48 and a width of about 2.02,
  // just above it.
  p.setPen(QPen(ink, std::max(2.0, 4.2 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const auto at = [&](double dx, double dy) { return QPointF(cx + dx * s, cy + dy * s); };
  // Leaves the painter without a pen, so a branch must draw its strokes before its dot.
  const auto dot = [&](double dx, double dy) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(at(dx, dy), 2.7 * s, 2.7 * s);
  };
  if (icon == QLatin1String("tick")) {
    const QPointF pts[] = {at(-10, 1), at(-3, 8), at(11, -8)};
    p.drawPolyline(pts, 3);
  } else if (icon == QLatin1String("x")) {
    p.drawLine(at(-8, -8), at(8, 8));
    p.drawLine(at(8, -8), at(-8, 8));
  } else if (icon == QLatin1String("!")) {
    p.drawLine(at(0, -11), at(0, 3));
    dot(0, 10);
  } else if (icon == QLatin1String("i")) {
    p.drawLine(at(0, -1), at(0, 11));
    dot(0, -9);
  } else {
    QPainterPath q;
    q.moveTo(at(-7, -6));
    q.cubicTo(at(-7, -15), at(8, -15), at(8, -6));
    q.cubicTo(at(8, -1), at(0, -1), at(0, 4));
    p.drawPath(q);
    dot(0, 10.5);
  }
}

namespace detail {

Marker::Marker(const QString& accent_name, const QString& icon, QWidget* parent)
    : QWidget(parent), _acc(accent_name), _icon(icon) {
  setFixedSize(20, 20);
}

void Marker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Qualified because the member _acc hides the namespace function of the same name.
  const auto& rgb = popup_kit::_acc(_acc).rgb;
  const auto colour = [&](int a) { return QColor(rgb[0], rgb[1], rgb[2], a); };
  p.setPen(QPen(colour(150), 1));
  p.setBrush(colour(30));
  p.drawRect(QRectF(1.5, 1.5, 17, 17));
  p.setPen(QPen(colour(255), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const auto dot = [&](QPointF c, double r) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(255));
    p.drawEllipse(c, r, r);
  };
  if (_icon == QLatin1String("tick")) {
    const QPointF pts[] = {{6, 10.5}, {9, 13.5}, {14.5, 7}};
    p.drawPolyline(pts, 3);
  } else if (_icon == QLatin1String("x")) {
    p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
  } else if (_icon == QLatin1String("!")) {
    p.drawLine(QPointF(10, 5.5), QPointF(10, 11));
    dot(QPointF(10, 14), 1.2);
  } else {
    dot(QPointF(10, 10), 2.6);
  }
  p.end();
}

}  // namespace detail

}  // namespace vorlix::popup_kit
