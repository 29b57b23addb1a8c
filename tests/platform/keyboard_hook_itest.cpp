// The X11 backend under the test environment's virtual display: key events sent through
// XTEST (xdotool) reach the hook and fire combinations, key-down hooks and is-pressed; the
// keys of suppressing combinations are held back from the focused window, every other key
// reaches it as typed.
#include "platform/keyboard_hook.h"
#include "platform/keyboard_hook_backend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace kh = vorlix::platform::keyboard_hook;

// Counts calls and lets the test wait for them.
struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  std::vector<std::string> names;
  void hit(const std::string& name = "") {
    {
      std::lock_guard l(mu);
      ++calls;
      names.push_back(name);
    }
    cv.notify_all();
  }
  bool wait_for(int n, double seconds) {
    std::unique_lock l(mu);
    return cv.wait_for(l, std::chrono::duration<double>(seconds), [&] { return calls >= n; });
  }
  int count() {
    std::lock_guard l(mu);
    return calls;
  }
};


// A window of the test's own that has the keyboard focus and records the key events it
// receives, by the key's unshifted symbol: "+KP_Add" for a press, "-KP_Add" for a release.
class FocusWindow {
 public:
  FocusWindow() {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 20, 20, 160, 90, 0, 0, 0);
    XSelectInput(d_, w_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(d_, w_);
    XEvent ev;
    do XWindowEvent(d_, w_, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(d_, w_, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
  }
  ~FocusWindow() {
    if (!d_) return;
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  Display* display() const { return d_; }

  // The key events received since the last call, once none came for `quiet` seconds.
  std::vector<std::string> take(double quiet = 0.25) {
    std::vector<std::string> out;
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - last < std::chrono::duration<double>(quiet)) {
      while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        const char* name = XKeysymToString(XLookupKeysym(&ev.xkey, 0));
        out.push_back((ev.type == KeyPress ? "+" : "-") + std::string(name ? name : "?"));
        last = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

// Grabs a key on the root window for the test's own connection; the server refuses it
// (BadAccess) while another client, the hook, holds that key.
// The handler may be called on the hook's thread for the hook's own connection.
std::atomic<Display*> g_grabbing{nullptr};
std::atomic<int> g_grab_error{0};
std::atomic<XErrorHandler> g_previous_handler{nullptr};
int note_grab_error(Display* d, XErrorEvent* e) {
  if (d == g_grabbing) {
    g_grab_error = e->error_code;
    return 0;
  }
  XErrorHandler previous = g_previous_handler.load();
  return previous ? previous(d, e) : 0;
}
bool grab_key(Display* d, int code, unsigned int mods) {
  g_grabbing = d;
  g_grab_error = 0;
  g_previous_handler = XSetErrorHandler(note_grab_error);
  XGrabKey(d, code, mods, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  XSetErrorHandler(g_previous_handler.load());
  g_grabbing = nullptr;
  return g_grab_error == 0;
}
// Whether the hook holds that key with these modifiers, once it has caught up (a probe
// made meanwhile could take the key before the hook).
bool held_by_hook(Display* d, int code, unsigned int mods = 0) {
  if (!kh::detail::settle_listener()) return false;
  if (!grab_key(d, code, mods)) return true;
  XUngrabKey(d, code, mods, DefaultRootWindow(d));
  XSync(d, False);
  return false;
}
int code_of(Display* d, KeySym sym) { return XKeysymToKeycode(d, sym); }

using Keys = std::vector<std::string>;

void xdotool(const std::string& args) {
  std::string cmd = "xdotool " + args;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class KeyboardHookX11 : public ::testing::Test {
 protected:
  // Switches the display's keyboard layout; the hook hears of it on its own thread.
  static void set_display_layout(const std::string& layout) {
    std::string cmd = "setxkbmap " + layout;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Types `keys` until the callback has fired `n` times in all (the hook may still be
  // reading a new layout's names): the first tries may find the old names.
  static void press_until_fired(const std::string& keys, Waiter& w, int n) {
    for (int i = 0; i < 50 && w.count() < n; ++i) {
      xdotool(keys);
      w.wait_for(n, 0.1);
    }
    ASSERT_EQ(w.count(), n) << keys;
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test environment's virtual display";
    // The listener selects its events on its own thread: wait until a key is seen.
    kh::Handle probe = kh::hook_key_down([this](const kh::KeyEvent& e) { seen_.hit(e.name); });
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i) {
      xdotool("key F12");
      ready = seen_.wait_for(1, 0.2);
    }
    kh::unhook(probe);
    ASSERT_TRUE(ready) << "no key event reached the hook";
    ASSERT_TRUE(kh::listener_status().thread_alive);
  }
  Waiter seen_;
};

TEST_F(KeyboardHookX11, XtestKeysFireCombinationsAndHooks) {
  Waiter wobble, keypad, events;
  kh::Handle h1 = kh::add_hotkey("f7+3", [&] { wobble.hit(); });
  ::testing::internal::CaptureStdout();
  kh::add_hotkey("num add+num 3", [&] { keypad.hit(); }, true);
  std::string out = ::testing::internal::GetCapturedStdout();
  // Suppression works here: the observe-only notice is not given.
  EXPECT_TRUE(kh::can_suppress());
  EXPECT_EQ(out.find("[HOOK] Keys of hotkeys still reach other programs"), std::string::npos) << out;
  kh::Handle hook = kh::hook_key_down([&](const kh::KeyEvent& e) { events.hit(e.name); });

  xdotool("keydown F7 key 3 keyup F7");
  ASSERT_TRUE(wobble.wait_for(1, 5.0));
  // The keypad 3 also serves a plain digit; the keypad combination only the keypad key.
  xdotool("keydown KP_Add key KP_Next keyup KP_Add");
  ASSERT_TRUE(keypad.wait_for(1, 5.0));
  xdotool("keydown F7 key KP_Next keyup F7");
  ASSERT_TRUE(wobble.wait_for(2, 5.0));
  EXPECT_EQ(keypad.count(), 1);

  // While a key is held down it is reported as pressed.
  xdotool("keydown F8");
  ASSERT_TRUE(events.wait_for(7, 5.0));
  EXPECT_TRUE(kh::is_pressed("f8"));
  xdotool("keyup F8");
  for (int i = 0; i < 100 && kh::is_pressed("f8"); ++i) seen_.wait_for(1000, 0.05);
  EXPECT_FALSE(kh::is_pressed("f8"));

  std::lock_guard l(events.mu);
  EXPECT_EQ(events.names, (std::vector<std::string>{"f7", "3", "num add", "num 3", "f7", "num 3", "f8"}));
  kh::remove_hotkey(h1);
  kh::remove_hotkey("num add+num 3");
  kh::unhook(hook);
}

// A character is the key that types it on the display's layout: "#" is Shift+3 on a US
// keyboard and its own key beside Enter on a UK one, and the hook follows a layout switch.
TEST_F(KeyboardHookX11, CharactersFollowTheDisplaysLayout) {
  set_display_layout("us");
  Waiter fav;
  kh::Handle h = kh::add_hotkey("#+8", [&] { fav.hit(); });
  // xdotool types "#" as the key that gives it, with Shift where the layout needs it.
  press_until_fired("keydown numbersign key 8 keyup numbersign", fav, 1);
  xdotool("keydown 3 key 8 keyup 3");  // the 3 without Shift is not "#"
  set_display_layout("gb");
  press_until_fired("keydown numbersign key 8 keyup numbersign", fav, 2);
  xdotool("keydown Shift_L keydown 3 key 8 keyup 3 keyup Shift_L");  // the pound sign now
  set_display_layout("us");
  press_until_fired("keydown numbersign key 8 keyup numbersign", fav, 3);
  EXPECT_FALSE(fav.wait_for(4, 0.3));
  kh::remove_hotkey(h);
}

// A keycode is named as the raw events of that key are, and its modifier flag follows the
// server's modifier map: a map without Super leaves the Super key a plain key.
TEST_F(KeyboardHookX11, KeyOfCodeNamesKeysAsTheirRawEvents) {
  set_display_layout("us");
  std::mutex mu;
  std::vector<kh::KeyEvent> seen;
  // The probe keys of the set-up may still come in.
  kh::Handle hook = kh::hook_key_down([&](const kh::KeyEvent& e) {
    if (e.name == "f12") return;
    {
      std::lock_guard l(mu);
      seen.push_back(e);
    }
    seen_.hit();
  });
  const int before = seen_.count();
  xdotool("key Control_L x F7 KP_Add Prior apostrophe Alt_L Shift_L Super_L");
  ASSERT_TRUE(seen_.wait_for(before + 9, 5.0));
  kh::unhook(hook);
  std::vector<kh::KeyEvent> events;
  {
    std::lock_guard l(mu);
    events = seen;
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {"left ctrl", true}, {"x", false},          {"f7", false},         {"num add", false}, {"page up", false},
      {"'", false},        {"left alt", true},    {"left shift", true}, {"left windows", true}};
  std::string names;
  for (const auto& e : events) names += "[" + e.name + "]";
  ASSERT_EQ(events.size(), expected.size()) << names;
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, expected[i].first);
    EXPECT_EQ(events[i].modifier, expected[i].second) << events[i].name;
    std::optional<kh::KeyEvent> k = kh::key_of_code(events[i].code);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->name, events[i].name);
    EXPECT_EQ(k->modifier, events[i].modifier) << k->name;
  }
  EXPECT_FALSE(kh::key_of_code(0));

  // Take Super out of the modifier map; the hook hears of the new map on its thread.
  const int super = events.back().code;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XModifierKeymap* saved = XGetModifierMapping(d);
  XModifierKeymap* without = XGetModifierMapping(d);
  for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
    without = XDeleteModifiermapEntry(without, static_cast<KeyCode>(super), mod);
  ASSERT_EQ(XSetModifierMapping(d, without), MappingSuccess);
  XSync(d, False);
  bool plain = false;
  for (int i = 0; i < 50 && !plain; ++i) {
    plain = !kh::key_of_code(super)->modifier;
    if (!plain) seen_.wait_for(1 << 30, 0.05);
  }
  EXPECT_TRUE(plain);
  EXPECT_EQ(kh::key_of_code(super)->name, "left windows");
  EXPECT_TRUE(kh::key_of_code(events.front().code)->modifier);
  XSetModifierMapping(d, saved);
  XSync(d, False);
  XFreeModifiermap(saved);
  XFreeModifiermap(without);
  XCloseDisplay(d);
  for (int i = 0; i < 50 && !kh::key_of_code(super)->modifier; ++i) seen_.wait_for(1 << 30, 0.05);
  EXPECT_TRUE(kh::key_of_code(super)->modifier);
}


// The keys of a suppressing combination never reach the focused window; its first key
// alone, a key that completes no combination, a combination registered without the flag
// and ordinary typing reach it as typed; neither fires twice.
TEST_F(KeyboardHookX11, SuppressedCombinationsHoldTheirKeysBack) {
  set_display_layout("us");
  FocusWindow win;
  ASSERT_TRUE(win.ok());
  Waiter cap, local, local_pitch;
  std::vector<kh::Handle> regs = {
      kh::add_hotkey("num add+3", [&] { cap.hit(); }, true),
      kh::add_hotkey("num decimal+4", [&] { local.hit(); }, false),
      kh::add_hotkey("num decimal+num divide+4", [&] { local_pitch.hit(); }, true)};
  Display* d = win.display();
  ASSERT_TRUE(held_by_hook(d, code_of(d, XK_KP_Add)));
  ASSERT_TRUE(held_by_hook(d, code_of(d, XK_KP_Decimal)));
  win.take(0.1);

  struct Case {
    const char* keys;
    Keys window;
    int cap, local, local_pitch;  // calls in all after the case
  };
  const Case cases[] = {
      {"keydown KP_Add key 3 keyup KP_Add", {}, 1, 0, 0},
      {"key KP_Add", {"+KP_Add", "-KP_Add"}, 1, 0, 0},
      {"keydown KP_Add key a keyup KP_Add", {"+KP_Add", "+a", "-a", "-KP_Add"}, 1, 0, 0},
      {"keydown KP_Delete key 4 keyup KP_Delete", {"+KP_Delete", "+4", "-4", "-KP_Delete"}, 1, 1, 0},
      {"keydown KP_Delete keydown KP_Divide key 4 keyup KP_Divide keyup KP_Delete", {}, 1, 1, 1},
      {"keydown KP_Delete key KP_Divide keyup KP_Delete",
       {"+KP_Delete", "+KP_Divide", "-KP_Divide", "-KP_Delete"}, 1, 1, 1},
      {"type hi3", {"+h", "-h", "+i", "-i", "+3", "-3"}, 1, 1, 1},
      // With another key held the first key begins nothing and goes straight through.
      {"keydown b key KP_Add keyup b", {"+b", "+KP_Add", "-KP_Add", "-b"}, 1, 1, 1},
      {"keydown KP_Add key 3 keyup KP_Add", {}, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    xdotool(c.keys);
    EXPECT_EQ(win.take(), c.window);
    cap.wait_for(c.cap, 1.0);
    kh::detail::wait_queue_idle();
    EXPECT_EQ(cap.count(), c.cap);
    EXPECT_EQ(local.count(), c.local);
    EXPECT_EQ(local_pitch.count(), c.local_pitch);
  }
  for (const kh::Handle& h : regs) kh::remove_hotkey(h);
}

bool num_lock_on(Display* d) {
  unsigned int state = 0;
  XkbGetIndicatorState(d, XkbUseCoreKbd, &state);
  return (state & 2u) != 0;  // the second indicator of the standard keymaps: Num Lock
}

// The lock modifiers do not matter to the hold-back, and the favorite key "#" is Shift+3
// on a US layout: the 3 with Shift held is held back, the 3 alone is not.
TEST_F(KeyboardHookX11, NumLockAndTheFavoriteKeyOnAUsLayout) {
  set_display_layout("us");
  FocusWindow win;
  ASSERT_TRUE(win.ok());
  Display* d = win.display();
  Waiter cap, fav;
  std::vector<kh::Handle> regs = {kh::add_hotkey("num add+3", [&] { cap.hit(); }, true),
                                  kh::add_hotkey("#+5", [&] { fav.hit(); }, true)};
  ASSERT_TRUE(held_by_hook(d, code_of(d, XK_KP_Add)));
  ASSERT_TRUE(held_by_hook(d, code_of(d, XK_3), ShiftMask));
  const bool was_on = num_lock_on(d);
  int captures = 0;
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "Num Lock on" : "Num Lock off");
    if (num_lock_on(d) != on) xdotool("key Num_Lock");
    win.take(0.1);
    ASSERT_EQ(num_lock_on(d), on);
    xdotool("keydown KP_Add key 3 keyup KP_Add");
    EXPECT_EQ(win.take(), Keys{});
    EXPECT_TRUE(cap.wait_for(++captures, 2.0));
    xdotool("key KP_Add");
    EXPECT_EQ(win.take(), (Keys{"+KP_Add", "-KP_Add"}));
  }
  if (num_lock_on(d) != was_on) xdotool("key Num_Lock");
  win.take(0.1);

  xdotool("keydown Shift_L keydown 3 key 5 keyup 3 keyup Shift_L");
  EXPECT_EQ(win.take(), (Keys{"+Shift_L", "-Shift_L"}));
  EXPECT_TRUE(fav.wait_for(1, 2.0));
  xdotool("key numbersign");  // "#" alone: Shift and 3 reach the window
  EXPECT_EQ(win.take(), (Keys{"+Shift_L", "+3", "-Shift_L", "-3"}));  // in the order xdotool types them
  xdotool("key 3 5");
  EXPECT_EQ(win.take(), (Keys{"+3", "-3", "+5", "-5"}));
  EXPECT_EQ(fav.count(), 1);
  EXPECT_EQ(cap.count(), 2);
  for (const kh::Handle& h : regs) kh::remove_hotkey(h);
}

// The user lets go of the key that began a hold in the moment between the hook's look at the
// server and its setting back of the keys it is to give back (a moment a busy machine makes
// long): the server's own grab ends with that release, and what the hook sets back for
// itself never reaches the focused program, which gets each key once.
std::atomic<Display*> g_user_typing{nullptr};
std::atomic<int> g_user_lets_go{-1};
void user_lets_go_of_the_key() {
  Display* d = g_user_typing.load();
  const int code = g_user_lets_go.exchange(-1);
  if (!d || code < 0) return;
  XTestFakeKeyEvent(d, static_cast<unsigned int>(code), False, CurrentTime);
  XSync(d, False);
}

TEST_F(KeyboardHookX11, AReleaseOfTheGrabbedKeyAsTheHoldEndsLeavesTheProgramEachKeyOnce) {
  set_display_layout("us");
  FocusWindow win;
  ASSERT_TRUE(win.ok());
  Display* d = win.display();
  Waiter fav;
  kh::Handle h = kh::add_hotkey("#+5", [&] { fav.hit(); }, true);
  ASSERT_TRUE(held_by_hook(d, code_of(d, XK_3), ShiftMask));
  Display* user = XOpenDisplay(nullptr);
  ASSERT_NE(user, nullptr);
  g_user_typing = user;
  g_user_lets_go = code_of(d, XK_3);
  kh::detail::hold_end_pause() = &user_lets_go_of_the_key;
  // "#" begins the hold; Shift let go of first ends it with 3 still down, and 3 comes up
  // inside the hold's end.
  xdotool("keydown Shift_L keydown 3 keyup Shift_L");
  const Keys got = win.take(0.5);
  kh::detail::hold_end_pause() = nullptr;
  EXPECT_EQ(g_user_lets_go.load(), -1) << "the hold never ended";
  EXPECT_EQ(got, (Keys{"+Shift_L", "+3", "-Shift_L", "-3"}));
  xdotool("key 3");
  EXPECT_EQ(win.take(), (Keys{"+3", "-3"}));
  EXPECT_EQ(fav.count(), 0);
  g_user_typing = nullptr;
  XCloseDisplay(user);
  kh::remove_hotkey(h);
}

// A key another program has grabbed cannot be held back: the hook says so once, naming the
// key, and its combination still fires from the observed key events.
TEST_F(KeyboardHookX11, AKeyAnotherProgramHoldsIsOnlyObserved) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const int f9 = code_of(other, XK_F9);
  // As programs grab keys: with every state of Caps Lock and Num Lock.
  for (unsigned int mods : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}})
    ASSERT_TRUE(grab_key(other, f9, mods));
  Waiter taken, free_key;
  ::testing::internal::CaptureStdout();
  kh::Handle h1 = kh::add_hotkey("f9+6", [&] { taken.hit(); }, true);
  kh::Handle h2 = kh::add_hotkey("f11+6", [&] { free_key.hit(); }, true);
  FocusWindow win;
  ASSERT_TRUE(win.ok());
  const bool held = held_by_hook(win.display(), code_of(win.display(), XK_F11));
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(held);
  EXPECT_NE(out.find("[HOOK] Another program holds the key \"f9\": hotkeys that begin with it still work, but the "
                     "key also reaches other programs"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("f11"), std::string::npos) << out;
  win.take(0.1);
  xdotool("keydown F9 key 6 keyup F9");
  EXPECT_TRUE(taken.wait_for(1, 2.0));
  xdotool("keydown F11 key 6 keyup F11");
  EXPECT_TRUE(free_key.wait_for(1, 2.0));
  EXPECT_EQ(win.take(), Keys{});  // F9 went to the program that grabbed it, F11 to the hook
  XUngrabKey(other, f9, AnyModifier, DefaultRootWindow(other));
  XCloseDisplay(other);
  kh::remove_hotkey(h1);
  kh::remove_hotkey(h2);
}


// ---------------------------------------------------------------------------------------------
// The hold-back as a user meets it: the hook runs in a program of its own (this test program
// again, running only the helper below), so that it can be stopped and kept busy while keys
// are typed; a window of the test records what the focused program receives.

// The helper: the suppressing combinations of the cases below; "hook: ready" once it holds
// their keys, then a line per callback. A plain test run skips it.
TEST(KeyboardHookHelperProcess, HoldsKeysForTheHoldBackTest) {
  if (!std::getenv("VORLIX_HOOK_HELPER")) GTEST_SKIP() << "the helper process of the hold-back test";
  auto say = [](const std::string& text) {
    const std::string line = "hook: " + text + "\n";
    if (::write(1, line.data(), line.size()) < 0) std::_Exit(1);
  };
  kh::add_hotkey("num add+3", [&] { say("capture"); }, true);
  kh::add_hotkey("e+f10", [&] { say("e"); }, true);  // a letter that begins a combination
  kh::add_hotkey("num add+9", [&] {
    say("busy");
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }, true);
  // The listener may not have started yet.
  bool settled = false;
  for (int i = 0; i < 100 && !settled; ++i) {
    settled = kh::detail::settle_listener(0.1);
    if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!settled) std::_Exit(1);
  say("ready");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

class HookProcess {
 public:
  HookProcess() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> env_text = {"VORLIX_HOOK_HELPER=1"};
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=KeyboardHookHelperProcess.*";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~HookProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  void signal(int sig) { ::kill(pid_, sig); }
  // Its lines so far ("capture", "busy", ...), after waiting up to `seconds` for `until`.
  std::vector<std::string> lines(double seconds = 0, const std::string& until = "") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0) {
        char buf[512];
        const ssize_t n = ::read(out_, buf, sizeof(buf));
        if (n <= 0) break;
        text_.append(buf, static_cast<size_t>(n));
        if (!until.empty() && text_.find("hook: " + until + "\n") != std::string::npos) break;
        continue;
      }
      break;
    }
    std::vector<std::string> out;
    for (size_t at = 0; (at = text_.find("hook: ", at)) != std::string::npos;) {
      const size_t end_of_line = text_.find('\n', at);
      if (end_of_line == std::string::npos) break;
      out.push_back(text_.substr(at + 6, end_of_line - at - 6));
      at = end_of_line;
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

// Keys down on any keyboard device of the display, as "device:keycode".
std::vector<std::string> keys_down(Display* d) {
  std::vector<std::string> out;
  char map[32];
  XQueryKeymap(d, map);
  for (int k = 0; k < 256; ++k)
    if (map[k / 8] & (1 << (k % 8))) out.push_back("core:" + std::to_string(k));
  int n = 0;
  XDeviceInfo* devices = XListInputDevices(d, &n);
  for (int i = 0; devices && i < n; ++i) {
    if (devices[i].use != IsXExtensionKeyboard) continue;
    XDevice* dev = XOpenDevice(d, devices[i].id);
    if (!dev) continue;
    if (XDeviceState* state = XQueryDeviceState(d, dev)) {
      const XInputClass* c = state->data;
      for (int j = 0; j < state->num_classes; ++j) {
        if (c->c_class == KeyClass) {
          const auto* keys = reinterpret_cast<const XKeyState*>(c);
          for (int k = 0; k < keys->num_keys && k < 256; ++k)
            if (keys->keys[k / 8] & (1 << (k % 8))) out.push_back(std::string(devices[i].name) + ":" + std::to_string(k));
        }
        c = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(c) + c->length);
      }
      XFreeDeviceState(state);
    }
    XCloseDevice(d, dev);
  }
  if (devices) XFreeDeviceList(devices);
  return out;
}

// Whether another client gets the whole keyboard (as a screen locker takes it).
bool another_client_grabs_keyboard() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool ok = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XUngrabKeyboard(d, CurrentTime);
  XCloseDisplay(d);
  return ok;
}

// The key events of a text as typed: each character's press and release, or with `overlap`
// the next key pressed before the last one comes up ("+t +h -t +e -h ...").
Keys typing(const std::string& text, bool overlap) {
  auto name = [](char c) {
    if (c == ' ') return std::string("space");
    if (c == '+') return std::string("KP_Add");
    return std::string(1, c);
  };
  Keys out;
  std::string held;  // with overlap, the key still down
  for (char c : text) {
    // A key cannot go down again before it is up.
    if (!held.empty() && held == name(c)) {
      out.push_back("-" + held);
      held.clear();
    }
    out.push_back("+" + name(c));
    if (!held.empty()) out.push_back("-" + held);
    held = name(c);
    if (!overlap) {
      out.push_back("-" + held);
      held.clear();
    }
  }
  if (!held.empty()) out.push_back("-" + held);
  return out;
}

// Events with every "-X +X" taken out (the server's auto-repeat of a held key, and a key
// typed twice), and how many were.
Keys without_repeats(const Keys& events, int* repeats) {
  Keys out;
  *repeats = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i + 1 < events.size() && events[i][0] == '-' && events[i + 1] == "+" + events[i].substr(1)) {
      ++*repeats;
      ++i;
      continue;
    }
    out.push_back(events[i]);
  }
  return out;
}

