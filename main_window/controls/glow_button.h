// The glass utility button of the Home tab: faint white glass with light text, a green
// border under the pointer and a dark fill while pressed, all from one fixed style sheet.
#pragma once

#include <QPushButton>

namespace vorlix::vorlix_gui_qt {

class GlowButton : public QPushButton {
  Q_OBJECT
 public:
  explicit GlowButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace vorlix::vorlix_gui_qt
