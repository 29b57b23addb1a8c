// The painted controls of the overlay settings: the pill segment picker and the accent
// swatches. Both are driven by the mouse alone and never take the focus.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

namespace vorlix::overlay_ui::detail {

// A choice between a few options side by side in one rounded track; the current one is a
// green pill.
class Segment : public QWidget {
  Q_OBJECT

 public:
  using Option = std::pair<QString, QString>;  // value, label
  Segment(std::vector<Option> options, QString value, QWidget* parent = nullptr);

  const std::vector<Option> options;
  QString value;  // need not be one of the options' values
  int _hover = -1;

  // Shows `v` as current; emits nothing.
  void set_value(const QString& v);
  // The option at `x` (widget pixels): each option owns an equal share of the width, a
  // boundary belongs to the option on its right, positions outside map to the nearest end.
  int _idx_at(double x) const;

 signals:
  // The value the user has just chosen (by a left press on an option that was not current).
  void changed(const QString& value);

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

// One disc per accent preset and a custom colour disc after them; the current choice carries a
// white ring. A press only reports the choice: the owner moves the ring with set_value.
class Swatches : public QWidget {
  Q_OBJECT

 public:
  static constexpr int SIZE = 22;
  static constexpr int GAP = 9;

  explicit Swatches(QString value, QWidget* parent = nullptr);

  QString value;  // a preset key, or anything else (a custom colour)
  int _hover = -1;

  void set_value(const QString& v);
  // The swatch whose box holds `x` (both edges inside), or -1; the height is not tested.
  int _idx_at(const QPointF& pt) const;
  // The box of swatch `i`.
  static QRectF box(int i);

  // Asks the user for a colour (initial colour, parent, title); an invalid colour means
  // cancelled. Tests replace it; by default Qt's colour dialog runs modally.
  static inline std::function<QColor(const QColor&, QWidget*, const QString&)> pick_color;

 signals:
  // A preset key, or a custom colour as "#rrggbb" in lower case.
  void chosen(const QString& value);

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace vorlix::overlay_ui::detail
