// The option card: layout, chip, pointer handling and painting.
#include "kit/option_card.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit::detail {

namespace {

QLabel* tag_chip(const QString& tag, const std::array<int, 3>& rgb) {
  auto* chip = new QLabel(tag.toUpper());
  QFont font(QString::fromLatin1(FONT), 7);
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  chip->setFont(font);
  const QString c = QStringLiteral("%1,%2,%3").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
  chip->setStyleSheet(QStringLiteral("color: rgb(%1); background: rgba(%1,0.14); border: 1px solid rgba(%1,0.55); "
                                     "padding: 1px 6px;")
                          .arg(c));
  return chip;
}

}  // namespace

void paint_pick_mark(QPainter& p, const QPointF& c, bool multi, bool checked, const QColor& accent) {
  const QColor idle_pen(255, 255, 255, 110);
  const QColor shade(0, 0, 0, 90);
  if (!multi) {
    p.setBrush(shade);
    p.setPen(QPen(checked ? accent : idle_pen, 1.4));
    p.drawEllipse(c, 8, 8);
    if (checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(c, 4, 4);
    }
    return;
  }
  p.setBrush(checked ? accent : shade);
  p.setPen(QPen(checked ? accent : idle_pen, 1.4));
  p.drawRect(QRectF(c.x() - 8, c.y() - 8, 16, 16));
  if (checked) {
    p.setPen(QPen(QColor(4, 16, 4), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF tick[] = {{c.x() - 4, c.y()}, {c.x() - 1, c.y() + 3.5}, {c.x() + 4.5, c.y() - 3.5}};
    p.drawPolyline(tick, 3);
  }
}

OptionCard::OptionCard(const QString& key, const QString& label, const QString& desc, bool multi,
                       const QString& accent_name, const QString& tag, QWidget* parent)
    : QWidget(parent), key(key), multi(multi), _acc(accent_name) {
  setAttribute(Qt::WA_Hover);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(54, 13, 16, 13);
  lay->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  QLabel* title = _label(label, 10, QStringLiteral("#f2f4f2"), {.bold = true, .wrap = false, .align = Qt::AlignLeft});
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  head->addWidget(title);
  if (!tag.isEmpty()) {
    QLabel* chip = tag_chip(tag, _acc_rgb(_acc));
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(chip, 0, Qt::AlignVCenter);
  }
  head->addStretch();
  lay->addLayout(head);
  if (!desc.isEmpty()) {
    QLabel* line = _label(desc, 9, QStringLiteral("#9a9e9a"), {.align = Qt::AlignLeft});
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(line);
  }
}

void OptionCard::set_checked(bool value) {
  checked = value;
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
  if (e->button() == Qt::LeftButton && on_click) on_click(this);
  e->accept();
}

void OptionCard::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && on_double) on_double(this);
  e->accept();
}

void OptionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& [r, g, b] = _acc_rgb(_acc);
  const QColor accent(r, g, b);
  const double w = width();
  const double h = height();

  if (checked) {
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0.0, QColor(r, g, b, 34));
    fill.setColorAt(1.0, QColor(r, g, b, 12));
    p.fillRect(QRectF(0, 0, w, h), fill);
  } else {
    p.fillRect(QRectF(0, 0, w, h), QColor(255, 255, 255, _hover ? 14 : 8));
  }
  p.setPen(QPen(checked ? QColor(r, g, b, 120) : QColor(255, 255, 255, _hover ? 60 : 26), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRect(QRectF(0, 0, 3, h));
  }

  paint_pick_mark(p, QPointF(28.0, h / 2), multi, checked, accent);
  p.end();
}

}  // namespace vorlix::popup_kit::detail
