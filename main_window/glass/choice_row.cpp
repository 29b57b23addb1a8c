// The choice row's layout, pointer handling and painting, and the choice pop-up.
#include "main_window/glass/choice_row.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/palette.h"
#include "kit/option_card.h"

namespace vorlix::vorlix_gui_qt {

namespace detail {

namespace {
QLabel* passive_label(const QString& text, const QString& style) {
  auto* label = new QLabel(text);
  label->setStyleSheet(style);
  // A press on the text goes to the row itself, so the whole card acts as one click target.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}
}  // namespace

ChoiceRow::ChoiceRow(const QString& key, const QString& label, const QString& desc, bool multi, QWidget* parent,
                     const QString& accent)
    : QWidget(parent), key(key), multi(multi), _rgb(glass_accent(accent.toStdString()).rgb) {
  auto* lay = new QVBoxLayout(this);
  // The wide left margin keeps the text clear of the pick mark, which paintEvent centres at x =
  // 26, and of the accent bar at the left edge.
  lay->setContentsMargins(48, 11, 16, 11);
  lay->setSpacing(2);
  lay->addWidget(passive_label(
      label, QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(QLatin1String(TEXT_PRIMARY))));
  if (!desc.isEmpty()) {
    QLabel* line = passive_label(desc, QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(TEXT_SECONDARY)));
    line->setWordWrap(true);
    lay->addWidget(line);
  }
  setAttribute(Qt::WA_Hover);
}

void ChoiceRow::set_checked(bool value) {
  // The comparison must come before the store, and the signal after it, so that a slot calling
  // isChecked() sees the new value. Setting the same value again emits nothing, which ends a loop
  // between two rows or models that mirror each other.
  const bool changed = value != checked;
  checked = value;
  update();
  if (changed) emit toggled(checked);
}

void ChoiceRow::enterEvent(QEnterEvent* e) {
  _hover = true;
  update();
  QWidget::enterEvent(e);
}

void ChoiceRow::leaveEvent(QEvent* e) {
  _hover = false;
  update();
  QWidget::leaveEvent(e);
}

void ChoiceRow::mousePressEvent(QMouseEvent* e) {
  // The row does not check itself here: the owner's callback decides and calls set_checked. An
  // unset callback is skipped, and the press is accepted for every button, so it does not pass on
  // to the parent.
  if (e->button() == Qt::LeftButton && on_click) on_click(this);
  e->accept();
}

void ChoiceRow::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt delivers the second press of a double click as this event, so on_click has already run
  // once, for the first press, when on_double is called.
  if (e->button() == Qt::LeftButton && on_double) on_double(this);
  e->accept();
}

void ChoiceRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& [r, g, b] = _rgb;
  const QColor accent(r, g, b);
  const double w = width();
  const double h = height();
  // The checked state wins over hover: a checked row looks the same with or without the pointer on
  // it.
  const QColor fill = checked ? QColor(r, g, b, 22) : QColor(255, 255, 255, _hover ? 14 : 8);
  const QColor outline = checked ? QColor(r, g, b, 190) : QColor(255, 255, 255, _hover ? 70 : 32);
  p.setBrush(fill);
  p.setPen(QPen(outline, 1));
  // The half-pixel inset puts the 1-pixel outline on whole pixels: at a width of 400 the sides
  // cover 0 to 1 and 399 to 400.
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    // Drawn after the outline, so the bar covers its left side.
    p.drawRect(QRectF(0, 0, 3, h));
  }
  popup_kit::detail::paint_pick_mark(p, QPointF(26, h / 2), multi, checked, accent);
  p.end();
}

}  // namespace detail

popup_kit::SelectResult show_choice_dialog(QWidget* parent, const QString& title, const QString& subtitle,
                                           const std::vector<popup_kit::SelectOption>& options,
                                           const ChoiceOptions& opts) {
  return popup_kit::show_select(parent, title, subtitle, options,
                                {.multi = opts.multi,
                                 .selected = opts.selected,
                                 .ok_text = opts.ok_text,
                                 .cancel_text = opts.cancel_text,
                                 .width = opts.width});
}

}  // namespace vorlix::vorlix_gui_qt
