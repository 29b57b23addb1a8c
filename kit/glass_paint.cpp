#include "kit/glass_paint.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QRadialGradient>
#include <QWidget>

namespace vorlix::vorlix_gui_qt {

namespace {

QColor rgba(const Rgba& c) { return QColor(c[0], c[1], c[2], c[3]); }

struct Frost {
  const QPixmap* pixmap = nullptr;
  QPoint origin;
};

// The blurred backdrop of the widget's top-level window and where the widget sits in it;
// nothing when the window offers none, when the widget is the window, or on any error.
std::optional<Frost> find_frost(QWidget* widget) {
  try {
    QWidget* top = widget ? widget->window() : nullptr;
    if (!top || top == widget) return std::nullopt;
    auto* backdrop = dynamic_cast<GlassBackdrop*>(top);
    if (!backdrop) return std::nullopt;
    backdrop->_ensure_background_cache();
    const QPixmap* pixmap = backdrop->glass_pixmap();
    if (!pixmap || pixmap->isNull()) return std::nullopt;
    return Frost{pixmap, widget->mapTo(top, QPoint(0, 0))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The part of `path` where p . d <= limit, for a half-plane given by its normal d. Clipping
// a polygon against one half-plane keeps it a valid fill polygon, convex or not.
QPainterPath clip_to_half_plane(const QPainterPath& path, QPointF d, double limit) {
  auto inside = [&](QPointF p) { return p.x() * d.x() + p.y() * d.y() <= limit; };
  auto cross = [&](QPointF a, QPointF b) {
    const double fa = a.x() * d.x() + a.y() * d.y() - limit;
    const double fb = b.x() * d.x() + b.y() * d.y() - limit;
    return a + (b - a) * (fa / (fa - fb));
  };
  QPainterPath out;
  out.setFillRule(path.fillRule());
  for (const QPolygonF& poly : path.toSubpathPolygons()) {
    QPolygonF kept;
    for (int i = 0; i < poly.size(); ++i) {
      const QPointF a = poly[i];
      const QPointF b = poly[(i + 1) % poly.size()];
      if (inside(a)) kept << a;
      if (inside(a) != inside(b)) kept << cross(a, b);
    }
    if (kept.size() >= 3) out.addPolygon(kept);
  }
  return out;
}

}  // namespace

QPainterPath card_path(double w, double h, double cut, bool square_tl, double x, double y) {
  const double tl = square_tl ? 0.0 : cut;
  const double tr = cut;
  QPainterPath path;
  path.moveTo(x + tl, y);
  path.lineTo(x + w - tr, y);
  if (tr != 0.0) path.lineTo(x + w, y + tr);
  path.lineTo(x + w, y + h - cut);
  path.lineTo(x + w - cut, y + h);
  path.lineTo(x + cut, y + h);
  path.lineTo(x, y + h - cut);
  if (tl != 0.0) path.lineTo(x, y + tl);
  path.closeSubpath();
  return path;
}

void paint_glass(QPainter& painter, QWidget* widget, const QPainterPath& path, const Rgba& top, const Rgba& bottom) {
  const int w = widget ? widget->width() : 0;
  const int h = widget ? widget->height() : 0;
  const std::optional<Frost> frost = find_frost(widget);

  // Each layer fills the outline itself, which clips it to the outline as an intersected
  // clip path would, at a fraction of the cost of a path clip; a clip the caller set stays.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (frost) {
    QBrush backdrop(*frost->pixmap);
    backdrop.setTransform(QTransform::fromTranslate(-frost->origin.x(), -frost->origin.y()));
    painter.fillPath(path, backdrop);
  } else {
    painter.fillPath(path, QColor(14, 14, 15));
  }

  QLinearGradient pane(0, 0, 0, h);
  pane.setColorAt(0.0, rgba(top));
  pane.setColorAt(1.0, rgba(bottom));
  painter.fillPath(path, pane);

  // The sheen fades out half way along its gradient: only the outline's part on the near
  // side of that line (plus a pixel) is filled, since a diagonal gradient is costly per pixel.
  const QPointF along(0.5 * w, 0.7 * h);
  const double reach = QPointF::dotProduct(along, along);
  if (reach > 0.0) {
    QLinearGradient sheen(0, 0, along.x(), along.y());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 7));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    const double length = std::sqrt(reach);
    painter.fillPath(clip_to_half_plane(path, along, 0.5 * reach + length), sheen);
  }
  painter.restore();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient edge(0, 0, 0, h);
  edge.setColorAt(0.0, QColor(255, 255, 255, 40));
  edge.setColorAt(0.2, QColor(255, 255, 255, 17));
  edge.setColorAt(1.0, QColor(255, 255, 255, 13));
  painter.setPen(QPen(QBrush(edge), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

void paint_glass_container(QPainter& painter, QWidget* widget) {
  const int w = widget->width() - 1;
  const int h = widget->height() - 1;
  const QPainterPath path = card_path(w, h, CARD_CUT, true);
  paint_glass(painter, widget, path, {17, 18, 17, 190}, {7, 8, 7, 210});

  QLinearGradient accent(0, 0, 0.6 * w, 0);
  accent.setColorAt(0.0, QColor(57, 255, 20, 200));
  accent.setColorAt(0.35, QColor(57, 255, 20, 70));
  accent.setColorAt(1.0, QColor(57, 255, 20, 0));
  painter.setPen(QPen(QBrush(accent), 2.0));
  painter.drawLine(QPointF(1, 1), QPointF(static_cast<int>(0.6 * w), 1));

  // The glow is squeezed to 46 px by scaling with 46 / gr; a container too narrow for a
  // glow of at least one pixel gets none.
  const double gr = 0.55 * w;
  if (gr < 1.0) return;
  painter.save();
  painter.setClipPath(path, Qt::IntersectClip);
  painter.scale(1.0, 46.0 / gr);
  QRadialGradient glow(QPointF(0, 0), gr);
  glow.setColorAt(0.0, QColor(57, 255, 20, 22));
  glow.setColorAt(1.0, QColor(57, 255, 20, 0));
  painter.fillRect(QRectF(1, 2, static_cast<int>(gr), static_cast<int>(gr)), glow);
  painter.restore();
}

void paint_toggle(QPainter& p, double w, double h, double t, bool hovered, bool enabled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!enabled) {
    p.setOpacity(0.35);
    hovered = false;
  }
  const QRectF track(0.5, 0.5, w - 1, h - 1);
  const double r = track.height() / 2.0;

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(hovered ? "#4a4c4a" : "#363836"));
  p.drawRoundedRect(track, r, r);

  if (t > 0.0) {
    const int alpha = static_cast<int>(255 * t);
    QLinearGradient on(0, 0, 0, h);
    if (hovered) {
      on.setColorAt(0.0, QColor(96, 240, 66, alpha));
      on.setColorAt(1.0, QColor(34, 196, 10, alpha));
    } else {
      on.setColorAt(0.0, QColor(118, 255, 88, alpha));
      on.setColorAt(1.0, QColor(44, 222, 14, alpha));
    }
    p.setBrush(on);
    p.drawRoundedRect(track, r, r);
  }

  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(34 - 10 * t)), 1.0));
  p.drawRoundedRect(track, r, r);

  const double hover_grow = hovered ? 1.0 : 0.0;
  const double thumb_size = std::min(h - 6 + 2 * hover_grow, h - 2);
  const double travel = w - h;
  const double thumb_x = 3 + travel * t - hover_grow;
  const double thumb_y = (h - thumb_size) / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 55));
  p.drawEllipse(QRectF(thumb_x, thumb_y + 1, thumb_size, thumb_size));
  p.setBrush(QColor("#151715"));
  p.drawEllipse(QRectF(thumb_x, thumb_y, thumb_size, thumb_size));
  p.restore();
}

}  // namespace vorlix::vorlix_gui_qt
