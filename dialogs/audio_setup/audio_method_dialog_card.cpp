/*
 * Paints the card and its small parts from a few state flags. The owner calls
 * MethodCard::setSelected, which passes the flag on to the round selector and the diagram,
 * restyles the headline and bullets through _restyle, and schedules a repaint. Text colours are
 * set by style sheets, while shapes are drawn in the paintEvent methods. A left press only emits
 * `clicked`; the card does not select itself.
 */
#include "dialogs/audio_setup/audio_method_dialog_card.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

namespace vorlix::audio_method_dialog::detail {

namespace {

const QString TRANSPARENT_TAIL = QStringLiteral("background: transparent; border: none;");

// `tail` must end with a semicolon, since the transparent part is joined straight on: "#8a8a8a"
// with "font-size: 12px; " gives "color: #8a8a8a; font-size: 12px; background: transparent;
// border: none;".
QString label_style(const QString& color, const QString& tail) {
  return QStringLiteral("color: ") + color + QStringLiteral("; ") + tail + TRANSPARENT_TAIL;
}

QFont badge_font(int points) {
  QFont f(QStringLiteral("Segoe UI"), points, QFont::Bold);
  return f;
}

}  // namespace

// --- Badge ---

Badge::Badge(const QString& text, bool accent, QWidget* parent)
    : QWidget(parent), _text(text), _accent(accent), _tw(QFontMetrics(badge_font(8)).horizontalAdvance(text)) {
  setStyleSheet(TRANSPARENT_TAIL);
  // The text is measured at 8 pt but painted at 7 pt with 0.8 px letter spacing, so the larger
  // face makes room for the spacing. An advance of 60 gives a 78 px badge; the accent form starts
  // its text at 13 and has 65 px left for it.
  setFixedSize(_tw + 18, 16);
}

void Badge::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  // The half-pixel inset keeps the thin outline inside the widget, and a radius of half the height
  // makes the ends round.
  pill.addRoundedRect(0.5, 0.5, w - 1, h - 1, h / 2.0, h / 2.0);
  QFont font = badge_font(7);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  if (_accent) {
    p.fillPath(pill, accent(12));
    p.strokePath(pill, QPen(accent(90), 0.8));
    p.setBrush(accent(200));
    p.setPen(Qt::NoPen);
    // In the 16 px high badge the dot spans y 6 to 10, centred, and ends at x 11, two pixels
    // before the text.
    p.drawEllipse(7, h / 2 - 2, 4, 4);
    p.setFont(font);
    p.setPen(accent(200));
    p.drawText(QRect(13, 0, w - 13, h), Qt::AlignVCenter, _text);
  } else {
    p.fillPath(pill, QColor(255, 255, 255, 8));
    p.strokePath(pill, QPen(QColor(255, 255, 255, 55), 0.8));
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 120));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, _text);
  }
  p.end();
}

// --- Check ---

Check::Check(QWidget* parent) : QWidget(parent) {
  setFixedSize(22, 22);
  setStyleSheet(TRANSPARENT_TAIL);
}

void Check::setChecked(bool v) {
  // `_visible` picks between the tick and the empty ring. The widget itself stays shown, so the
  // title row keeps its layout.
  _visible = v;
  update();
}

void Check::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!_visible) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.4));
    p.drawEllipse(2, 2, 18, 18);
    p.end();
    return;
  }
  // The faint 22 px disc leaves a 2 px halo around the solid one, which fills the same 18 px
  // circle as the empty ring, so the selector does not shift when toggled.
  p.setPen(Qt::NoPen);
  p.setBrush(accent(40));
  p.drawEllipse(0, 0, 22, 22);
  p.setBrush(QColor(QString::fromLatin1(ACCENT)));
  p.drawEllipse(2, 2, 18, 18);
  p.setPen(QPen(QColor(QStringLiteral("#000")), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The two strokes share the point (10, 15), and their round caps close the corner.
  p.drawLine(6, 11, 10, 15);
  p.drawLine(10, 15, 16, 7);
  p.end();
}

// --- Tick ---

Tick::Tick(QWidget* parent) : QWidget(parent) { setFixedSize(14, 16); }

void Tick::setSelected(bool v) {
  _selected = v;
  update();
}

void Tick::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The tick is drawn in both states; only its opacity changes, 255 when selected and 110 when
  // not.
  p.setPen(QPen(accent(_selected ? 255 : 110), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath path(QPointF(2, 8.5));
  path.lineTo(5.6, 12);
  path.lineTo(12, 4);
  p.drawPath(path);
  p.end();
}

// --- Bullet rows ---

std::tuple<QWidget*, Tick*, QLabel*> _bullet(const QString& text) {
  // Adding the tick and label to the layout makes them children of the row. The caller owns the
  // row until a layout of its own gives it a parent.
  auto* row = new QWidget;
  row->setStyleSheet(TRANSPARENT_TAIL);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  auto* tick = new Tick;
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  // Top alignment keeps the tick beside the first line when the text wraps.
  lay->addWidget(tick, 0, Qt::AlignTop);
  lay->addWidget(label, 1);
  return {row, tick, label};
}

void _style_bullet(Tick* tick, QLabel* label, bool selected) {
  tick->setSelected(selected);
  label->setStyleSheet(
      label_style(selected ? QStringLiteral("#d4d4d4") : QString::fromLatin1(TEXT_BODY), QStringLiteral("font-size: 12px; ")));
}

// --- Card ---

MethodCard::MethodCard(const QString& method_id, const QString& title, const QString& tag, bool tag_accent,
                       const QString& headline, const QString& description, const QStringList& bullets,
                       const QString& note, const QString& viz, QWidget* parent)
    : QFrame(parent), method_id(method_id) {
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_Hover, true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A QLabel is a QFrame too, so this rule also reaches the labels inside and keeps them from
  // covering the painted card.
  setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none; }"));

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 14);
  lay->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(8);
  auto* title_label = new QLabel(title);
  title_label->setStyleSheet(
      label_style(QString::fromLatin1(TEXT_PRIMARY), QStringLiteral("font-size: 13px; font-weight: bold; ")));
  top->addWidget(title_label, 0, Qt::AlignVCenter);
  top->addWidget(new Badge(tag, tag_accent), 0, Qt::AlignVCenter);
  top->addStretch();
  _check = new Check;
  top->addWidget(_check, 0, Qt::AlignVCenter);
  lay->addLayout(top);

  lay->addSpacing(14);
  _headline = new QLabel(headline);
  lay->addWidget(_headline);
  lay->addSpacing(5);

  auto* desc = new QLabel(description);
  desc->setWordWrap(true);
  // Fixed whether or not the text wraps, so the diagrams of cards side by side start at the same
  // height.
  desc->setFixedHeight(34);
  desc->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  desc->setStyleSheet(label_style(QString::fromLatin1(TEXT_MUTED), QStringLiteral("font-size: 12px; ")));
  lay->addWidget(desc);

  lay->addSpacing(10);
  _viz = new WaveViz(viz);
  lay->addWidget(_viz);
  lay->addSpacing(14);

  for (qsizetype i = 0; i < bullets.size(); ++i) {
    auto [row, tick, label] = _bullet(bullets[i]);
    _bullets.emplace_back(tick, label);
    lay->addWidget(row);
    // Gaps go only between rows: three bullets get two gaps of 7 px.
    if (i + 1 < bullets.size()) lay->addSpacing(7);
  }
  // Takes up the spare height, which pushes the divider and footnote to the bottom edge.
  lay->addStretch();

  if (!note.isEmpty()) {
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #1a1a1a; border: none;"));
    lay->addWidget(divider);
    lay->addSpacing(9);
    auto* foot = new QLabel(note);
    foot->setWordWrap(true);
    foot->setStyleSheet(QStringLiteral("color: #5c5c5c; font-size: 11px; ") + TRANSPARENT_TAIL);
    lay->addWidget(foot);
  }
  // The headline and bullets have no style before this. setSelected(false) on a new card returns
  // early, so it could not supply one.
  _restyle();
}

