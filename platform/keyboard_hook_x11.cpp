// Key events from an X11 session through XInput2 raw key events: every key press and
// release of every keyboard, whichever window has the focus, without privileges.
//
// Raw events can only be observed. To hold keys back, the key that begins a suppressing
// combination is grabbed on the root window (for every state of the lock modifiers), so
// that the server sends it, and every key pressed while it is held, to this hook instead
// of the focused program. A following key that completes a suppressing combination is
// kept, and so is the first key; any other key ends the hold: the keys the focused program
// did not get are typed for it again through XTEST, and the raw events of those typed
// keys are recognised and passed over so that nothing fires twice.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/keyboard_hook_backend.h"

namespace vorlix::platform::keyboard_hook {

namespace {

void say_once(std::atomic<bool>& flag, const std::string& line) {
  if (flag.exchange(true)) return;
  std::string l = line + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

std::atomic<bool> g_no_display_said{false};
std::atomic<bool> g_no_xinput_said{false};
std::atomic<bool> g_lost_said{false};

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The character a keysym types, lower-cased for ASCII letters; empty for other keysyms.
std::string character_of(KeySym sym) {
  char32_t cp = 0;
  if ((sym > 0x20 && sym < 0x7F) || (sym >= 0xA0 && sym <= 0xFF)) cp = static_cast<char32_t>(sym);
  else if ((sym & 0xFF000000) == 0x01000000) cp = static_cast<char32_t>(sym & 0x00FFFFFF);
  if (cp == 0) return std::string();
  if (cp < 0x80) cp = static_cast<char32_t>(std::tolower(static_cast<int>(cp)));
  return utf8(cp);
}

// The hook's name of a key from its keysyms without and with Shift.
std::optional<PhysicalKey> key_from_keysyms(int code, KeySym plain, KeySym shifted) {
  auto key = [&](std::string name, bool keypad = false) { return PhysicalKey{code, std::move(name), keypad, {}, false}; };
  // Keypad keys: the digit may sit on either level (NumLock).
  for (KeySym s : {plain, shifted}) {
    if (s >= XK_KP_0 && s <= XK_KP_9) return key("num " + std::to_string(s - XK_KP_0), true);
    if (s == XK_KP_Decimal || s == XK_KP_Separator) return key("num decimal", true);
  }
  switch (plain) {
    case XK_KP_Add: return key("num add", true);
    case XK_KP_Subtract: return key("num subtract", true);
    case XK_KP_Multiply: return key("num multiply", true);
    case XK_KP_Divide: return key("num divide", true);
    case XK_KP_Enter: return key("num enter", true);
    case XK_Return: return key("enter");
    case XK_space: return key("space");
    case XK_Tab: case XK_ISO_Left_Tab: return key("tab");
    case XK_BackSpace: return key("backspace");
    case XK_Escape: return key("esc");
    case XK_Insert: return key("insert");
    case XK_Delete: return key("delete");
    case XK_Home: return key("home");
    case XK_End: return key("end");
    case XK_Prior: return key("page up");
    case XK_Next: return key("page down");
    case XK_Up: return key("up");
    case XK_Down: return key("down");
    case XK_Left: return key("left");
    case XK_Right: return key("right");
    case XK_Caps_Lock: return key("caps lock");
    case XK_Num_Lock: return key("num lock");
    case XK_Scroll_Lock: return key("scroll lock");
    case XK_Print: return key("print screen");
    case XK_Pause: return key("pause");
    case XK_Menu: return key("menu");
    case XK_Shift_L: return key("left shift");
    case XK_Shift_R: return key("right shift");
    case XK_Control_L: return key("left ctrl");
    case XK_Control_R: return key("right ctrl");
    case XK_Alt_L: case XK_Meta_L: return key("left alt");
    case XK_Alt_R: case XK_ISO_Level3_Shift: case XK_Mode_switch: return key("right alt");
    case XK_Super_L: return key("left windows");
    case XK_Super_R: return key("right windows");
    // Dead keys are named by the character printed on them.
    case XK_dead_grave: return key("`");
    case XK_dead_acute: return key(utf8(0xB4));
    case XK_dead_circumflex: return key("^");
    case XK_dead_tilde: return key("~");
    case XK_dead_diaeresis: return key(utf8(0xA8));
    default: break;
  }
  if (plain >= XK_F1 && plain <= XK_F24) return key("f" + std::to_string(plain - XK_F1 + 1));
  // Characters: the unshifted character, lower-cased for letters, and the one Shift gives.
  std::string plain_character = character_of(plain);
  if (plain_character.empty()) return std::nullopt;
  PhysicalKey k = key(plain_character);
  k.shifted = character_of(shifted);
  if (k.shifted == k.name) k.shifted.clear();  // a letter's capital is the letter's own key
  return k;
}

// The keycodes that carry Shift, Control, Alt or Super in the server's modifier map. Alt
// and Super sit on whichever of Mod1 to Mod5 holds their keysyms (usually Mod1 and Mod4);
// a map without a Super key simply has none.
std::set<int> modifier_codes(Display* d, const KeySym* syms, int min_code, int max_code, int per) {
  std::set<int> out;
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return out;
  auto carries = [&](int code, std::initializer_list<KeySym> wanted) {
    if (!syms || code < min_code || code > max_code) return false;
    const KeySym* k = syms + static_cast<size_t>(code - min_code) * static_cast<size_t>(per);
    for (int i = 0; i < per; ++i)
      for (KeySym w : wanted)
        if (k[i] == w) return true;
    return false;
  };
  const int per_mod = map->max_keypermod;
  for (int mod = 0; mod < 8; ++mod) {
    const KeyCode* codes = map->modifiermap + static_cast<size_t>(mod) * static_cast<size_t>(per_mod);
    bool take = mod == ShiftMapIndex || mod == ControlMapIndex;
    if (mod >= Mod1MapIndex)
      for (int i = 0; i < per_mod && !take; ++i)
        take = codes[i] && carries(codes[i], {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_Super_L, XK_Super_R});
    if (!take) continue;
    for (int i = 0; i < per_mod; ++i)
      if (codes[i]) out.insert(codes[i]);
  }
  XFreeModifiermap(map);
  return out;
}


// Errors of the hook's own connection (a grab another program holds) are collected
// instead of ending the process; those of every other connection go to the handler that
// was there before.
struct XErrors {
  std::mutex mu;
  std::set<Display*> displays;
  std::vector<XErrorEvent> list;
  XErrorHandler previous = nullptr;
};
XErrors& x_errors() {
  static auto* e = new XErrors;
  return *e;
}
int on_x_error(Display* d, XErrorEvent* e) {
  XErrors& x = x_errors();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(x.mu);
    if (x.displays.count(d)) {
      x.list.push_back(*e);
      return 0;
    }
    previous = x.previous;
  }
  return previous ? previous(d, e) : 0;
}
void watch_errors(Display* d) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    std::lock_guard lock(x_errors().mu);
    x_errors().previous = previous;
  });
  std::lock_guard lock(x_errors().mu);
  x_errors().displays.insert(d);
}
std::vector<XErrorEvent> take_errors(Display* d) {
  std::lock_guard lock(x_errors().mu);
  std::vector<XErrorEvent> mine, rest;
  for (const XErrorEvent& e : x_errors().list) (e.display == d ? mine : rest).push_back(e);
  x_errors().list = std::move(rest);
  return mine;
}

