// The info row of step lists, and the badges of its tick and arrow markers.
#include <QPainter>
#include <QPolygonF>

#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

namespace detail {

Badge::Badge(const Rgb& rgb, int size, QWidget* parent) : QWidget(parent), _rgb(rgb) { setFixedSize(size, size); }

void Badge::paint_ring(QPainter& p) const {
  const auto [r, g, b] = _rgb;
  const double w = width();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(r, g, b, 38));
  p.setPen(QPen(QColor(r, g, b, 160), 1.2));
  p.drawEllipse(QRectF(1, 1, w - 2, w - 2));
}

void TickBadge::paintEvent(QPaintEvent*) {
  const auto [r, g, b] = _rgb;
  const double w = width();
  QPainter p(this);
  paint_ring(p);
  QPen tick(QColor(r, g, b), w * 0.115, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(tick);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(0.28 * w, 0.52 * w), QPointF(0.44 * w, 0.67 * w), QPointF(0.73 * w, 0.35 * w)}));
  p.end();
}

}  // namespace detail

InfoRow::InfoRow(const QString& marker, const QString& title, const QString& body, const QString& accent_name,
                 QWidget* parent)
    : QFrame(parent) {
  const Rgb rgb = accent(accent_name).rgb;
  const auto [r, g, b] = rgb;
  setStyleSheet(QStringLiteral("QFrame { background: rgba(255,255,255,8); border: 1px solid rgba(255,255,255,18); "
                               "border-radius: 8px; }\n"
                               "QLabel { background: transparent; border: none; }"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(12, 10, 14, 10);
  lay->setSpacing(12);

  QWidget* mark = nullptr;
  if (marker == QStringLiteral("\u2713")) {
    mark = new detail::TickBadge(rgb);
  } else if (marker == QStringLiteral("\u2192")) {
    mark = new ArrowBadge(rgb);
  } else {
    auto* disc = new QLabel(marker);
    disc->setFixedSize(26, 26);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3); font-size: 12px; font-weight: 800; "
                                       "background: rgba(%1,%2,%3,22); border: 1px solid rgba(%1,%2,%3,70); "
                                       "border-radius: 13px;")
                            .arg(r)
                            .arg(g)
                            .arg(b));
    mark = disc;
  }
  // At the top beside the title, however far the body wraps.
  lay->addWidget(mark, 0, Qt::AlignTop);

  auto* col = new QVBoxLayout;
  col->setSpacing(1);
  auto* title_lbl = new QLabel(title);
  title_lbl->setStyleSheet(QStringLiteral("color: #ecefec; font-size: 12px; font-weight: 700;"));
  col->addWidget(title_lbl);
  if (!body.isEmpty()) {
    auto* body_lbl = new QLabel(body);
    body_lbl->setWordWrap(true);
    body_lbl->setTextFormat(Qt::RichText);
    body_lbl->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(TEXT_SECONDARY)));
    col->addWidget(body_lbl);
  }
  lay->addLayout(col, 1);
}

InfoRow::InfoRow(int marker, const QString& title, const QString& body, const QString& accent_name, QWidget* parent)
    : InfoRow(QString::number(marker), title, body, accent_name, parent) {}

}  // namespace vorlix::onboarding_ui
