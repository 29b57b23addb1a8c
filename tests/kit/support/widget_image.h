// A widget's picture as the tests probe it: painted with its children onto a transparent
// image, read back unpremultiplied.
#pragma once

#include <QImage>
#include <QWidget>

namespace vorlix::test {

inline QImage widget_image(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace vorlix::test