// What the registrations ask of the listener: the keys to hold back, and the listening
// thread's wake-up, both shared between the backend and the listener it started.
struct GrabRequests {
  std::mutex mu;
  std::condition_variable settled_cv;
  std::vector<GrabKey> keys;
  std::uint64_t version = 0;
  int wake_fd = -1;
  std::uint64_t settle_asked = 0, settle_done = 0;

  void wake() {
    if (wake_fd < 0) return;
    const std::uint64_t one = 1;
    if (::write(wake_fd, &one, sizeof(one)) < 0) { /* a wake-up is pending already */ }
  }
};

std::set<std::string>& refused_said() {
  static auto* s = new std::set<std::string>;
  return *s;
}

// One listening thread with its own connection: every X call of the hook's key events
// happens on this thread.
class Listener {
 public:
  Listener(std::shared_ptr<GrabRequests> requests, std::function<Verdict(int, bool)> deliver,
           std::function<void()> layout_changed)
      : requests_(std::move(requests)), deliver_(std::move(deliver)), layout_changed_(std::move(layout_changed)) {}

  void run() {
    d_ = XOpenDisplay(nullptr);
    if (!d_) {
      say_once(g_no_display_said, "[HOOK] No X11 display: global hotkeys are unavailable");
      return;
    }
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(d_, "XInputExtension", &opcode_, &event, &error) || XIQueryVersion(d_, &major, &minor) != Success) {
      say_once(g_no_xinput_said, "[HOOK] The X server has no XInput2: global hotkeys are unavailable");
      XCloseDisplay(d_);
      return;
    }
    int xt_event = 0, xt_error = 0, xt_major = 0, xt_minor = 0;
    // Without XTEST nothing is grabbed: the keys could not be given back (can_suppress()
    // says so, and the hook logs it once).
    can_type_ = XTestQueryExtension(d_, &xt_event, &xt_error, &xt_major, &xt_minor);
    watch_errors(d_);
    root_ = DefaultRootWindow(d_);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    XISelectEvents(d_, root_, &mask, 1);
    // A layout switch replaces the keyboard's map: XKB tells the clients that ask for it,
    // a server without XKB sends every client MappingNotify.
    int xkb_event = -1, xkb_opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(d_, &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
      const unsigned int which = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(d_, XkbUseCoreKbd, which, which);
    } else {
      xkb_event = -1;
    }
    read_modifiers();
    XFlush(d_);

