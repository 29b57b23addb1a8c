// Key events from an X11 session through XInput2 raw key events: every key press and
// release of every keyboard, whichever window has the focus, without privileges.
//
// Raw events can only be observed. To hold keys back, the key that begins a suppressing
// combination is grabbed on the root window (for every state of the lock modifiers), so
// that the server sends it, and every key event while it is held, to this hook instead of
// the focused program; the server ends that grab by itself at the key's release, and the
// hook never takes the keyboard for longer, so a stopped or busy program holds nothing. A
// following key that completes a suppressing combination is kept, and so is the first key;
// any other outcome ends the hold: the events the focused program did not get are typed
// for it again through XTEST, and the raw events of those typed keys are recognised and
// passed over so that nothing fires twice.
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
#include "common/print_line.h"

namespace vorlix::platform::keyboard_hook {

namespace {

void say_once(std::atomic<bool>& flag, const std::string& line) {
  if (flag.exchange(true)) return;
  common::print_line(line);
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
    // The raw events of every keyboard device: they name the device a key came from, and
    // they keep coming while the hook holds the keyboard (those of the master devices don't).
    XIEventMask mask{XIAllDevices, static_cast<int>(sizeof(bits)), bits};
    XISelectEvents(d_, root_, &mask, 1);
    xtest_id_ = xtest_keyboard();
    // A layout switch replaces the keyboard's map: XKB tells the clients that ask for it,
    // a server without XKB sends every client MappingNotify.
    int xkb_event = -1, xkb_opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(d_, &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
      const unsigned int which = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(d_, XkbUseCoreKbd, which, which);
    } else {
      xkb_event = -1;
    }
    xkb_event_ = xkb_event;
    // The server's auto-repeat of a held key then comes to this hook as presses alone, told
    // from a real press by the raw event that a real one has.
    XkbSetDetectableAutoRepeat(d_, True, nullptr);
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
      read_events();
      while (!pending_.empty()) {
        const Event e = pending_.front();
        pending_.pop_front();
        if (e.raw) on_raw_key(e);
        else on_grabbed_key(e);
      }
      const bool remapped = remapped_;
      remapped_ = false;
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
      // Sending requests (typing, a grab) may have read events off the socket into Xlib's
      // queue, where poll() would not see them until the next event (a key's auto-repeat).
      if (XPending(d_) > 0) continue;
      pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      const bool tidy = !stale_xtest_keys().empty();
      int n = ::poll(p, 2, tidy ? kTidyMs : -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (n == 0) {
        tidy_xtest_keys();
        continue;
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
                           "\": hotkeys that begin with it still work, but the key also reaches other programs";
        common::print_line(line);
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

  // One key event as the server sent it: a raw event of a keyboard device (`source`), or a
  // key event of the hold (the server sends the hook those instead of the focused program).
  struct Event {
    bool raw = false;
    int code = 0;
    bool down = false;
    int source = 0;
    unsigned long serial = 0;
    Time time = 0;
  };

  // A key on the XTEST keyboard and on the master keyboard that programs see. The server
  // passes a device's event on to the master only where it changes the master's state too,
  // so the master takes the state of the last device event either way.
  struct KeyState {
    bool xtest = false;
    bool master = false;
  };

  // An event the program missed: a press, a release, or the server's repeat of a held key.
  struct Missed {
    int code;
    bool down;
    bool repeat;
  };

  // Takes every event the connection has into `pending_`, in the server's order.
  void read_events() {
    while (XPending(d_) > 0) {
      XEvent ev;
      XNextEvent(d_, &ev);
      // A new keyboard map (a layout switch): the names follow, once for a burst of notices.
      if (xkb_event_ >= 0 && ev.type == xkb_event_) {
        const auto* xkb = reinterpret_cast<const XkbEvent*>(&ev);
        // The server also says "new keyboard" whenever the keys come from another device
        // than before (a key typed through XTEST after the keyboard's): that changes nothing
        // unless a client asked for it or the keys are others.
        const bool new_keyboard = xkb->any.xkb_type == XkbNewKeyboardNotify &&
                                  (xkb->new_kbd.req_major != 0 || xkb->new_kbd.min_key_code != xkb->new_kbd.old_min_key_code ||
                                   xkb->new_kbd.max_key_code != xkb->new_kbd.old_max_key_code);
        remapped_ = remapped_ || new_keyboard || xkb->any.xkb_type == XkbMapNotify;
        continue;
      }
      if (ev.type == MappingNotify) {
        remapped_ = remapped_ || ev.xmapping.request == MappingKeyboard || ev.xmapping.request == MappingModifier;
        XRefreshKeyboardMapping(&ev.xmapping);
        continue;
      }
      if (ev.type == KeyPress || ev.type == KeyRelease) {
        pending_.push_back({false, static_cast<int>(ev.xkey.keycode), ev.type == KeyPress, 0, ev.xkey.serial, ev.xkey.time});
        continue;
      }
      XGenericEventCookie* cookie = &ev.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(d_, cookie)) continue;
      if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // A master device repeats its slave's event: the slave's alone counts.
        if (raw->deviceid == raw->sourceid)
          pending_.push_back({true, raw->detail, cookie->evtype == XI_RawKeyPress, raw->sourceid, cookie->serial, raw->time});
      }
      XFreeEventData(d_, cookie);
    }
  }

  // The XTEST keyboard's device: the keys this hook types come from it.
  int xtest_keyboard() {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(d_, XIAllDevices, &n);
    int id = -1;
    for (int i = 0; info && i < n && id < 0; ++i)
      if (info[i].use == XISlaveKeyboard && info[i].name && std::string(info[i].name).find("XTEST") != std::string::npos)
        id = info[i].deviceid;
    if (info) XIFreeDeviceInfo(info);
    return id;
  }

  // How late an event arrives: its server time against this thread's clock, less the
  // smallest difference seen (the offset between the two clocks).
  std::int64_t lag_ms(Time t) {
    const auto local = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    const auto diff = static_cast<std::int32_t>(local - static_cast<std::uint32_t>(t));
    if (!offset_known_ || diff < offset_) {
      offset_ = diff;
      offset_known_ = true;
    }
    return static_cast<std::int64_t>(diff) - offset_;
  }

  // A key event this hook typed. The server carries out an XTEST request at once, so every
  // event it causes is stamped with that request's number, and comes before any other event
  // stamped with it (a real key the server takes in before the hook's next request).
  struct Echo {
    int code;
    bool down;
    unsigned long serial;
  };
  static bool is_echo(std::deque<Echo>& echoes, int code, bool down, unsigned long serial) {
    // Echoes of earlier requests would have come before: the server sent those keys to no
    // one that listens here (a grab had ended, or the key was in that state already).
    while (!echoes.empty() && echoes.front().serial < serial) echoes.pop_front();
    if (echoes.empty() || echoes.front().serial != serial || echoes.front().code != code || echoes.front().down != down)
      return false;
    echoes.pop_front();
    return true;
  }

  // Where a key event this hook types goes: to the hook itself (while it holds the keyboard,
  // setting a key back), to the focused program, or to no one (the master keyboard is in
  // that state already).
  enum class To { hook, program, no_one };

  // Types one key event through XTEST.
  void type(int code, bool down, To to) {
    const unsigned long serial = NextRequest(d_);
    XTestFakeKeyEvent(d_, static_cast<unsigned int>(code), down ? True : False, CurrentTime);
    typed_.push_back({code, down, serial});
    if (to == To::hook) to_hook_.push_back({code, down, serial});
    if (to == To::program) to_program_.push_back({code, down, serial});
  }
  // Sends a batch of typed keys; their echoes are expected from now on.
  void typed_done() {
    raw_echoes_.insert(raw_echoes_.end(), typed_.begin(), typed_.end());
    grab_echoes_.insert(grab_echoes_.end(), to_hook_.begin(), to_hook_.end());
    program_echoes_.insert(program_echoes_.end(), to_program_.begin(), to_program_.end());
    typed_.clear();
    to_hook_.clear();
    to_program_.clear();
    XFlush(d_);
  }

  void on_raw_key(const Event& e) {
    if (e.code < 0 || e.code > 255) return;
    const std::int64_t lag = lag_ms(e.time);
    // Events come in the server's order: a batch whose typed releases are all carried out
    // is past.
    lifted_.erase(std::remove_if(lifted_.begin(), lifted_.end(), [&](const Lifted& l) { return l.released <= e.serial; }),
                  lifted_.end());
    const auto c = static_cast<size_t>(e.code);
    const bool xtest = e.source == xtest_id_;
    const bool echo = xtest && is_echo(raw_echoes_, e.code, e.down, e.serial);
    // A device's raw event comes only when that device's key changes; the master keyboard
    // the programs see then takes the same state (see KeyState).
    KeyState& k = keys_[c];
    if (xtest) k.xtest = e.down;
    k.master = e.down;
    if (echo) return;
    held_[c] = e.down;
    // Someone else's XTEST release: the XTEST keyboard no longer holds the key for the program.
    if (xtest && !e.down) ours_[c] = false;
    fresh_[c] = e.down;
    const Verdict v = deliver_(e.code, e.down);
    if (e.down) verdict_[c] = v;
    if (e.down && !xtest && pressed_while_lifted(e)) {
      // The program got this press (or none, the key being down already) and then the
      // typed release: it has one press and release for two. It gets the press again, and
      // the user's release then reaches it (or is typed, when it came first).
      start_hold(-1);
      queue_.push_back({e.code, true, false});
      end_hold(lag);
    }
  }

  // Whether a press reached the server while the key's grabs were lifted to type it for the
  // program, before the typed release was carried out (the events of one batch are stamped
  // with the number of the last request the server had carried out).
  bool pressed_while_lifted(const Event& e) const {
    if (holding_) return false;
    for (const Lifted& l : lifted_)
      if (l.code == e.code && l.lifted <= e.serial && e.serial < l.released) return true;
    return false;
  }

  // The state a key will have once the server has carried out what this hook has typed so
  // far (a typed event the XTEST keyboard is already in changes nothing).
  KeyState predicted(int code) const {
    KeyState k = keys_[static_cast<size_t>(code)];
    auto apply = [&](const Echo& e) {
      if (e.code != code || e.down == k.xtest) return;
      k.xtest = k.master = e.down;
    };
    for (const Echo& e : raw_echoes_) apply(e);
    for (const Echo& e : typed_) apply(e);
    return k;
  }

  // Keys the XTEST keyboard holds down for the program although the program has had their
  // release (another keyboard let go of them): to be let go of there, which the server
  // passes to no one.
  std::vector<int> stale_xtest_keys() const {
    std::vector<int> out;
    if (holding_) return out;
    for (int code = 0; code < 256; ++code) {
      if (!ours_[static_cast<size_t>(code)]) continue;
      const KeyState k = predicted(code);
      if (k.xtest && !k.master) out.push_back(code);
    }
    return out;
  }

  // After a quiet spell: lets go of those keys, once a round trip has shown that no key
  // event is on its way (a new press of such a key would make the release the program's).
  void tidy_xtest_keys() {
    XSync(d_, False);
    read_events();
    if (!pending_.empty()) return;
    for (int code : stale_xtest_keys()) {
      ours_[static_cast<size_t>(code)] = false;
      type(code, false, To::no_one);
    }
    typed_done();
  }

  // A key event the server sent to this hook instead of the focused program: from the press
  // of a grabbed key to its release (the server ends that grab by itself then), or up to
  // the hook's letting go of the keyboard. Its raw event came first.
  void on_grabbed_key(const Event& e) {
    if (e.code < 0 || e.code > 255 || is_echo(grab_echoes_, e.code, e.down, e.serial)) return;
    const auto c = static_cast<size_t>(e.code);
    const std::int64_t lag = lag_ms(e.time);
    if (holding_ && carried(e)) {
      if (!hold_key_down_) end_hold(lag);  // the typed release ended the server's grab
      return;
    }
    if (is_echo(program_echoes_, e.code, e.down, e.serial)) {
      // Typed for the program, but a grabbed key went down before the server carried it out,
      // and its hold took it.
      start_hold(-1);
      queue_.push_back({e.code, e.down, false});
      end_hold(lag);
      return;
    }
    // A press that no raw press came before: the server's auto-repeat of a held key.
    const bool repeat = e.down && !fresh_[c];
    if (e.down) fresh_[c] = false;
    if (!holding_) {
      if (e.down && !repeat && e.serial >= ungrab_serial_) {
        begin_hold(e.code, lag);
      } else {
        // Sent before the hook had let go of the keyboard: the program gets it now.
        start_hold(-1);
        queue_.push_back({e.code, e.down, repeat});
        if (e.down) pressed_.insert(e.code);
        end_hold(lag);
      }
      return;
    }
    if (repeat) {
      // Held back with its key; typed as a release and a press if the key reaches the program.
      if (!kept_.count(e.code)) queue_.push_back({e.code, true, true});
      return;
    }
    if (e.down) {
      pressed_.insert(e.code);
      const Verdict v = verdict_[c];
      if (v == Verdict::keep) {
        // A suppressing combination is complete: none of the held keys reach the program.
        kept_.insert(pressed_.begin(), pressed_.end());
        queue_.clear();
        return;
      }
      queue_.push_back({e.code, true, false});
      if (v == Verdict::pass) end_hold(lag);
      return;
    }
    pressed_.erase(e.code);
    if (e.code == hold_key_) hold_key_down_ = false;  // the server has ended its grab
    if (kept_.erase(e.code)) {
      // A key of a complete combination: held back up to its release. With the grabbed key up
      // the keyboard is the programs' again; a key of the combination still down is taken up
      // for the server too, so that its release reaches no one.
      if (!hold_key_down_) {
        if (kept_.empty() && carry_.empty()) holding_ = false;
        else end_hold(lag);
      }
      return;
    }
    // A key comes up before a combination was complete (the grabbed key released alone, a
    // key of the hold, or one the program saw go down before it): the program gets what it
    // missed.
    queue_.push_back({e.code, false, false});
    end_hold(lag);
  }

  // An event typed for the program by an earlier hold that this hold's grab took (a grabbed
  // key went down before the server carried it out): it comes before this hold's own keys.
  // The release of this hold's own key means the user pressed that key again just before it
  // was typed for the program: the server passed the typed press on to no one (the key was
  // down already), and the typed release ended this hold's grab. The program gets both.
  bool carried(const Event& e) {
    // Looked at before is_echo, which drops the echoes of earlier requests.
    bool typed_press = false;
    for (const Echo& p : program_echoes_) {
      if (p.serial >= e.serial) break;
      typed_press = typed_press || (p.code == e.code && p.down);
    }
    if (!is_echo(program_echoes_, e.code, e.down, e.serial)) return false;
    if (!e.down && e.code == hold_key_ && hold_key_down_) {
      hold_key_down_ = false;
      if (typed_press) carry_.push_back({e.code, true, false});
    }
    carry_.push_back({e.code, e.down, false});
    return true;
  }

  void start_hold(int code) {
    holding_ = true;
    hold_key_ = code;
    hold_key_down_ = code >= 0;
    queue_.clear();
    kept_.clear();
    pressed_.clear();
    if (code >= 0) pressed_.insert(code);
  }

  // A grabbed key went down: the server sends this hook every key event up to its release.
  void begin_hold(int code, std::int64_t lag) {
    start_hold(code);
    // Presses of keys held before it came before the hold; only its own keys are fresh.
    fresh_.fill(false);
    const Verdict v = verdict_[static_cast<size_t>(code)];
    if (v == Verdict::keep) {
      kept_.insert(code);
      return;
    }
    queue_.push_back({code, true, false});
    // With other keys held the key begins no combination: the program gets it at once.
    if (v == Verdict::pass) end_hold(lag);
  }

  // The hold ends without a complete combination, or with a key that completes none: the
  // focused program gets the key events it missed, in their order, typed through XTEST.
  //
  // The server passes a device's press on only while that device's key is up (and its
  // release while down), and the same for the master keyboard that programs see. So first,
  // while the hook still holds the keyboard, each key is set to what the program last saw,
  // on the XTEST keyboard and the master alike; the grabbed key of the hold goes last, since
  // its release ends the server's grab. Then the missed events are typed. A key typed down
  // for the program while another keyboard holds it stays down on the XTEST keyboard until
  // that keyboard has let go of it (see tidy_xtest_keys).
  void end_hold(std::int64_t lag) {
    // One round trip first, so that the hook knows every key event up to now: whether the
    // server's grab has ended with the grabbed key's release (the hook then takes the
    // keyboard for the keys to set back, below), and whether a grabbed key, or one of the
    // keys to be typed, went down again meanwhile (a new hold would take what is typed now,
    // and a key typed for the program would act on the key under the user's finger).
    XSync(d_, False);
    read_events();
    const bool next_hold = take_into_hold();
    holding_ = false;
    std::vector<Missed> missed = this->missed();
    carry_.clear();
    queue_.clear();
    // A grabbed key went down again meanwhile and the server holds the keyboard for it: what
    // would be typed now would come back to the hook, so it waits for the end of that hold.
    const bool grab_active = hold_key_down_ || next_hold;
    const int hold_key = hold_key_;
    // Held up past every bound (the program was stopped): the keys went elsewhere meanwhile,
    // and typing them now would put them after later ones, into whatever has the focus now.
    if (lag > kStaleMs) {
      missed.clear();
      kept_.clear();
    }
    // With a new hold begun, its own keys are down now: these are set back when it ends,
    // and typed before its own events.
    std::vector<std::pair<int, bool>> changes;
    if (!next_hold) changes = set_back(missed, hold_key);
    hold_key_ = -1;
    hold_key_down_ = false;
    kept_.clear();
    pressed_.clear();
    if (void (*pause)() = detail::hold_end_pause().load()) pause();
    // Keys to set back: the hook takes the keyboard for the few requests of this batch, let go
    // of in it. Even while the server's grab is on: the user's release of the grabbed key may
    // reach the server between the round trip above and these requests (a busy machine keeps
    // this thread waiting), and would end that grab before them, so that a key set back for
    // the hook would reach the focused program.
    const bool take = !changes.empty();
    if (take) XGrabKeyboard(d_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    bool released = false;  // the grabbed key's release, which ends the server's grab
    for (const auto& [code, down] : changes) {
      if (code == hold_key && grab_active) {
        released = !down;
        if (released) ungrab_serial_ = NextRequest(d_);  // key events stamped earlier were the grab's
      }
      type(code, down, To::hook);
    }
    if (next_hold) {
      carry_ = std::move(missed);
      missed.clear();
    } else if (take || (grab_active && !released)) {
      ungrab_serial_ = NextRequest(d_);
      XUngrabKeyboard(d_, CurrentTime);
    }
    if (!missed.empty()) {
      // The grabs of the keys typed are lifted meanwhile, so that they are not caught again.
      std::set<Grab> lifted;
      for (const Grab& g : grabbed_)
        for (const Missed& m : missed)
          if (g.first == m.code) lifted.insert(g);
      for (const Grab& g : lifted) ungrab(g);
      const unsigned long all_lifted = NextRequest(d_) - 1;
      std::vector<int> codes;
      for (const Missed& m : missed) {
        if (m.repeat) type(m.code, false, To::program);
        type(m.code, m.down, To::program);
        ours_[static_cast<size_t>(m.code)] = m.down;
        if (std::find(codes.begin(), codes.end(), m.code) == codes.end()) codes.push_back(m.code);
      }
      // A key typed down that the user has let go of meanwhile (its release went to the
      // program before these events, the server having ended the grab): typed up again too,
      // or it would stay down for the program.
      for (int code : codes) {
        const auto c = static_cast<size_t>(code);
        if (!ours_[c] || held_[c]) continue;
        type(code, false, To::program);
        ours_[c] = false;
      }
      for (const Grab& g : lifted) {
        unsigned long released = 0;
        for (const Echo& t : to_program_)
          if (t.code == g.first && !t.down) released = t.serial;
        if (released) lifted_.push_back({g.first, all_lifted, released});
      }
      for (const Grab& g : lifted) grab(g);
    }
    typed_done();
  }

  // What the program is to get, in order: what earlier holds left (see carry_), then this one's.
  std::vector<Missed> missed() const {
    std::vector<Missed> out = carry_;
    out.insert(out.end(), queue_.begin(), queue_.end());
    return out;
  }

  // Takes the key events already read into the ending hold: the server sent them while it
  // held the keyboard for the hook. True when a press among them began a new hold instead (it
  // came after the grabbed key's release, which ended the last).
  bool take_into_hold() {
    while (!pending_.empty()) {
      const Event e = pending_.front();
      if (e.raw) {
        pending_.pop_front();
        on_raw_key(e);
        continue;
      }
      if (e.code < 0 || e.code > 255 || is_echo(grab_echoes_, e.code, e.down, e.serial)) {
        pending_.pop_front();
        continue;
      }
      // Past the grabbed key's release the server held nothing: this press began a new hold.
      if (!hold_key_down_ && e.serial >= ungrab_serial_) return true;
      pending_.pop_front();
      if (carried(e)) continue;
      const bool repeat = e.down && !fresh_[static_cast<size_t>(e.code)];
      if (e.down) fresh_[static_cast<size_t>(e.code)] = false;
      if (e.down && !repeat) pressed_.insert(e.code);
      if (!e.down) {
        pressed_.erase(e.code);
        if (e.code == hold_key_) hold_key_down_ = false;
        if (kept_.erase(e.code)) continue;
      }
      if (!(repeat && kept_.count(e.code))) queue_.push_back({e.code, e.down, repeat});
    }
    return false;
  }

  // The XTEST events that set each key the program is to get events of (and each key of a
  // complete combination still down) to what the program last saw, on the XTEST keyboard
  // and the master alike; the grabbed key of the hold last. A key of one state there takes
  // one event; a key whose XTEST keyboard already is in that state but not the master (another
  // keyboard holds it, or let go of it while the XTEST keyboard held it) takes two.
  std::vector<std::pair<int, bool>> set_back(const std::vector<Missed>& missed, int hold_key) const {
    std::vector<std::pair<int, bool>> set;  // code, seen down
    auto add = [&](int code, bool seen_down) {
      for (const auto& s : set)
        if (s.first == code) return;
      set.push_back({code, seen_down});
    };
    for (const Missed& m : missed) add(m.code, m.repeat || !m.down);
    for (int code : kept_)
      if (pressed_.count(code)) add(code, false);
    std::stable_partition(set.begin(), set.end(), [&](const auto& s) { return s.first != hold_key; });
    std::vector<std::pair<int, bool>> changes;  // code, down
    for (const auto& [code, seen_down] : set) {
      const KeyState k = predicted(code);
      if (k.xtest != seen_down) {
        changes.push_back({code, seen_down});
      } else if (k.master != seen_down) {
        changes.push_back({code, !seen_down});
        changes.push_back({code, seen_down});
      }
    }
    return changes;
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
  static constexpr std::int64_t kStaleMs = 500;
  // The quiet spell after which keys the XTEST keyboard still holds for no one are let go of.
  static constexpr int kTidyMs = 30;

  int xkb_event_ = -1;
  bool remapped_ = false;
  std::deque<Event> pending_;
  int xtest_id_ = -1;
  // Per key: its state as the server's raw events tell it, whether its raw press has not yet
  // been matched by the held-back press, the verdict of its last press, and whether the
  // hook's XTEST keyboard holds it down for the program.
  std::array<KeyState, 256> keys_{};
  std::array<bool, 256> fresh_{};
  std::array<Verdict, 256> verdict_{};
  std::array<bool, 256> ours_{};
  // Per key: whether the user holds it down (on any keyboard, XTEST's included).
  std::array<bool, 256> held_{};
  // Hold state: from a grabbed key's press to its release the server sends the hook every
  // key event; `queue_` holds the events the program has not had, in order, `pressed_` the
  // keys pressed during the hold that are still down, `kept_` those of a complete
  // combination.
  bool holding_ = false;
  int hold_key_ = -1;
  bool hold_key_down_ = false;
  std::vector<Missed> queue_;
  // What an earlier hold had to type when a new one had begun: typed before its own events.
  std::vector<Missed> carry_;
  std::set<int> pressed_, kept_;
  // Events the server stamped with an earlier number than this came before the hook let go.
  unsigned long ungrab_serial_ = 0;
  bool offset_known_ = false;
  std::int32_t offset_ = 0;
  std::vector<Echo> typed_, to_hook_, to_program_;
  // Keys typed for the program with their grabs lifted: the number of the last request
  // lifting them and that of the key's last typed release (see pressed_while_lifted).
  struct Lifted {
    int code;
    unsigned long lifted, released;
  };
  std::vector<Lifted> lifted_;
  // Typed events whose echoes are still to come: every one as a raw event of the XTEST
  // keyboard, those typed while the hook holds the keyboard also as key events of the hold,
  // and those typed for the program as key events of a hold only when a new one has begun
  // before they were carried out (they come before that hold's keys).
  std::deque<Echo> raw_echoes_, grab_echoes_, program_echoes_;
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

std::atomic<void (*)()>& detail::hold_end_pause() {
  static std::atomic<void (*)()> pause{nullptr};
  return pause;
}

}  // namespace vorlix::platform::keyboard_hook
