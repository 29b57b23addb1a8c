// Runs a call that opens a dialog over a window under a blurred, darkened backdrop of that
// window. The backdrop goes however the call ends, a throw included.
#pragma once

#include <functional>

#include <QWidget>

#include "kit/popup_kit.h"

namespace vorlix::vorlix_gui_qt::detail {

inline void with_backdrop(QWidget* window, const std::function<void()>& call) {
  struct Remove {
    QWidget* overlay;
    ~Remove() { popup_kit::_remove_overlay(overlay); }
  } remove{popup_kit::_create_blur_overlay(window)};
  call();
}

}  // namespace vorlix::vorlix_gui_qt::detail