    const int fd = ConnectionNumber(d_);
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
      std::lock_guard lock(requests_->mu);
      requests_->wake_fd = wake;
    }
    bool regrab = true;
    for (;;) {
      std::uint64_t settle = 0;
      {
        std::lock_guard lock(requests_->mu);
        if (requests_->settle_asked != requests_->settle_done) settle = requests_->settle_asked;
      }
      if (can_type_) apply_grabs(regrab);
      regrab = false;
      if (settle) XSync(d_, False);  // every event the server sent so far is in the queue
      bool remapped = false;
      while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        // A new keyboard map (a layout switch): the names follow, once for a burst of notices.
        if (xkb_event >= 0 && ev.type == xkb_event) {
          int kind = reinterpret_cast<const XkbEvent*>(&ev)->any.xkb_type;
          remapped = remapped || kind == XkbNewKeyboardNotify || kind == XkbMapNotify;
          continue;
        }
        if (ev.type == MappingNotify) {
          remapped = remapped || ev.xmapping.request == MappingKeyboard || ev.xmapping.request == MappingModifier;
          XRefreshKeyboardMapping(&ev.xmapping);
          continue;
        }
        if (ev.type == KeyPress || ev.type == KeyRelease) {
          on_grabbed_key(static_cast<int>(ev.xkey.keycode), ev.type == KeyPress, ev.xkey.serial);
          continue;
        }
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(d_, cookie)) continue;
        if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
          const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
          on_raw_key(raw->detail, cookie->evtype == XI_RawKeyPress, cookie->serial);
        }
        XFreeEventData(d_, cookie);
      }
      if (remapped) {
        // The keys a name stands for, and the modifier bits of the lock keys, may differ now.
        read_modifiers();
        layout_changed_();
        regrab = true;
        continue;
      }
      if (settle) {
        {
          std::lock_guard lock(requests_->mu);
          requests_->settle_done = settle;
        }
        requests_->settled_cv.notify_all();
      }
      pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      int n = ::poll(p, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[1].revents & POLLIN) {
        std::uint64_t count = 0;
        if (::read(wake, &count, sizeof(count)) < 0) { /* nothing to clear */ }
      }
      // The server went away: end the listener (Xlib would end the process on a read).
      char probe;
      if ((p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) ||
          ((p[0].revents & POLLIN) && ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0)) {
        say_once(g_lost_said, "[HOOK] Lost the X11 display: the keyboard hook stopped");
        break;  // the connection is left unclosed: closing a dead one would fail the same way
      }
    }
    {
      std::lock_guard lock(requests_->mu);
      requests_->wake_fd = -1;
    }
    ::close(wake);
  }

 private:
  // A key grabbed with one set of modifiers (before the lock modifiers are added).
  using Grab = std::pair<int, unsigned int>;

  // The modifier bit of every key in the server's modifier map, and the bits of the locks.
  void read_modifiers() {
    mod_of_.fill(0);
    if (XModifierKeymap* map = XGetModifierMapping(d_)) {
      for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < map->max_keypermod; ++i) {
          KeyCode c = map->modifiermap[mod * map->max_keypermod + i];
          if (c) mod_of_[c] |= 1u << mod;
        }
      XFreeModifiermap(map);
    }
    auto bit_of = [&](KeySym sym) {
      KeyCode c = XKeysymToKeycode(d_, sym);
      return c ? mod_of_[c] : 0u;
    };
    std::set<unsigned int> locks{0};
    for (unsigned int bit : {static_cast<unsigned int>(LockMask), bit_of(XK_Num_Lock), bit_of(XK_Scroll_Lock)}) {
      if (!bit) continue;
      std::set<unsigned int> more = locks;
      for (unsigned int l : locks) more.insert(l | bit);
      locks = more;
    }
    lock_states_.assign(locks.begin(), locks.end());
  }

  // Brings the server's grabs in line with the requested keys. A grab the server refuses
  // (another program holds that key) is given up for that key, and said once.
  void apply_grabs(bool regrab) {
    std::vector<GrabKey> keys;
    std::uint64_t version = 0;
    {
      std::lock_guard lock(requests_->mu);
      version = requests_->version;
      if (version == applied_version_ && !regrab) return;
      keys = requests_->keys;
    }
    applied_version_ = version;
    std::map<Grab, std::string> wanted;
    for (const GrabKey& k : keys) {
      // A key in the modifier map (a lock, a Shift) is never held back: the server acts on
      // it whoever receives it.
      if (k.code < 8 || k.code > 255 || mod_of_[k.code]) continue;
      unsigned int mods = 0;
      bool usable = true;
      for (int c : k.with) {
        if (c < 0 || c > 255 || !mod_of_[c]) usable = false;
        else mods |= mod_of_[c];
      }
      if (usable) wanted.emplace(Grab{k.code, mods}, k.name);
    }
    if (regrab) {
      XUngrabKey(d_, AnyKey, AnyModifier, root_);
      grabbed_.clear();
      refused_.clear();
    }
    for (auto it = grabbed_.begin(); it != grabbed_.end();) {
      if (wanted.count(*it)) {
        ++it;
        continue;
      }
      ungrab(*it);
      it = grabbed_.erase(it);
    }
    take_errors(d_);
    std::map<Grab, std::pair<unsigned long, unsigned long>> serials;
    for (const auto& [g, name] : wanted) {
      if (grabbed_.count(g) || refused_.count(g)) continue;
      unsigned long first = NextRequest(d_);
      grab(g);
      serials[g] = {first, NextRequest(d_)};
    }
    XSync(d_, False);
    std::set<Grab> refused;
    for (const XErrorEvent& e : take_errors(d_)) {
      if (e.request_code != X_GrabKey) continue;
      for (const auto& [g, range] : serials)
        if (e.serial >= range.first && e.serial < range.second) refused.insert(g);
    }
    for (const auto& [g, range] : serials) {
      if (!refused.count(g)) {
        grabbed_.insert(g);
        continue;
      }
      ungrab(g);  // the lock states the server did grant
      refused_.insert(g);
      const std::string& name = wanted[g];
      if (refused_said().insert(name).second) {
        std::string line = "[HOOK] Another program holds the key \"" + name +
                           "\": hotkeys that begin with it still work, but the key also reaches other programs\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
      }
    }
    XSync(d_, False);
    take_errors(d_);
  }

  void grab(const Grab& g) {
    for (unsigned int l : lock_states_)
      XGrabKey(d_, g.first, g.second | l, root_, False, GrabModeAsync, GrabModeAsync);
  }
  void ungrab(const Grab& g) {
    for (unsigned int l : lock_states_) XUngrabKey(d_, g.first, g.second | l, root_);
  }

  // A key typed for the focused program: `to_hook` while this hook still holds the keyboard
  // (the event comes back to the hook); code -1 lets go of the keyboard.
  struct Typed {
    int code;
    bool down;
    bool to_hook;
  };

  // Types keys through XTEST. The grabs of those keys are lifted meanwhile, so that the
  // typed keys are not caught again, and their events are expected and passed over.
  void type_keys(const std::vector<Typed>& keys) {
    std::set<Grab> lifted;
    for (const Grab& g : grabbed_)
      for (const Typed& k : keys)
        if (g.first == k.code) lifted.insert(g);
    for (const Grab& g : lifted) ungrab(g);
    for (const Typed& k : keys) {
      if (k.code < 0) {
        XUngrabKeyboard(d_, CurrentTime);
        continue;
      }
      const unsigned long serial = NextRequest(d_);
      XTestFakeKeyEvent(d_, static_cast<unsigned int>(k.code), k.down ? True : False, CurrentTime);
      // The server sends the grabbing client no raw events of its own grab.
      (k.to_hook ? grab_echoes_ : raw_echoes_).push_back({k.code, k.down, serial});
    }
    for (const Grab& g : lifted) grab(g);
    XNoOp(d_);  // real key events from here on carry a later number than every typed one
    XFlush(d_);
  }

  // A key event this hook typed: the server sends it stamped with the number of the
  // request that typed it, while the events of real keys carry an earlier number or a
  // later one.
  struct Echo {
    int code;
    bool down;
    unsigned long serial;
  };
  static bool is_echo(std::deque<Echo>& echoes, int code, bool down, unsigned long serial) {
    // Echoes of earlier requests would have come before: the server dropped those keys.
    while (!echoes.empty() && echoes.front().serial < serial) echoes.pop_front();
    for (auto it = echoes.begin(); it != echoes.end() && it->serial == serial; ++it) {
      if (it->code != code || it->down != down) continue;
      echoes.erase(it);
      return true;
    }
    return false;
  }

  void on_raw_key(int code, bool down, unsigned long serial) {
    if (is_echo(raw_echoes_, code, down, serial)) return;
    Verdict v = deliver_(code, down);
    if (down && code >= 0 && code < 256) verdict_[static_cast<size_t>(code)] = v;
  }

  // A key event the server sent to this hook instead of the focused program: a grabbed key
  // went down, or a key changed while the hook holds the keyboard. The raw event of the
  // grabbed key's press came first; while the hook holds the keyboard the server sends it
  // no raw events, so these events are then the hook's key events.
  void on_grabbed_key(int code, bool down, unsigned long serial) {
    if (code < 0 || code > 255 || is_echo(grab_echoes_, code, down, serial)) return;
    if (!holding_) {
      if (down && grabbed_code(code)) {
        begin_hold(code);
      } else {
        // Sent before the keyboard was let go of: the program gets it now.
        deliver_(code, down);
        type_keys({{code, !down, false}, {code, down, false}});
      }
      return;
    }
    if (down) {
      if (session_down_.count(code)) return;  // auto-repeat
      session_down_.insert(code);
      const Verdict v = deliver_(code, true);
      if (v == Verdict::keep) {
        // A suppressing combination is complete: none of the held keys reach the program.
        queue_.clear();
        kept_ = true;
        return;
      }
      queue_.push_back({code, true});
      if (v == Verdict::pass) end_hold();
      return;
    }
    deliver_(code, false);
    const bool pressed_here = session_down_.erase(code) > 0;
    const bool in_queue = std::any_of(queue_.begin(), queue_.end(), [&](const auto& e) { return e.first == code; });
    if (pressed_here && !in_queue) {
      // A key of a complete combination: held back up to its release.
      if (session_down_.empty() && queue_.empty()) finish_hold();
      return;
    }
    // A key of the hold comes up before a combination was complete, or a key the program
    // saw go down before the hold began: the program gets what it missed.
    queue_.push_back({code, false});
    end_hold();
  }

  bool grabbed_code(int code) const {
    return std::any_of(grabbed_.begin(), grabbed_.end(), [&](const Grab& g) { return g.first == code; });
  }

  // A grabbed key went down. The server would end its grab with the key's release; the
  // hook takes the keyboard for as long as it needs it instead, so that it decides where
  // every key of the hold goes.
  void begin_hold(int code) {
    XGrabKeyboard(d_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    holding_ = true;
    session_down_ = {code};
    queue_.clear();
    const Verdict v = verdict_[static_cast<size_t>(code)];
    kept_ = v == Verdict::keep;
    if (!kept_) queue_.push_back({code, true});
    // With other keys held the key begins no combination: the program gets it at once.
    if (v == Verdict::pass) end_hold();
  }

  // Every key of a complete combination is up: the keyboard goes back to the programs.
  void finish_hold() {
    holding_ = false;
    type_keys({{-1, false, false}});
  }

  // The hold ends without a complete combination (or with a key pressed after one that
  // completes none): the focused program gets the key events it missed, in their order.
  // First the keys are set back, while the hook still holds the keyboard, to what the
  // program last saw (a key it missed going down is released, one it missed coming up is
  // pressed); then the keyboard is let go of and the missed events are typed.
  void end_hold() {
    holding_ = false;
    std::vector<Typed> keys;
    std::set<int> seen;
    for (const auto& [code, down] : queue_) {
      if (!seen.insert(code).second) continue;
      const bool program_saw_down = !down;  // its first missed event is a release
      bool now_down = program_saw_down;
      for (const auto& [c, d] : queue_)
        if (c == code) now_down = d;
      if (session_down_.count(code)) now_down = true;
      if (now_down != program_saw_down) keys.push_back({code, program_saw_down, true});
    }
    keys.push_back({-1, false, false});
    for (const auto& [code, down] : queue_) keys.push_back({code, down, false});
    queue_.clear();
    session_down_.clear();
    type_keys(keys);
  }

  std::shared_ptr<GrabRequests> requests_;
  std::function<Verdict(int, bool)> deliver_;
  std::function<void()> layout_changed_;
  Display* d_ = nullptr;
  Window root_ = 0;
  int opcode_ = 0;
  bool can_type_ = false;
  std::array<unsigned int, 256> mod_of_{};
  std::vector<unsigned int> lock_states_{0};
  std::uint64_t applied_version_ = ~std::uint64_t{0};
  std::set<Grab> grabbed_, refused_;
  // Hold state: from a grabbed key's press the hook holds the keyboard and every key
  // event comes to it; `queue_` holds the events the program has not had, in order, and
  // `session_down_` the keys pressed during the hold that are still down.
  bool holding_ = false;
  bool kept_ = false;
  std::vector<std::pair<int, bool>> queue_;
  std::set<int> session_down_;
  std::array<Verdict, 256> verdict_{};
  std::deque<Echo> raw_echoes_, grab_echoes_;
};

