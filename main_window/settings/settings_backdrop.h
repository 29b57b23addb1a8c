// The Settings page's backdrop while a device list is open: a still picture of the page,
// blurred and darkened, with the device card left sharp and the page's outline kept.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>

namespace vorlix::vorlix_gui_qt {

// The backdrop made from `grab` (the page as the window shows it) with `card` (page
// coordinates) sharp. Throws std::runtime_error when the grab is empty or painting fails.
QImage settings_backdrop(const QPixmap& grab, const QRect& card);

}  // namespace vorlix::vorlix_gui_qt
