// The one tick box of the program: a small dark square with a green tick and a light label,
// painted by the widget itself over the check box's own behaviour.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QRect>
#include <QString>

namespace vorlix::popup_kit {

class TickBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TickBox(const QString& text = QString(), QWidget* parent = nullptr);

  QFont _font() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

namespace detail {
// Where a tick box of `size` draws its label: right of the square, never of negative width.
QRect tick_label_rect(const QSize& size);
}  // namespace detail

}  // namespace vorlix::popup_kit
