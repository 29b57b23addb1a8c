// What a window manager sends when the user asks to close a window (Alt+F4, the title bar's
// cross): the WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol. The test display runs
// no window manager, so the tests send it themselves.
#pragma once

namespace vorlix::testing {

// Sends the close request to the X window `window` on $DISPLAY; false when the display
// cannot be opened.
bool send_x11_close_request(unsigned long window);

}  // namespace vorlix::testing
