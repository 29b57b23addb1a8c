// Inside the keyboard hook: the physical keys of a keyboard, the source of key events
// (X11 or the simulated keyboard of the tests) and the matching of combinations, which
// has no threads of its own so that it can be measured on its own.
#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/threads.h"
#include "platform/keyboard_hook.h"

namespace vorlix::platform::keyboard_hook {

// One physical key: its code (below 256), its own name, the character it gives with
// Shift held ("#" for the 3 of a US keyboard) when that is not just its own letter in
// capitals (empty when none), and whether it carries Shift, Control, Alt or Super in the
// keyboard's current modifier map.
struct PhysicalKey {
  int code = 0;
  std::string name;
  bool keypad = false;
  std::string shifted;
  bool modifier = false;
};

// A key to hold back from other programs: the key that begins a combination registered to
// suppress, with the modifier keys that must be held with it (those named before it, and a
// Shift for a character typed with Shift). `name` is the combination's name of the key.
struct GrabKey {
  int code = 0;
  std::vector<int> with;  // sorted modifier key codes; a name for either key brings both
  std::string name;
  auto operator<=>(const GrabKey&) const = default;
};

// What becomes of a key event, as the hook sees it.
enum class Verdict {
  pass,  // other programs get it
  keep,  // held back: it completes a suppressing combination (or is its repeat or release)
  wait,  // the held keys may still grow into a suppressing combination
};

// A source of key events.
class Backend {
 public:
  virtual ~Backend() = default;
  // The keys of the keyboard with their names on the current layout (read when the hook is
  // set up and again after the backend reported a layout change).
  virtual std::vector<PhysicalKey> keys() = 0;
  virtual bool can_suppress() const = 0;
  // The keys to hold back from now on (every call gives the whole set). Called with the
  // hook's lock held, from any thread: it must only take note and return.
  virtual void set_grabs(std::vector<GrabKey> keys) { (void)keys; }
  // Waits until the listener has handled everything the display server sent it so far and
  // holds the keys last asked for; false after `timeout_s` seconds or without a listener.
  virtual bool settle(double timeout_s) {
    (void)timeout_s;
    return true;
  }
  // Starts a listening thread that calls `deliver(code, down)` for each key event, in the
  // order the keys went down and up; `deliver` says what becomes of it. `layout_changed` is called on that thread when the keyboard
  // layout changed, so that the names are read again.
  virtual std::shared_ptr<common::ThreadHandle> start(std::function<Verdict(int code, bool down)> deliver,
                                                      std::function<void()> layout_changed) = 0;
};

// Replaces the source of key events; only before the hook's first use (else logic_error).
void set_backend(std::unique_ptr<Backend> backend);

// The keyboard layouts of the simulated keyboard.
enum class Layout { uk, us };

// The keys of a standard keyboard of that layout with Linux input codes plus 8 (the X11 key
// codes of the usual keymaps): the simulated keyboard, and (UK) the X11 names of keys its
// keymap leaves unnamed.
const std::vector<PhysicalKey>& layout_keys(Layout layout);
inline const std::vector<PhysicalKey>& standard_keys() { return layout_keys(Layout::uk); }

std::unique_ptr<Backend> make_x11_backend();

namespace detail {

// Sorted key codes of a set of held keys, one byte each.
using KeySet = std::string;

// Waits until every callback has run (the queued ones and those of the firing thread).
void wait_queue_idle();
// Waits until the callbacks of suppressing combinations and the key-down hooks of every key
// event handled so far have run.
void wait_fired();

// Reads the key names from the backend again and matches every registration anew.
void reload_layout();

// Waits until the listener has caught up with the display server and the registrations
// (see Backend::settle).
bool settle_listener(double timeout_s = 5.0);

// Called on the X11 listener's thread when a hold of keys ends, after the listener has caught
// up with the server and before it sets any key back: what the user does in that moment (a
// busy machine can make it a long one) is a test's to act out. Null: nothing is called.
std::atomic<void (*)()>& hold_end_pause();

struct Registration {
  std::uint64_t id = 0;
  std::string text;  // the combination's names, lower-case, trimmed, joined by "+"
  Callback callback;
  bool suppress = false;
  std::vector<KeySet> sets;  // every set of physical keys that fires it
  std::vector<GrabKey> grabs;  // suppressing: the keys that begin it
  std::atomic<bool> active{true};
};

// Names to keys, combination parsing, the registered combinations and the held keys.
// Not thread-safe: the hook guards it with one lock.
class Matcher {
 public:
  explicit Matcher(const std::vector<PhysicalKey>& keys);

