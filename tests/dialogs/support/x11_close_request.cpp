/*
 * Builds the client message by hand on a short-lived X connection of its own; with an empty event
 * mask the X server delivers it to the client that created the window.
 */
#include "x11_close_request.h"

#include <X11/Xlib.h>

namespace vorlix::testing {

bool send_x11_close_request(unsigned long window) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &ev);
  XFlush(dpy);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace vorlix::testing
