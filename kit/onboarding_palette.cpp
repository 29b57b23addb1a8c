// Palette lookup, resources, fonts, the cut-corner outline and the glass sheet.
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "app/palette.h"
#include "app/resources.h"
#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

const Palette& accent(const QString& name) {
  for (const Palette& p : ACCENTS)
    if (name == QLatin1String(p.name)) return p;
  return ACCENTS[0];
}

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

QString title_family() {
  const QString& family = vorlix_gui_qt::TITLE_FONT;
  return family.isEmpty() ? QStringLiteral("Segoe UI") : family;
}

QFont kicker_font(int pt) {
  QFont f(title_family());
  f.setPointSize(pt);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
  return f;
}

QPainterPath cut_path(double w, double h, double cut, double x, double y) {
  QPainterPath path;
  path.moveTo(x + cut, y);
  path.lineTo(x + w - cut, y);
  path.lineTo(x + w, y + cut);
  path.lineTo(x + w, y + h - cut);
  path.lineTo(x + w - cut, y + h);
  path.lineTo(x + cut, y + h);
  path.lineTo(x, y + h - cut);
  path.lineTo(x, y + cut);
  path.closeSubpath();
  return path;
}

void paint_sheet(QWidget* widget, const Rgb& rgb, std::optional<double> hairline_y, double cut, int alpha) {
  const auto [r, g, b] = rgb;
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = widget->width() - 1;
  const int h = widget->height() - 1;
  const QPainterPath path = cut_path(w, h, cut);

  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0.0, QColor(24, 26, 24, alpha));
  fill.setColorAt(1.0, QColor(9, 10, 9, alpha));
  p.fillPath(path, fill);

  p.save();
  p.setClipPath(path);
  // The glow spreads from the top-left corner.
  QRadialGradient glow(0.0, 0.0, 0.75 * w);
  glow.setColorAt(0.0, QColor(r, g, b, 30));
  glow.setColorAt(1.0, QColor(r, g, b, 0));
  p.fillRect(QRectF(0, 0, w, h), QBrush(glow));
  if (hairline_y) {
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawLine(QPointF(24, *hairline_y + 0.5), QPointF(w - 24, *hairline_y + 0.5));
  }
  p.restore();

  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);

  // The neon line starts right of the top-left chamfer and fades out at 70 % of the width.
  QLinearGradient neon(cut, 0, 0.7 * w, 0);
  neon.setColorAt(0.0, QColor(r, g, b, 230));
  neon.setColorAt(1.0, QColor(r, g, b, 0));
  p.setPen(QPen(QBrush(neon), 2));
  p.drawLine(QPointF(cut + 1, 1), QPointF(0.7 * w, 1));
  p.end();
}

}  // namespace vorlix::onboarding_ui