// Where two event lists part, with a few events either side: the lists of the typing cases
// are longer than the part of a list a failed comparison shows.
std::string where_they_part(const Keys& got, const Keys& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto around = [&](const Keys& k) {
    std::string out;
    for (size_t j = i >= 3 ? i - 3 : 0; j < k.size() && j < i + 8; ++j) out += (j == i ? "[" : " ") + k[j] + (j == i ? "]" : "");
    return out;
  };
  return "from event " + std::to_string(i) + ": got" + around(got) + " / expected" + around(want);
}

// Every key the user types that completes no suppressing combination reaches the focused
// window exactly once and in order, with its auto-repeat; the keys of a completed one never
// do; the keyboard is never held beyond the grabbed key's physical press, whatever the hook
// is doing; and no key stays down on any device.
TEST_F(KeyboardHookX11, HeldKeysNeverCostTheUserAKey) {
  set_display_layout("us");
  FocusWindow win;
  ASSERT_TRUE(win.ok());
  Display* d = win.display();
  HookProcess hook;
  ASSERT_EQ(hook.lines(10.0, "ready"), Keys{"ready"});
  Display* typist = XOpenDisplay(nullptr);
  ASSERT_NE(typist, nullptr);
  const std::string text = "the needle sees 3 geese + 3 + e3";

  // Steps: "+Key"/"-Key" press/release (then `gap_ms`), "~N" wait N ms, "STOP"/"CONT" the hook
  // program, "GRAB" another client must get the whole keyboard now.
  struct Case {
    const char* name;
    Keys steps;
    int gap_ms;
    Keys window;  // what the window receives, the server's repeats taken out
    Keys hook;    // the hook's callbacks
    int repeats_at_least = 0;
  };
  const Case cases[] = {
      {"the first key alone", {"+KP_Add", "-KP_Add"}, 20, {"+KP_Add", "-KP_Add"}, {}},
      {"a completed combination", {"+KP_Add", "+3", "-3", "-KP_Add"}, 20, {}, {"capture"}},
      {"the first key held past the repeat delay, completing nothing",
       {"+KP_Add", "~1200", "-KP_Add"}, 20, {"+KP_Add", "-KP_Add"}, {}, 5},
      {"an ungrabbed key held as long, beside it",
       {"+KP_Subtract", "~1200", "-KP_Subtract"}, 20, {"+KP_Subtract", "-KP_Subtract"}, {}, 5},
      {"the first key held past the repeat delay, then completed",
       {"+KP_Add", "~1200", "+3", "-3", "-KP_Add"}, 20, {}, {"capture"}},
      {"the first key held past the repeat delay, then a key that completes nothing",
       {"+KP_Add", "~1200", "+a", "-a", "-KP_Add"}, 20, {"+KP_Add", "+a", "-a", "-KP_Add"}, {}, 5},
      {"a letter that begins a combination, held and completed", {"+e", "~900", "+F10", "-F10", "-e"}, 20, {}, {"e"}},
      // (Faster typing, at any speed, is the typing benchmark's.) A key comes 10 ms after the
      // last, faster than anyone types: a letter that begins a combination is held back up
      // to its release, and the hook has those 10 ms to type it for the program before the
      // next key reaches it, however busy the machine, every core of it taken by other work
      // (at 5 ms a busy machine's scheduling delays alone sometimes took longer).
      {"fast typing", typing(text, false), 10, typing(text, false), {}},
      {"fast overlapping typing", typing(text, true), 10, typing(text, true), {}},
      {"a busy callback",
       [&] {
         Keys k = {"+KP_Add", "+9", "-9", "-KP_Add", "GRAB"};
         for (const std::string& e : typing(text, false)) k.push_back(e);
         return k;
       }(),
       10, typing(text, false), {"busy"}},
      {"a stopped program with the first key down, then another client grabbing the keyboard",
       {"+KP_Add", "~100", "STOP", "-KP_Add", "GRAB", "+a", "-a", "+b", "-b", "~1000", "CONT", "~300"}, 20,
       {"+a", "-a", "+b", "-b"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.take(0.1);
    const size_t lines_before = hook.lines().size();
    for (const std::string& step : c.steps) {
      if (step == "STOP") {
        hook.signal(SIGSTOP);
      } else if (step == "CONT") {
        hook.signal(SIGCONT);
      } else if (step == "GRAB") {
        EXPECT_TRUE(another_client_grabs_keyboard());
      } else if (step[0] == '~') {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(1))));
      } else {
        const KeySym sym = XStringToKeysym(step.substr(1).c_str());
        ASSERT_NE(sym, NoSymbol) << step;
        XTestFakeKeyEvent(typist, XKeysymToKeycode(typist, sym), step[0] == '+', CurrentTime);
        XFlush(typist);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
      }
    }
    const Keys got = win.take(0.4);
    int got_pairs = 0, typed_pairs = 0;
    const Keys got_once = without_repeats(got, &got_pairs), want_once = without_repeats(c.window, &typed_pairs);
    EXPECT_EQ(got_once, want_once) << where_they_part(got_once, want_once);
    if (c.repeats_at_least > 0) {
      EXPECT_GE(got_pairs - typed_pairs, c.repeats_at_least);
    } else {
      // No repeats: every event is one typed, so a key doubled or lost shows in the count
      // (keys arriving swapped can make or break a "-X +X" pair, which is no repeat).
      EXPECT_EQ(got.size(), c.window.size());
    }
    std::vector<std::string> lines = hook.lines(c.hook.empty() ? 0.0 : 2.0, c.hook.empty() ? "" : c.hook.back());
    EXPECT_EQ(Keys(lines.begin() + static_cast<long>(std::min(lines_before, lines.size())), lines.end()), c.hook);
    EXPECT_EQ(keys_down(d), Keys{});
  }
  XCloseDisplay(typist);
}

}  // namespace
