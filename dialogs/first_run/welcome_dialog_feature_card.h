// One feature card of the welcome screen: an icon tile, a bold title over a wrapped
// description, a faint gradient panel. It starts invisible; `reveal` fades it in after a
// delay while an accent bar grows along its left edge from the middle outwards. The pointer
// over it brightens the panel and turns the outline green.
#pragma once

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include "dialogs/first_run/welcome_dialog.h"

namespace vorlix::welcome_dialog::detail {

class FeatureCard : public QWidget {
 public:
  FeatureCard(const QString& img_file, const QString& title, const QString& body, QWidget* parent = nullptr);

  // Returns at once; the fade and the bar start `delay` ms later, unless the card is gone.
  void reveal(int delay);
  void _tick_bar();

  // Where the icon, scaled to `scaled`, goes in a card `h` px high: centred in the tile,
  // truncated to whole pixels.
  static QPoint _icon_pos(double h, QSize scaled);

  QPixmap _img;
  bool _hover = false;
  double _bar = 0.0;
  QGraphicsOpacityEffect* fx = nullptr;
  QPropertyAnimation* _fade = nullptr;
  ElapsedClock _grow_t;
  QTimer* _grow = nullptr;
  QTimer* _pending = nullptr;  // the reveal's single shot while it waits
  QLabel* _title_lbl = nullptr;
  QLabel* _body_lbl = nullptr;

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _go();
};

}  // namespace vorlix::welcome_dialog::detail
