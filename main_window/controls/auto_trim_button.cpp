/*
 * Turns the pointer's coming and going into a timed change of glow_opacity. Either event replaces
 * the timer with one bound to the fade-in or fade-out slot, and a step that changes the alpha also
 * rebuilds the drop shadow. Both slots work on the same alpha, so a new fade carries on from where
 * the last one stood.
 */
#include "main_window/controls/auto_trim_button.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QTimer>

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr int kFadeMs = 20;
constexpr int kStep = 15;
constexpr int kFull = 180;

void start_fade(AutoTrimButton& button, void (AutoTrimButton::*step)()) {
  if (button.animation_timer) {
    button.animation_timer->stop();
    button.animation_timer->deleteLater();
  }
  button.animation_timer = new QTimer(&button);
  QObject::connect(button.animation_timer, &QTimer::timeout, &button, step);
  button.animation_timer->start(kFadeMs);
}

}  // namespace

AutoTrimButton::AutoTrimButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void AutoTrimButton::set_enabled_state(bool enabled) { is_enabled_state = enabled; }

void AutoTrimButton::enterEvent(QEnterEvent* event) {
  start_fade(*this, &AutoTrimButton::_fade_in_glow);
  QPushButton::enterEvent(event);
}

void AutoTrimButton::leaveEvent(QEvent* event) {
  start_fade(*this, &AutoTrimButton::_fade_out_glow);
  QPushButton::leaveEvent(event);
}

void AutoTrimButton::_fade_in_glow() {
  // From 0 the glow is full after 12 steps, about 240 ms, and the 13th tick stops the timer. As
  // 180 is a multiple of 15, the steps land exactly on both ends.
  if (glow_opacity < kFull) {
    glow_opacity += kStep;
    _update_text_shadow();
  } else if (animation_timer) {
    animation_timer->stop();
  }
}

void AutoTrimButton::_fade_out_glow() {
  // A pointer that leaves at alpha 90 needs six steps to reach 0.
  if (glow_opacity > 0) {
    glow_opacity -= kStep;
    _update_text_shadow();
  } else if (animation_timer) {
    animation_timer->stop();
  }
}

void AutoTrimButton::_update_text_shadow() {
  auto* effect = new QGraphicsDropShadowEffect(this);
  effect->setBlurRadius(10);
  effect->setOffset(0, 0);
  effect->setColor(QColor(57, 255, 20, glow_opacity));
  text_glow_effect = effect;
  setGraphicsEffect(effect);  // deletes the effect it replaces
}

}  // namespace vorlix::vorlix_gui_qt
