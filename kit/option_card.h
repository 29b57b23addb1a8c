// One selectable row of the selection pop-up: a flat card with a ring (pick one) or a tick
// box (pick any), a bold title, an optional tag chip and an optional description. The card
// never changes its own picked state: it reports presses to its owner, who calls set_checked.
#pragma once

#include <functional>

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace vorlix::popup_kit::detail {

// The pick indicator centred on `c`: a ring of radius 8 with a dot of radius 4 when picked
// (pick one), or a 16 px box, filled and ticked in dark ink when picked (pick any); black
// at alpha 90 inside, outlined 1.4 px in the accent when picked, else in white at alpha 110.
// Leaves its pen and brush set.
void paint_pick_mark(QPainter& p, const QPointF& c, bool multi, bool checked, const QColor& accent);

class OptionCard : public QWidget {
  Q_OBJECT

 public:
  OptionCard(const QString& key, const QString& label, const QString& desc, bool multi, const QString& accent_name,
             const QString& tag = QString(), QWidget* parent = nullptr);

  const QString key;  // held for the owner; the card never reads it
  const bool multi;   // tick box instead of ring
  const QString _acc;
  bool checked = false;
  bool _hover = false;
  // Set by the owner; each is called with the card (left button only).
  std::function<void(OptionCard*)> on_click;
  std::function<void(OptionCard*)> on_double;

  // Stores the flag and repaints (also when it is unchanged); calls neither callback.
  void set_checked(bool value);

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::popup_kit::detail