class X11Backend : public Backend {
 public:
  std::vector<PhysicalKey> keys() override {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return standard_keys();
    int min_code = 0, max_code = 0, per = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    std::vector<PhysicalKey> out;
    std::set<std::string> named;
    std::set<int> coded;
    for (int code = min_code; syms && code <= max_code && code < 256; ++code) {
      const KeySym* k = syms + static_cast<size_t>(code - min_code) * static_cast<size_t>(per);
      KeySym plain = per > 0 ? k[0] : NoSymbol;
      KeySym shifted = per > 1 ? k[1] : NoSymbol;
      if (auto key = key_from_keysyms(code, plain, shifted)) {
        named.insert(key->name);
        coded.insert(code);
        out.push_back(std::move(*key));
      }
    }
    // Keys the keymap gives no usable symbol (F13 to F24 carry launcher symbols in the
    // usual keymaps) keep their standard names where no other key has taken them.
    for (const PhysicalKey& k : standard_keys())
      if (!coded.count(k.code) && !named.count(k.name)) out.push_back(k);
    const std::set<int> modifiers = modifier_codes(d, syms, min_code, max_code, per);
    for (PhysicalKey& k : out) k.modifier = modifiers.count(k.code) > 0;
    if (syms) XFree(syms);
    XCloseDisplay(d);
    return out;
  }

