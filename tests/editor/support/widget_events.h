// Pointer events sent straight to a widget (as the window system would deliver them), and
// pixel probes of what it paints.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace vorlix::test {

inline void send_mouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                       Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(type, QPointF(pos), QPointF(w.mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
inline void press(QWidget& w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  send_mouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void move_to(QWidget& w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton) {
  send_mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}
inline void release(QWidget& w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  send_mouse(w, QEvent::MouseButtonRelease, pos, button);
}

// What the widget paints, as 32-bit premultiplied ARGB.
inline QImage painted(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// Whether some pixel of `area` has exactly the colour `c` (opaque).
inline bool has_pixel(const QImage& img, QRect area, QColor c) {
  area &= img.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixel(x, y) == c.rgb()) return true;
  return false;
}

}  // namespace vorlix::test
