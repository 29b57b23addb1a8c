// The option card: its two layouts, the tag chips, pointer handling and painting.
#include "kit/option_card.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "kit/onboarding_ui.h"
#include "kit/plain_text.h"
#include "kit/popup_kit.h"

namespace vorlix::popup_kit::detail {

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
    // The offsets keep the tick inside the 16 px box: for c at (28, 30) it runs (24, 30), (27,
    // 33.5), (32.5, 26.5).
    const QPointF tick[] = {{c.x() - 4, c.y()}, {c.x() - 1, c.y() + 3.5}, {c.x() + 4.5, c.y() - 3.5}};
    p.drawPolyline(tick, 3);
  }
}

}  // namespace vorlix::popup_kit::detail

namespace vorlix::kit {

namespace {

// Every label passes presses on to the card.
QLabel* pass_through(QLabel* l) {
  // Hit testing skips the label, so the card itself is the widget that gets the press.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QLabel* styled_label(const QString& text, const QString& qss) {
  auto* l = new QLabel(text);
  l->setStyleSheet(qss);
  return pass_through(l);
}

// A title or a tag is a name (a device's, a file's, the program's own), never markup; only
// the description is rich text.
QLabel* plain_styled_label(const QString& text, const QString& qss) {
  // The label starts empty and gets its text only once its format is plain, so a name such as
  // "<b>x" is never parsed as markup.
  return set_plain_text(styled_label(QString(), qss), text);
}

// The flat look's chip: the tag in capitals, in the pop-up's title font.
QLabel* flat_chip(const QString& tag, const std::array<int, 3>& rgb) {
  // Capitals come first, so the escapes that set_plain_text puts in keep their own case.
  auto* chip = set_plain_text(new QLabel, tag.toUpper());
  QFont font(QString::fromLatin1(popup_kit::FONT), 7);
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  chip->setFont(font);
  const QString c = QStringLiteral("%1,%2,%3").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
  chip->setStyleSheet(QStringLiteral("color: rgb(%1); background: rgba(%1,0.14); border: 1px solid rgba(%1,0.55); "
                                     "padding: 1px 6px;")
                          .arg(c));
  return pass_through(chip);
}

// The pop-up and the onboarding dialogs each name their accents in a table of their own.
std::array<int, 3> accent_rgb(OptionCard::Look look, const QString& name) {
  return look == OptionCard::Look::flat ? popup_kit::_acc_rgb(name) : onboarding_ui::accent(name).rgb;
}

}  // namespace

// Members are set in the order the class declares them, so look, _image_mode and _rgb are ready
// when a builder reads them. The options are not kept: whatever painting needs later has to be
// copied into a member here.
OptionCard::OptionCard(const QString& key_, const QString& title, Options options, QWidget* parent)
    : QWidget(parent),
      key(key_),
      look(options.look),
      multi(options.multi),
      _image_mode(options.look == Look::rounded && options.image.has_value()),
      _rgb(accent_rgb(options.look, options.accent_name)) {
  setAttribute(Qt::WA_Hover);
  if (look == Look::flat)
    _build_flat(title, options);
  else
    _build_rounded(title, options);
}

void OptionCard::_build_flat(const QString& title, const Options& o) {
  auto* lay = new QVBoxLayout(this);
  // The pick mark is painted, not laid out, so the left margin has to clear it: centre 28 plus
  // radius 8 ends at 36, 18 px before the text at 54.
  lay->setContentsMargins(54, 13, 16, 13);
  lay->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(pass_through(set_plain_text(
      popup_kit::_label(QString(), 10, QStringLiteral("#f2f4f2"), {.bold = true, .wrap = false, .align = Qt::AlignLeft}),
      title)));
  if (!o.tag.isEmpty()) head->addWidget(flat_chip(o.tag, _rgb), 0, Qt::AlignVCenter);
  head->addStretch();
  lay->addLayout(head);
  if (!o.desc.isEmpty())
    lay->addWidget(pass_through(popup_kit::_label(o.desc, 9, QStringLiteral("#9a9e9a"), {.align = Qt::AlignLeft})));
}

void OptionCard::_build_rounded(const QString& title, const Options& o) {
  auto* lay = new QVBoxLayout(this);
  // Image mode wins over compact.
  int title_px = 13;
  if (_image_mode) {
    // The ring sits in the corner at (24, 24) and ends at y = 32, so the top margin of 46 leaves
    // 14 px above the picture. Compact changes only the title size here.
    lay->setContentsMargins(18, 46, 18, 16);
    title_px = o.compact ? 12 : 13;
  } else if (o.compact) {
    // The ring, centred at x = 26, ends at 34: 14 px before the text here, 18 px in the normal
    // layout.
    lay->setContentsMargins(48, 10, 14, 10);
    title_px = 12;
  } else {
    lay->setContentsMargins(52, 13, 16, 13);
  }
  lay->setSpacing(3);

  if (_image_mode) {
    auto* pic = new QLabel;
    // _image_mode is true only when the option holds a value, so there is a pixmap to read; a null
    // pixmap counts as a value and still gets this layout.
    pic->setPixmap(*o.image);
    pic->setAlignment(Qt::AlignCenter);
    lay->addWidget(pass_through(pic));
    lay->addSpacing(8);
  }

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(plain_styled_label(title, QStringLiteral("color: %1; font-size: %2px; font-weight: 700;")
                                         .arg(QLatin1String(onboarding_ui::TEXT_PRIMARY))
                                         .arg(title_px)));
  if (!o.tag.isEmpty()) {
    const auto [r, g, b] = _rgb;
    auto* chip = plain_styled_label(o.tag, QStringLiteral("color: rgb(%1,%2,%3); font-size: 9px; font-weight: 800; "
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

  if (!o.desc.isEmpty()) {
    auto* d = styled_label(o.desc,
                           QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(onboarding_ui::TEXT_SECONDARY)));
    d->setWordWrap(true);
    // Forced rather than detected, so even a description without tags is parsed; outside text in
    // it has to come through markup_escaped.
    d->setTextFormat(Qt::RichText);
    lay->addWidget(d);
  }
}

// Since no signal goes out, the owner's clicked handler can call this on every card of a group
// without setting off another round.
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

// Other buttons emit nothing. look is read after the signal returns, so a directly connected slot
// must not delete the card on the spot.
void OptionCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked(key);
  if (look == Look::flat) e->accept();
}

void OptionCard::mouseDoubleClickEvent(QMouseEvent* e) {
  if (look == Look::rounded) {
    // The base class calls mousePressEvent, which lands in the override above, so a left
    // double-click emits clicked twice.
    QWidget::mouseDoubleClickEvent(e);  // one more press
    return;
  }
  // The first press has already emitted clicked, so the owner gets clicked and then
  // double_clicked.
  if (e->button() == Qt::LeftButton) emit double_clicked(key);
  e->accept();
}

// Worked out at each paint, so the mark stays centred when the card is resized: a flat card 60 px
// high gives (28, 30). The x values are tied to the left margins in the builders.
QPointF OptionCard::_ring_centre() const {
  if (look == Look::flat) return QPointF(28.0, height() / 2.0);
  return _image_mode ? QPointF(24, 24) : QPointF(26, height() / 2.0);
}

void OptionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (look == Look::flat)
    _paint_flat(p);
  else
    _paint_rounded(p);
  p.end();
}

void OptionCard::_paint_flat(QPainter& p) {
  const auto [r, g, b] = _rgb;
  const QColor accent(r, g, b);
  const double w = width();
  const double h = height();

  if (_checked) {
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0.0, QColor(r, g, b, 34));
    fill.setColorAt(1.0, QColor(r, g, b, 12));
    p.fillRect(QRectF(0, 0, w, h), fill);
  } else {
    p.fillRect(QRectF(0, 0, w, h), QColor(255, 255, 255, _hover ? 14 : 8));
  }
  p.setPen(QPen(_checked ? QColor(r, g, b, 120) : QColor(255, 255, 255, _hover ? 60 : 26), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1 px stroke on whole pixels: at width 200 the sides cover 0 to 1
  // and 199 to 200.
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  if (_checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRect(QRectF(0, 0, 3, h));
  }

  popup_kit::detail::paint_pick_mark(p, _ring_centre(), multi, _checked, accent);
}

void OptionCard::_paint_rounded(QPainter& p) {
  const auto [r, g, b] = _rgb;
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
  // Hollow, so the card's fill shows through. multi is not read in this look: the mark is a ring
  // either way.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_checked ? QColor(r, g, b, 255) : QColor(255, 255, 255, 90), 1.6));
  p.drawEllipse(c, 8, 8);
  if (_checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(r, g, b));
    p.drawEllipse(c, 4, 4);
  }
}

}  // namespace vorlix::kit
