// A profile button that, when its profile becomes active, runs one lap of a fading green
// light around its rounded outline over the look its owner's style sheet gives it.
#pragma once

#include <QPushButton>

class QTimer;

namespace vorlix::vorlix_gui_qt {

class AnimatedProfileButton : public QPushButton {
  Q_OBJECT
 public:
  explicit AnimatedProfileButton(const QString& text, QWidget* parent = nullptr);

  // Starts a lap from the outline's start point; ignored while a lap runs. The light is
  // first painted at the first tick.
  void start_border_animation();
  // One 16-ms step of the light; the lap ends when the light has gone once round.
  void _update_border();
  // Stops the light and repaints, so it is gone at once; harmless when nothing runs.
  void stop_border_animation();

  double border_offset = 0.0;  // where the light stands, as a fraction of the outline
  bool is_animating = false;
  QTimer* border_timer = nullptr;  // exists only while a lap runs

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlix::vorlix_gui_qt
