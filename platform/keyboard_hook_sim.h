// A simulated keyboard for tests: key events are injected by name instead of coming from
// the display server, on a listening thread of their own like real ones, and the events
// that a suppressing hotkey would have held back are recorded.
//
// Call install() before anything uses the keyboard hook. The keyboard is a standard one of
// the UK layout ("#" a key of its own beside Enter) or the US layout ("#" is Shift+3).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard_hook_backend.h"

namespace vorlix::platform::keyboard_hook::simulated {

// Makes the simulated keyboard the source of key events (before the hook's first use); a
// later call only switches the layout.
void install(Layout layout = Layout::uk);

// Switches the layout as the user's desktop would: the hook is told on its listening
// thread and reads the names again. Returns once the hook has them.
void set_layout(Layout layout);

// Presses / releases the key of that name and returns once the hook has handled the event
// (suppressing callbacks have run; others may still be queued, see wait_idle). A name
// that stands for several keys takes the first ("3": the main-row 3, "enter": the main
// Enter, "shift": the left Shift); a character typed with Shift presses the left Shift
// before its key and releases it after. Returns whether the event would have been held
// back from other programs; false when no listener runs (the event is lost, as with a
// dead hook). Throws KeyNameError for an unknown name.
bool key_down(std::string_view name);
bool key_up(std::string_view name);

// Presses the keys of a combination in order and releases them in reverse order; returns
// whether the last key-down would have been held back.
bool tap(std::string_view combination);

struct Event {
  std::string name;
  bool down = false;
  bool suppressed = false;
};
// Every event the hook handled since the last clear, with whether it would have been held back.
std::vector<Event> events();
void clear_events();

// Ends the listening thread as a crash would; registrations stay, the listener is dead
// until the next registration starts a new one.
void kill_listener();

// Waits until every queued callback has run.
void wait_idle();

}  // namespace vorlix::platform::keyboard_hook::simulated
