// The option card: reports its key on a left press; its owner checks it.
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>

#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

namespace {
// Every label passes presses on to the card.
QLabel* card_label(const QString& text, const QString& qss) {
  auto* l = new QLabel(text);
  l->setStyleSheet(qss);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}
}  // namespace

OptionCard::OptionCard(const QString& key_, const QString& title, const QString& desc, const QString& tag,
                       const QString& accent_name, bool compact, std::optional<QPixmap> image, QWidget* parent)
    : QWidget(parent), key(key_), _rgb(accent(accent_name).rgb), _image_mode(image.has_value()) {
  setAttribute(Qt::WA_Hover);
  auto* lay = new QVBoxLayout(this);
  // Image mode wins over compact.
  int title_px = 13;
  if (_image_mode) {
    lay->setContentsMargins(18, 46, 18, 16);
    title_px = compact ? 12 : 13;
  } else if (compact) {
    lay->setContentsMargins(48, 10, 14, 10);
    title_px = 12;
  } else {
    lay->setContentsMargins(52, 13, 16, 13);
  }
  lay->setSpacing(3);

  if (_image_mode) {
    auto* pic = new QLabel;
    pic->setPixmap(*image);
    pic->setAlignment(Qt::AlignCenter);
    pic->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(pic);
    lay->addSpacing(8);
  }

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(card_label(title, QStringLiteral("color: %1; font-size: %2px; font-weight: 700;")
                                       .arg(QLatin1String(TEXT_PRIMARY))
                                       .arg(title_px)));
  if (!tag.isEmpty()) {
    const auto [r, g, b] = _rgb;
    auto* chip = card_label(tag, QStringLiteral("color: rgb(%1,%2,%3); font-size: 9px; font-weight: 800; "
                                                "letter-spacing: 1px; background: rgba(%1,%2,%3,26); "
                                                "border: 1px solid rgba(%1,%2,%3,90); border-radius: 3px; "
                                                "padding: 1px 6px;")
                                     .arg(r)
                                     .arg(g)
                                     .arg(b));
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  lay->addLayout(row);

  if (!desc.isEmpty()) {
    auto* d = card_label(desc, QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(TEXT_SECONDARY)));
    d->setWordWrap(true);
    d->setTextFormat(Qt::RichText);
    lay->addWidget(d);
  }
}

void OptionCard::setChecked(bool v) {
  _checked = v;
  update();
}

void OptionCard::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void OptionCard::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

void OptionCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked(key);
}

QPointF OptionCard::_ring_centre() const { return _image_mode ? QPointF(24, 24) : QPointF(26, height() / 2.0); }

void OptionCard::paintEvent(QPaintEvent*) {
  const auto [r, g, b] = _rgb;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
  // Hovering lights only an unchecked card.
  QColor fill(255, 255, 255, 8);
  QPen pen(QColor(255, 255, 255, 28), 1);
  if (_checked) {
    fill = QColor(r, g, b, 22);
    pen = QPen(QColor(r, g, b, 200), 1.2);
  } else if (_hover) {
    fill = QColor(255, 255, 255, 14);
    pen = QPen(QColor(255, 255, 255, 52), 1);
  }
  p.fillPath(outline, fill);
  p.strokePath(outline, pen);

  const QPointF c = _ring_centre();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_checked ? QColor(r, g, b, 255) : QColor(255, 255, 255, 90), 1.6));
  p.drawEllipse(c, 8, 8);
  if (_checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(r, g, b));
    p.drawEllipse(c, 4, 4);
  }
  p.end();
}

}  // namespace vorlix::onboarding_ui