  // The keys a name stands for; nullptr when the name is unknown. `name` is matched
  // lower-cased and trimmed. A name no key has as its own but a key gives with Shift ("#"
  // on a US keyboard) stands for that key, with Shift held (needs_shift).
  const std::vector<int>* keys_of(std::string_view name) const;
  bool needs_shift(std::string_view name) const;
  const PhysicalKey* key(int code) const;
  // Whether a key of that name is held (with Shift held too where the name needs it).
  bool name_held(std::string_view name) const;

  // Parses a combination: its canonical text and every set of keys that fires it. Throws
  // KeyNameError for an empty text, an empty part or an unknown name.
  std::vector<KeySet> expand(std::string_view combination, std::string* text) const;

  void add(std::shared_ptr<Registration> reg);
  // Removes by id; the removed registration, or nullptr.
  std::shared_ptr<Registration> remove(std::uint64_t id);
  // The id of the most recent registration with this canonical text, or 0.
  std::uint64_t latest_with_text(const std::string& text) const;
  // The keys that begin a combination of that canonical text: the keys of its first name
  // that is not a modifier, with the modifiers named before it (empty when every name is a
  // modifier or a name is unknown).
  std::vector<GrabKey> grab_keys_of(const std::string& text) const;
  // Every key that begins an active suppressing registration, sorted, each once; and a
  // number that changes whenever that set may have changed.
  std::vector<GrabKey> grab_keys() const;
  std::uint64_t grabs_version() const { return grabs_version_; }
  size_t size() const { return by_id_.size(); }

  // A key went down: false for an auto-repeat (the key was held already); otherwise the
  // registrations whose set now equals the held keys are appended to `fired`.
  bool key_down(int code, std::vector<std::shared_ptr<Registration>>& fired);
  void key_up(int code);
  bool held(int code) const { return code >= 0 && code < 256 && held_[static_cast<size_t>(code)]; }
  // Whether the held keys are part of the keys of a suppressing combination (not all of them).
  bool may_complete() const { return prefixes_.count(held_set_) > 0; }
  void release_all();
  // New key names (a layout change): every registration is matched anew by its text; one
  // whose names the new layout lacks fires no more until they come back.
  void set_keys(const std::vector<PhysicalKey>& keys);

 private:
  void name_keys(const std::vector<PhysicalKey>& keys);

  std::unordered_map<std::string, std::vector<int>> names_;
  std::unordered_map<std::string, std::vector<int>> shifted_;  // names given only with Shift
  std::vector<int> shift_codes_;
  std::unordered_map<int, PhysicalKey> keys_;
  std::unordered_map<KeySet, std::vector<std::shared_ptr<Registration>>> by_set_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Registration>> by_id_;
  std::unordered_map<std::string, std::vector<std::uint64_t>> by_text_;
  void count_grabs(const Registration& reg, int delta);
  void count_prefixes(const Registration& reg, int delta);

  std::array<bool, 256> held_{};
  KeySet held_set_;
  std::map<GrabKey, int> grab_counts_;
  std::unordered_map<KeySet, int> prefixes_;  // every part of a suppressing set
  std::uint64_t grabs_version_ = 0;
};

}  // namespace detail
}  // namespace vorlix::platform::keyboard_hook
