// Key events from an X11 session through XInput2 raw key events: every key press and
// release of every keyboard, whichever window has the focus, without privileges. Raw
// events can only be observed, so keys are never held back from other programs.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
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

  bool can_suppress() const override { return false; }

  std::shared_ptr<common::ThreadHandle> start(std::function<bool(int, bool)> deliver,
                                              std::function<void()> layout_changed) override {
    return common::start_thread("KbdHook", [deliver, layout_changed] { listen(deliver, layout_changed); });
  }

 private:
  static void listen(const std::function<bool(int, bool)>& deliver, const std::function<void()>& layout_changed) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
      say_once(g_no_display_said, "[HOOK] No X11 display: global hotkeys are unavailable");
      return;
    }
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) || XIQueryVersion(d, &major, &minor) != Success) {
      say_once(g_no_xinput_said, "[HOOK] The X server has no XInput2: global hotkeys are unavailable");
      XCloseDisplay(d);
      return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // A layout switch replaces the keyboard's map: XKB tells the clients that ask for it,
    // a server without XKB sends every client MappingNotify.
    int xkb_event = -1, xkb_opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(d, &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
      const unsigned int which = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(d, XkbUseCoreKbd, which, which);
    } else {
      xkb_event = -1;
    }
    XFlush(d);

    const int fd = ConnectionNumber(d);
    for (;;) {
      bool remapped = false;
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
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
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(d, cookie)) continue;
        if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
          const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
          deliver(raw->detail, cookie->evtype == XI_RawKeyPress);
        }
        XFreeEventData(d, cookie);
      }
      if (remapped) layout_changed();
      pollfd p{fd, POLLIN, 0};
      int n = ::poll(&p, 1, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The server went away: end the listener (Xlib would end the process on a read).
      char probe;
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) ||
          ((p.revents & POLLIN) && ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0)) {
        say_once(g_lost_said, "[HOOK] Lost the X11 display: the keyboard hook stopped");
        return;  // the connection is left unclosed: closing a dead one would fail the same way
      }
    }
  }
};

}  // namespace

std::unique_ptr<Backend> make_x11_backend() { return std::make_unique<X11Backend>(); }

}  // namespace vorlix::platform::keyboard_hook
