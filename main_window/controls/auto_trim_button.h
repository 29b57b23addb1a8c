// The Home tab's auto-trim button: a green glow around it fades in while the pointer is
// over it and out when it leaves. Its resting look is the style sheet its owner sets for
// the auto-trim state.
#pragma once

#include <QPushButton>

class QGraphicsDropShadowEffect;
class QTimer;

namespace vorlix::vorlix_gui_qt {

class AutoTrimButton : public QPushButton {
  Q_OBJECT
 public:
  explicit AutoTrimButton(const QString& text, QWidget* parent = nullptr);

  // Records the auto-trim state; the glow and the painting stay as they are (the owner
  // shows the state through the text and style sheet it sets).
  void set_enabled_state(bool enabled);

 protected:
  // Discard the fade now running and start one in their direction, so that at most one
  // runs and a quick pass of the pointer reverses the fade at the current alpha.
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 public:
  // One 20-ms step of a fade; the step that finds the glow at its end stops the timer.
  void _fade_in_glow();
  void _fade_out_glow();
  // Installs a fresh green drop shadow at the current alpha in place of the previous one.
  void _update_text_shadow();

  int glow_opacity = 0;  // 0 to 180, in steps of 15
  QGraphicsDropShadowEffect* text_glow_effect = nullptr;
  QTimer* animation_timer = nullptr;  // the fade now running, or the last one
  bool is_enabled_state = false;
};

}  // namespace vorlix::vorlix_gui_qt
