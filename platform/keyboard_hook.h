// The system-wide keyboard hook: key combinations that fire a callback wherever the user is,
// key-down hooks that see every key press, an is-pressed test, and the health of the
// listener that receives the key events.
//
// Key names are lower-case: letters and the unshifted characters of the punctuation keys
// as the current keyboard layout labels them ("a", "-", "'", "#" on a UK keyboard), the
// characters that no key gives by itself but a key gives with Shift, standing for Shift
// and that key ("#" on a US keyboard is Shift+3; "#+8" fires on Shift, 3 and 8 held;
// either Shift serves), the main-row digits "0".."9",
// "f1".."f24", "enter", "space", "tab", "backspace", "esc", "insert", "delete", "home",
// "end", "page up", "page down", "up", "down", "left", "right", "caps lock", "num lock",
// "scroll lock", "print screen", "pause", "menu", the keypad's "num 0".."num 9", "num add",
// "num subtract", "num multiply", "num divide", "num decimal", "num enter", and the
// modifiers "left shift", "right shift", "left ctrl", "right ctrl", "left alt",
// "right alt", "left windows", "right windows". Names that stand for several keys:
// a digit "3" is the main-row 3 or the keypad 3 ("num 3" only the keypad one), "enter" is
// either Enter key, "shift", "ctrl"/"control", "alt", "windows" either key of the pair,
// "alt gr" the right Alt; "escape" = "esc", "return" = "enter", "minus" = "-", and the
// keypad words "add", "subtract", "multiply", "divide", "decimal" = the keypad keys.
//
// A combination is key names joined by "+" ("num add+3", "f7+num decimal+0"). It fires on
// the key-down that makes the set of held keys exactly equal to it, in any order; holding
// a key (auto-repeat) does not fire it again.
//
// Threads: no callback runs on the hook's own thread, which decides where the keys go, so a
// slow callback never holds a key back. The callbacks of suppressing combinations and the
// key-down hooks run right after their key event, in order, on a firing thread; the others
// run later, in order, from a queue on a further thread. Callbacks should return quickly
// (a slow one delays those after it) and should catch their own errors (an escaping error is
// printed and dropped).
//
// The listener (the hook's thread) starts with the first registration. When it has died,
// the next registration starts a new one; registrations made earlier stay in force. When
// the keyboard layout changes, the names are read again and every registration follows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlix::platform::keyboard_hook {

// An empty combination or a key name the hook does not know.
class KeyNameError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A registration that is not (or no longer) there.
class NotRegisteredError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

using Callback = std::function<void()>;

struct KeyEvent {
  std::string name;    // the key's own name: "num 3" for the keypad 3, "3" for the main-row 3
  bool keypad = false;
  int code = 0;        // the backend's code of the physical key
  bool modifier = false;  // the key carries Shift, Control, Alt or Super
};
using KeyEventCallback = std::function<void(const KeyEvent&)>;

// Identifies one registration (a combination or a key-down hook). remove() takes it away.
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::uint64_t id) : id_(id) {}
  std::uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  bool operator==(const Handle&) const = default;
  // Same as remove_hotkey / unhook for this handle; throws NotRegisteredError when gone.
  void remove() const;

 private:
  std::uint64_t id_ = 0;
};

// Registers a combination; throws KeyNameError for an empty text or an unknown key name.
// `suppress` asks for the key events to be held back from other programs (see
// can_suppress()).
Handle add_hotkey(std::string_view combination, Callback callback, bool suppress = false);

// Removes the most recent registration of that combination (written in any case, with any
// blanks around the names); throws NotRegisteredError when there is none.
void remove_hotkey(std::string_view combination);
void remove_hotkey(const Handle& handle);

// Calls `callback` for every key press (not for auto-repeat); throws nothing.
Handle hook_key_down(KeyEventCallback callback);
// Removes a key-down hook; throws NotRegisteredError when it is not there.
void unhook(const Handle& handle);

// Whether a key of that name is held down now; throws KeyNameError for an unknown name.
bool is_pressed(std::string_view name);

// The key with that native code as this hook's key events name it on the current layout:
// on X11 the keycode, which is also what the widget toolkit reports as a key event's native
// scan code. nullopt for a code no key of the keyboard has. Throws nothing. While no
// listener follows the layout, the names are read afresh for the answer.
std::optional<KeyEvent> key_of_code(int code);

// Whether `event`'s key is one of the keys `name` stands for ("3" matches the keypad 3).
bool event_matches(const KeyEvent& event, std::string_view name);

struct ListenerStatus {
  bool exists = false;        // the hook has been set up in this process
  bool started = false;       // its listening thread has been started
  bool thread_alive = false;  // that thread still runs
};
ListenerStatus listener_status();

// Whether the key events of suppressing combinations can really be held back: on an X11
// display with XTEST. The first key of such a combination is then held back while it is
// down; a key that completes a suppressing combination keeps both from other programs, and
// any other outcome (the first key released alone, a key that completes nothing) gives the
// focused program the keys it missed, typed again in their order. Where it cannot (no X11
// display), suppressing registrations are accepted and work, but other programs still see
// the keys (logged once).
bool can_suppress();

}  // namespace vorlix::platform::keyboard_hook
