// The cut-corner sheet: its outline and its painting.
#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

QPainterPath sheet_path(double w, double h, double cut) {
  QPainterPath path;
  path.moveTo(cut + 0.5, 0.5);
  path.lineTo(w - 0.5 - cut, 0.5);
  path.lineTo(w - 0.5, 0.5 + cut);
  path.lineTo(w - 0.5, h - 0.5 - cut);
  path.lineTo(w - 0.5 - cut, h - 0.5);
  path.lineTo(cut + 0.5, h - 0.5);
  path.lineTo(0.5, h - 0.5 - cut);
  path.lineTo(0.5, 0.5 + cut);
  path.closeSubpath();
  return path;
}

namespace detail {
int sheet_glow_alpha(double pulse) {
  return static_cast<int>(58.0 + 16.0 * std::sin(2.0 * std::numbers::pi * pulse));
}
}  // namespace detail

void paint_sheet(QWidget* widget, const QString& accent_name, double pulse, double cut) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = widget->width();
  const int h = widget->height();
  const QPainterPath path = sheet_path(w, h, cut);
  const auto& rgb = _acc(accent_name).rgb;
  const auto accent = [&](int a) { return QColor(rgb[0], rgb[1], rgb[2], a); };

  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0.0, QColor(24, 25, 24, 255));
  body.setColorAt(0.35, QColor(14, 15, 14, 255));
  body.setColorAt(1.0, QColor(8, 9, 8, 255));
  p.fillPath(path, body);

  p.save();
  p.setClipPath(path);
  const int a = detail::sheet_glow_alpha(pulse);
  QRadialGradient glow(w / 2.0, 0.0, 0.62 * w);
  glow.setColorAt(0.0, accent(a));
  glow.setColorAt(0.55, accent(a / 5));
  glow.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.fillRect(QRectF(0, 0, w, h), QBrush(glow));
  p.restore();

  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);

  QLinearGradient line(cut, 0, w - cut, 0);
  line.setColorAt(0.0, accent(0));
  line.setColorAt(0.5, accent(240));
  line.setColorAt(1.0, accent(0));
  p.setPen(QPen(QBrush(line), 2));
  p.drawLine(QPointF(cut + 1, 1), QPointF(w - cut - 1, 1));
  p.end();
}

}  // namespace vorlix::popup_kit
