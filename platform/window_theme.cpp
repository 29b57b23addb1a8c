#include "platform/window_theme.h"

#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vorlix::platform::window_theme {

namespace {

// Xlib's error handler is one for the whole process, and its default one ends the process.
// While a request of ours is in flight a handler of ours notes the error instead; the lock
// keeps two such requests from swapping handlers under each other.
std::mutex g_handler_mutex;
bool g_failed = false;

int note_error(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

}  // namespace

bool set_dark_title_bar(std::uint64_t window_id) {
  if (window_id == 0) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(g_handler_mutex);
    g_failed = false;
    auto* previous = XSetErrorHandler(note_error);
    const Atom variant = XInternAtom(d, "_GTK_THEME_VARIANT", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    static const unsigned char dark[] = "dark";
    XChangeProperty(d, static_cast<Window>(window_id), variant, utf8, 8, PropModeReplace, dark, 4);
    XSync(d, False);  // any error arrives now, while our handler is in place
    ok = !g_failed;
    XSetErrorHandler(previous);
  }
  XCloseDisplay(d);
  return ok;
}

}  // namespace vorlix::platform::window_theme
