// The key legend of the guided tour, and the arrow badge.
#include <QPainter>
#include <QPolygonF>

#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

namespace {
const QString kNavigate = QStringLiteral("to navigate");
const QString kDot = QStringLiteral("\u00b7");
const QString kExit = QStringLiteral("to exit");
const QString kEsc = QStringLiteral("Esc");
const QColor kLabel(QStringLiteral("#e8ece8"));
const QColor kText(QStringLiteral("#a8aca8"));

// Width of the whole line for the metrics `fm`, and the Esc cap's width.
std::pair<int, int> line_width(const QFontMetrics& fm) {
  const int ew = fm.horizontalAdvance(kEsc) + 16;
  return {70 + fm.horizontalAdvance(kNavigate) + 14 + fm.horizontalAdvance(kDot) + 14 + ew + 8 +
              fm.horizontalAdvance(kExit),
          ew};
}
}  // namespace

KeyHint::KeyHint(QWidget* parent) : QWidget(parent), _font(font()) {
  _font.setPixelSize(12);
  _font.setWeight(QFont::DemiBold);
  // Mark the inherited family and style as our own, so that a painter never fills them in
  // from a font the widget inherits later.
  _font.setFamilies(_font.families().isEmpty() ? QStringList{_font.family()} : _font.families());
  _font.setStyle(_font.style());
  setFixedHeight(28);
  setMinimumWidth(250);
}

QRectF KeyHint::_cap(QPainter& p, double x, double w) {
  const QRectF rc(x, 2, w, 24);
  p.setPen(QPen(QColor(255, 255, 255, 70), 1));
  p.setBrush(QColor(255, 255, 255, 18));
  p.drawRoundedRect(rc, 5, 5);
  return rc;
}

void KeyHint::_arrow(QPainter& p, const QRectF& rc, bool left) {
  p.setPen(QPen(kLabel, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF c = rc.center();
  const double d = left ? -1 : 1;
  p.drawLine(QPointF(c.x() - 6 * d, c.y()), QPointF(c.x() + 6 * d, c.y()));
  p.drawPolyline(QPolygonF({QPointF(c.x() + 2 * d, c.y() - 4.5), QPointF(c.x() + 6.5 * d, c.y()),
                            QPointF(c.x() + 2 * d, c.y() + 4.5)}));
}

std::pair<double, double> KeyHint::_extent() const {
  const int total = line_width(QFontMetrics(_font, this)).first;
  return {(width() - total) / 2.0, static_cast<double>(total)};
}

void KeyHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(_font);
  const QFontMetrics fm = p.fontMetrics();
  const auto [total, ew] = line_width(fm);
  auto txt = [&](const QString& t, double x) {
    const int adv = fm.horizontalAdvance(t);
    p.drawText(QRectF(x, 0, adv + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, t);
    return x + adv;
  };
  // Centred; a line wider than the widget is cut off equally at both ends.
  double x = (width() - total) / 2.0;
  _arrow(p, _cap(p, x, 28), true);
  x += 34;
  _arrow(p, _cap(p, x, 28), false);
  x += 36;
  p.setPen(kText);
  x = txt(kNavigate, x) + 14;
  x = txt(kDot, x) + 14;
  const QRectF esc = _cap(p, x, ew);
  p.setPen(kLabel);
  p.drawText(esc, Qt::AlignCenter, kEsc);
  x += ew + 8;
  p.setPen(kText);
  txt(kExit, x);
  p.end();
}

void ArrowBadge::paintEvent(QPaintEvent*) {
  const auto [r, g, b] = _rgb;
  const double w = width();
  QPainter p(this);
  paint_ring(p);
  p.setPen(QPen(QColor(r, g, b), w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double y = w / 2.0;
  p.drawLine(QPointF(w * 0.22, y), QPointF(w * 0.76, y));
  p.drawPolyline(QPolygonF({QPointF(w * 0.55, y - w * 0.19), QPointF(w * 0.77, y), QPointF(w * 0.55, y + w * 0.19)}));
  p.end();
}

}  // namespace vorlix::onboarding_ui
