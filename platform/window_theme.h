// The dark title bar. On X11 the window manager draws the title bar; window managers that
// follow the desktop theme's dark variant read the window's _GTK_THEME_VARIANT property.
// There is no X11 counterpart for caption and border colours of their own, so only the
// dark variant is asked for. Elsewhere (no X display) nothing happens.
#pragma once

#include <cstdint>

namespace vorlix::platform::window_theme {

// Sets _GTK_THEME_VARIANT = "dark" (UTF8_STRING) on the X11 window `window_id` of the display
// named by DISPLAY, over a connection of its own. False, without a message, when there is no
// display or the server refused (an unknown window, for instance); never ends the process.
bool set_dark_title_bar(std::uint64_t window_id);

}  // namespace vorlix::platform::window_theme
