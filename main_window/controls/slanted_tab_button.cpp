#include "main_window/controls/slanted_tab_button.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "app/palette.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr double kSlant = 8.0;

// The parallelogram of a w x h tab whose left edge stands at `left`.
QPainterPath parallelogram(double left, double w, double h) {
  QPainterPath path;
  path.addPolygon(QPolygonF({QPointF(left + kSlant, 0), QPointF(left + w, 0), QPointF(left + w - kSlant, h),
                             QPointF(left, h), QPointF(left + kSlant, 0)}));
  path.closeSubpath();
  return path;
}

// The tab's own parallelogram less those of the visible tabs under the same parent that
// stand to its right, in the tab's coordinates; worked out at every paint, since the cut
// follows the neighbours' positions, sizes and visibility.
QPainterPath visible_shape(const SlantedTabButton& tab) {
  QPainterPath shape = parallelogram(0, tab.width(), tab.height());
  QWidget* owner = tab.parentWidget();
  if (!owner) return shape;
  for (SlantedTabButton* other : owner->findChildren<SlantedTabButton*>()) {
    if (other == &tab || !other->isVisible() || other->x() <= tab.x()) continue;
    shape = shape.subtracted(parallelogram(other->x() - tab.x(), other->width(), other->height()));
  }
  return shape;
}

}  // namespace

SlantedTabButton::SlantedTabButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFixedSize(96, 30);
  setContentsMargins(0, 0, 0, 0);
  setCursor(Qt::ArrowCursor);
  setStyleSheet("background: transparent; border: none; color: transparent;");
}

void SlantedTabButton::set_active(bool active) {
  is_active = active;
  update();
}

void SlantedTabButton::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = visible_shape(*this);
  p.setClipPath(shape);

  QColor fill(255, 255, 255, 12);
  QColor label(TEXT_SECONDARY);
  if (is_active) {
    fill = QColor(57, 255, 20, 28);
    label = QColor(ACCENT_GREEN);
  } else if (is_hovered) {
    fill = QColor(255, 255, 255, 26);
    label = QColor(TEXT_PRIMARY);
  }
  p.fillPath(shape, fill);
  if (is_active) {
    p.setPen(QPen(QColor(ACCENT_GREEN), 2));
    p.drawLine(QPointF(0, h - 1), QPointF(w - kSlant, h - 1));
  }
  p.strokePath(shape, QPen(QColor(BORDER), 1));

  QFont font = this->font();
  font.setPointSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(label);
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text());
  p.end();
}

void SlantedTabButton::enterEvent(QEnterEvent* event) {
  is_hovered = true;
  update();
  QPushButton::enterEvent(event);
}

void SlantedTabButton::leaveEvent(QEvent* event) {
  is_hovered = false;
  update();
  QPushButton::leaveEvent(event);
}

}  // namespace vorlix::vorlix_gui_qt
