/*
 * Paints two QFrame subclasses by hand: one passes its painter and itself to the shared glass
 * routine, the other draws a rounded pill.
 */
#include "main_window/glass/glass_frames.h"

#include <QPainter>

#include "kit/glass_paint.h"

namespace vorlix::vorlix_gui_qt {

CutCornerFrame::CutCornerFrame(QWidget* parent) : QFrame(parent) {
  setStyleSheet("QFrame { background: transparent; border: none; }");
}

void CutCornerFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint_glass_container(p, this);
  p.end();
}

namespace detail {

void PillFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1.2));
  p.setBrush(QColor(0, 0, 0, 70));
  // Half the inset height makes the ends full semicircles: a frame 31 high gives 30 / 2 = 15.
  const double radius = r.height() / 2.0;
  p.drawRoundedRect(r, radius, radius);
  p.end();
}

}  // namespace detail

}  // namespace vorlix::vorlix_gui_qt
