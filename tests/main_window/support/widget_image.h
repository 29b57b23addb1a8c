// A widget rendered on its own into a transparent ARGB32 image of its size, for pixel probes.
#pragma once

#include <QImage>
#include <QWidget>

namespace vorlix::test {

inline QImage widget_image(QWidget& widget) {
  QImage img(widget.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  widget.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace vorlix::test
