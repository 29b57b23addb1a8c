// The widgets of the Settings page's preference rows: the page's glass background, the row
// that lights up under the pointer and toggles its switch when clicked anywhere, and the
// mirror that greys a row's texts whenever its switch is disabled.
#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QCheckBox;

namespace vorlix::vorlix_gui_qt {

// The Settings page: its whole rectangle painted as one glass card.
class SettingsBG : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsBG(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One preference row; the caller lays the texts and the check box into it.
class SettingRow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingRow(QCheckBox* cb, QWidget* parent = nullptr);

  QPointer<QCheckBox> _cb;
  bool _hover = false;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // A left press toggles an enabled switch once; anything else does nothing.
  void mousePressEvent(QMouseEvent* event) override;
  // The faint fill shows only while the pointer is over an enabled row.
  void paintEvent(QPaintEvent* event) override;
};

// Keeps the labels' enabled state equal to the check box's; a child of the check box.
class RowEnableSync : public QObject {
  Q_OBJECT
 public:
  RowEnableSync(QCheckBox* cb, std::vector<QWidget*> labels);

  void _apply(bool enabled);
  // Follows EnabledChange and passes every event on.
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::vector<QPointer<QWidget>> _labels;
};

}  // namespace vorlix::vorlix_gui_qt
