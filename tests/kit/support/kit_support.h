// What the kit's widget tests share: rendering a widget to an image and reading pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QWidget>

#include "kit/popup_kit.h"

namespace vorlix::testing {

// A translucent widget whose whole picture is the sheet, in `accent` at `pulse`.
class SheetView : public QWidget {
 public:
  SheetView(QString accent, double pulse, QSize size = QSize(300, 200))
      : accent_(std::move(accent)), pulse_(pulse) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override { popup_kit::paint_sheet(this, accent_, pulse_); }

 private:
  QString accent_;
  double pulse_;
};

// The widget painted into a transparent image of its own size (device-pixel ratio 1).
inline QImage render(QWidget* w, const QColor& background = Qt::transparent) {
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

inline QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// How many connections a signal of `o` has (QObject::receivers is protected; a pointer to
// it taken through a subclass is not).
struct SignalPeek : QObject {
  static int receivers_of(const QObject* o, const char* signal) { return (o->*(&SignalPeek::receivers))(signal); }
};

}  // namespace vorlix::testing