void MethodCard::_restyle() {
  const bool sel = _selected;
  _headline->setStyleSheet(label_style(sel ? QString::fromLatin1(ACCENT) : QStringLiteral("#d8d8d8"),
                                       QStringLiteral("font-size: 17px; font-weight: bold; ")));
  for (auto& [tick, label] : _bullets) _style_bullet(tick, label, sel);
}

void MethodCard::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  _check->setChecked(selected);
  _viz->setSelected(selected);
  // paintEvent uses `_glow` only for a selected card, where this sets it to 1.0: the border alpha
  // becomes 55 + 130 = 185 and the glow starts at 22.
  _glow = selected ? 1.0 : 0.0;
  _restyle();
  update();
}

void MethodCard::enterEvent(QEnterEvent* e) {
  _hover = true;
  update();
  QFrame::enterEvent(e);
}

void MethodCard::leaveEvent(QEvent* e) {
  _hover = false;
  update();
  QFrame::leaveEvent(e);
}

void MethodCard::paintEvent(QPaintEvent* e) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(1, 1, w - 2, h - 2, 10, 10);
  QPen border;
  // Selection is tested before hover, so a selected card looks the same under the pointer.
  if (_selected) {
    p.fillPath(outline, QColor(QString::fromLatin1(CARD_SEL_BG)));

    p.setPen(QPen(accent(16), 1));
    for (int x = 0; x < w; x += 20)
      for (int y = 0; y < h; y += 20) p.drawPoint(x, y);

    QPainterPath bar;
    bar.addRoundedRect(20, 1, w - 40, 3, 1.5, 1.5);
    // The gradient spans exactly the bar, fading at both ends. On a 320 px wide card the bar runs
    // from 20 to 300 and is at full strength from 104 to 216.
    QLinearGradient bar_fill(20, 0, w - 20, 0);
    bar_fill.setColorAt(0.0, accent(0));
    bar_fill.setColorAt(0.3, accent(200));
    bar_fill.setColorAt(0.7, accent(200));
    bar_fill.setColorAt(1.0, accent(0));
    p.fillPath(bar, bar_fill);

    // Below 70 px the gradient continues with its last colour, which is fully transparent, so
    // filling the whole outline tints only the top.
    QLinearGradient glow(0, 0, 0, 70);
    glow.setColorAt(0.0, accent(static_cast<int>(22 * _glow)));
    glow.setColorAt(1.0, accent(0));
    p.fillPath(outline, glow);

    border = QPen(accent(static_cast<int>(55 + 130 * _glow)), 1.5);
  } else if (_hover) {
    p.fillPath(outline, QColor(QStringLiteral("#111111")));
    border = QPen(accent(70), 1.2);
  } else {
    p.fillPath(outline, QColor(QString::fromLatin1(CARD_BG)));
    border = QPen(QColor(QStringLiteral("#262626")), 1);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(border);
  // The border comes last, so that no fill covers the inner half of its stroke.
  p.drawPath(outline);
  p.end();
  QWidget::paintEvent(e);
}

// Reports on press, not on release, and also when the card is already selected; the owner's
// setSelected then changes nothing.
void MethodCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked(method_id);
  e->accept();
}

void MethodCard::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

void MethodCard::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

}  // namespace vorlix::audio_method_dialog::detail
