// The cut-corner sheet: its outline and its painting.
#include <cmath>
#include <deque>
#include <numbers>

#include <QImage>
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
  const int alpha = static_cast<int>(58.0 + 16.0 * std::sin(2.0 * std::numbers::pi * pulse));
  return alpha - alpha % SHEET_GLOW_STEP;
}
}  // namespace detail

namespace {

// Layer `layer` of a w x h sheet: 0 the body, 1 the glow with centre alpha `a` (clipped to
// the outline), 2 the border and the top accent line.
void draw_sheet_layer(QPainter& p, int w, int h, double cut, const QColor& acc, int layer, int a) {
  const QPainterPath path = sheet_path(w, h, cut);
  const auto accent = [&](int alpha) { return QColor(acc.red(), acc.green(), acc.blue(), alpha); };
  if (layer == 0) {
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0.0, QColor(24, 25, 24, 255));
    body.setColorAt(0.35, QColor(14, 15, 14, 255));
    body.setColorAt(1.0, QColor(8, 9, 8, 255));
    p.fillPath(path, body);
  } else if (layer == 1) {
    p.save();
    p.setClipPath(path);
    QRadialGradient glow(w / 2.0, 0.0, 0.62 * w);
    glow.setColorAt(0.0, accent(a));
    glow.setColorAt(0.55, accent(a / 5));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, w, h), QBrush(glow));
    p.restore();
  } else {
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QLinearGradient line(cut, 0, w - cut, 0);
    line.setColorAt(0.0, accent(0));
    line.setColorAt(0.5, accent(240));
    line.setColorAt(1.0, accent(0));
    p.setPen(QPen(QBrush(line), 2));
    p.drawLine(QPointF(cut + 1, 1), QPointF(w - cut - 1, 1));
  }
}

// The sheet's layers for one size and accent. An open sheet repaints 25 times a second, and
// its large antialiased fills cost a millisecond each paint; the layers are drawn once and
// laid on, the glow with the breath's strength as opacity (its stops scale with it).
struct SheetLayers {
  QSize size;
  qreal dpr;
  QRgb accent;
  double cut;
  QImage body, glow, border;
};

const SheetLayers& sheet_layers(int w, int h, qreal dpr, const QColor& acc, double cut) {
  // A handful of sheets are open at a time; the oldest layers give way (GUI thread only).
  static auto* kept = new std::deque<SheetLayers>;
  for (const SheetLayers& l : *kept)
    if (l.size == QSize(w, h) && l.dpr == dpr && l.accent == acc.rgba() && l.cut == cut) return l;
  const auto layer = [&](int which, int a) {
    QImage img((QSizeF(w, h) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter q(&img);
    q.setRenderHint(QPainter::Antialiasing);
    q.scale(dpr, dpr);
    draw_sheet_layer(q, w, h, cut, acc, which, a);
    q.end();
    img.setDevicePixelRatio(dpr);
    return img;
  };
  if (kept->size() >= 8) kept->pop_front();
  kept->push_back(SheetLayers{QSize(w, h), dpr, acc.rgba(), cut, layer(0, 0), layer(1, 255), layer(2, 0)});
  return kept->back();
}

}  // namespace

void detail::paint_sheet_afresh(QPainter& p, int w, int h, const QString& accent_name, double pulse, double cut) {
  const auto& rgb = _acc(accent_name).rgb;
  const QColor acc(rgb[0], rgb[1], rgb[2]);
  for (int layer = 0; layer < 3; ++layer) draw_sheet_layer(p, w, h, cut, acc, layer, sheet_glow_alpha(pulse));
}

void paint_sheet(QWidget* widget, const QString& accent_name, double pulse, double cut) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = widget->width();
  const int h = widget->height();
  const auto& rgb = _acc(accent_name).rgb;
  const SheetLayers& l = sheet_layers(w, h, p.device()->devicePixelRatioF(), QColor(rgb[0], rgb[1], rgb[2]), cut);
  const QRectF all(0, 0, w, h);
  p.drawImage(all, l.body);
  p.setOpacity(detail::sheet_glow_alpha(pulse) / 255.0);
  p.drawImage(all, l.glow);
  p.setOpacity(1.0);
  p.drawImage(all, l.border);
  p.end();
}

}  // namespace vorlix::popup_kit
