// Rendering a view or one drawing routine into an image and probing its pixels.
#pragma once

#include <cstdlib>
#include <functional>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "overlay/overlay_ui.h"

namespace vorlix::testing {

// The whole widget as it paints itself, on a transparent image of its size.
inline QImage render_view(overlay_ui::OverlayView& v) {
  QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  v.render(&img);
  return img;
}

// One routine drawn in content units at scale 1 on an opaque `ground` of w x h.
inline QImage draw_on(int w, int h, const std::function<void(QPainter&)>& draw, QColor ground = QColor(0, 0, 0)) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(ground);
  QPainter p(&img);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  draw(p);
  p.end();
  return img;
}

// `c` at alpha `a` laid over the opaque `under`.
inline QColor over(const QColor& under, const QColor& c, int a) {
  auto ch = [a](int u, int x) { return u + (x - u) * a / 255.0; };
  return QColor::fromRgbF(ch(under.red(), c.red()) / 255, ch(under.green(), c.green()) / 255,
                          ch(under.blue(), c.blue()) / 255);
}

inline bool near(const QColor& a, const QColor& b, int tol = 3) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol && std::abs(a.alpha() - b.alpha()) <= tol;
}

// Greenish: the accent green (57, 255, 20) or a blend of it, never grey or white.
inline bool greenish(const QColor& c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }

// Whether any pixel of the rectangle passes `test`.
inline bool any_pixel(const QImage& img, QRect r, const std::function<bool(const QColor&)>& test) {
  r = r.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (test(img.pixelColor(x, y))) return true;
  return false;
}

// The smallest and largest x of the pixels in the rectangle that pass `test`; (-1, -1) when none.
inline std::pair<int, int> x_extent(const QImage& img, QRect r, const std::function<bool(const QColor&)>& test) {
  int lo = -1, hi = -1;
  r = r.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (test(img.pixelColor(x, y))) {
        if (lo < 0 || x < lo) lo = x;
        if (x > hi) hi = x;
      }
  return {lo, hi};
}

}  // namespace vorlix::testing