  // Keys can be held back where there is an X display with XTEST, to type the held keys
  // again for the focused program.
  bool can_suppress() const override {
    static const bool able = [] {
      Display* d = XOpenDisplay(nullptr);
      if (!d) return false;
      int event = 0, error = 0, major = 0, minor = 0;
      bool ok = XTestQueryExtension(d, &event, &error, &major, &minor);
      XCloseDisplay(d);
      return ok;
    }();
    return able;
  }

  void set_grabs(std::vector<GrabKey> keys) override {
    std::lock_guard lock(requests_->mu);
    requests_->keys = std::move(keys);
    ++requests_->version;
    requests_->wake();
  }

  bool settle(double timeout_s) override {
    std::unique_lock lock(requests_->mu);
    if (requests_->wake_fd < 0) return false;
    const std::uint64_t ticket = ++requests_->settle_asked;
    requests_->wake();
    return requests_->settled_cv.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                          [&] { return requests_->settle_done >= ticket; });
  }

  std::shared_ptr<common::ThreadHandle> start(std::function<Verdict(int, bool)> deliver,
                                              std::function<void()> layout_changed) override {
    auto listener = std::make_shared<Listener>(requests_, std::move(deliver), std::move(layout_changed));
    return common::start_thread("KbdHook", [listener] { listener->run(); });
  }

 private:
  std::shared_ptr<GrabRequests> requests_ = std::make_shared<GrabRequests>();
};

}  // namespace

std::unique_ptr<Backend> make_x11_backend() { return std::make_unique<X11Backend>(); }

}  // namespace vorlix::platform::keyboard_hook
