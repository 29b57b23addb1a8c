#include "main_window/settings/settings_backdrop.h"

#include <stdexcept>

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

#include "kit/glass_paint.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr qreal kBlurRadius = 22.0;
constexpr int kDarkenAlpha = 110;

QImage blank(const QPixmap& like, const QColor& fill) {
  QImage img(like.size(), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) throw std::runtime_error("no memory for the backdrop picture");
  img.setDevicePixelRatio(like.devicePixelRatio());
  img.fill(fill);
  return img;
}

}  // namespace

QImage settings_backdrop(const QPixmap& grab, const QRect& card) {
  if (grab.isNull()) throw std::runtime_error("the Settings page could not be grabbed");
  const qreal dpr = grab.devicePixelRatio();
  const double w = grab.width() / dpr;
  const double h = grab.height() / dpr;

  QGraphicsScene scene;
  auto* item = scene.addPixmap(grab);
  auto* blur = new QGraphicsBlurEffect;
  blur->setBlurRadius(kBlurRadius);
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  item->setGraphicsEffect(blur);

  QImage composed = blank(grab, QColor(10, 10, 10));
  {
    QPainter p(&composed);
    p.drawPixmap(0, 0, grab);
    scene.render(&p, QRectF(0, 0, w, h), QRectF(0, 0, w, h));
    p.fillRect(QRectF(0, 0, w, h), QColor(0, 0, 0, kDarkenAlpha));
    // The device card stays sharp inside its own cut outline.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipPath(card_path(card.width() - 1, card.height() - 1, CARD_CUT, false, card.x() + 0.5, card.y() + 0.5));
    p.drawPixmap(QPointF(card.topLeft()), grab, QRectF(card.x() * dpr, card.y() * dpr, card.width() * dpr, card.height() * dpr));
  }
  // Shaped to the page's outline: the top-left corner square, the other three cut.
  QImage shaped = blank(grab, Qt::transparent);
  {
    QPainter p(&shaped);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipPath(card_path(w - 1, h - 1, CARD_CUT, true));
    p.drawImage(0, 0, composed);
  }
  return shaped;
}

}  // namespace vorlix::vorlix_gui_qt
