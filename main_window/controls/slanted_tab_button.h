// A tab of the main window's tab bar: a parallelogram leaning right, with a flat fill, a
// one-pixel outline, a centred bold label and, on the active tab, a green underline.
// Neighbouring tabs overlap; each tab cuts the visible tabs to its right out of its own
// shape, so the right-hand tab always lies on top.
#pragma once

#include <QPushButton>

namespace vorlix::vorlix_gui_qt {

class SlantedTabButton : public QPushButton {
  Q_OBJECT
 public:
  explicit SlantedTabButton(const QString& text, QWidget* parent = nullptr);

  // Marks the tab as the current one or not and repaints it; emits nothing.
  void set_active(bool active);

  bool is_active = false;
  bool is_hovered = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

}  // namespace vorlix::vorlix_gui_qt
