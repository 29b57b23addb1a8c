// The close cross of sheets: it tracks the pointer itself and only emits `clicked`.
#include <QPainter>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit::detail {

// Paints a round close button by hand from two states: _hover, which the enter and leave handlers
// set before asking for a repaint, and Qt's isDown(), which takes precedence when the colours are
// chosen.
CloseX::CloseX(QWidget* parent) : QPushButton(parent) {
  setFixedSize(30, 30);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
}

void CloseX::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void CloseX::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

void CloseX::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool down = isDown();
  if (down || _hover) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, down ? 55 : 28));
    // While pressed the disc shrinks from 28 to 26 pixels across, still centred in the 30 pixel
    // square.
    p.drawEllipse(down ? QRectF(2, 2, 26, 26) : QRectF(1, 1, 28, 28));
  }
  QPen pen(QColor(QLatin1String(down ? "#9a9e9a" : _hover ? "#ffffff" : "#b4b8b4")));
  pen.setWidthF(1.8);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(10.5, 10.5), QPointF(19.5, 19.5));
  p.drawLine(QPointF(19.5, 10.5), QPointF(10.5, 19.5));
  p.end();
}

}  // namespace vorlix::popup_kit::detail
