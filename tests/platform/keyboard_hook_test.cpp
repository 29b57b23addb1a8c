// The keyboard hook driven through the simulated keyboard: exact-set matching, digits and
// Enter, auto-repeat, removal, key-down hooks, the callback threads and a dead listener;
// the keys held back for suppressing combinations.
#include "platform/keyboard_hook.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/keyboard_hook_backend.h"
#include "platform/keyboard_hook_sim.h"
#include "support/keyboard_layouts.h"

namespace {

namespace kh = vorlix::platform::keyboard_hook;
namespace sim = vorlix::platform::keyboard_hook::simulated;

bool g_hook_used = false;

// Installs the simulated keyboard once per process; removes what a test registered.
class KeyboardHook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool installed = false;
    if (!installed) sim::install();
    installed = true;
  }
  void SetUp() override { fresh_process_ = !g_hook_used; g_hook_used = true; }
  void TearDown() override {
    for (const kh::Handle& h : handles_) {
      try {
        h.remove();
      } catch (const kh::NotRegisteredError&) {
      }
    }
    sim::wait_idle();
    sim::clear_events();
  }

  // Registers a combination that counts its calls.
  std::atomic<int>& count(const std::string& combo, bool suppress = false) {
    auto& c = *counters_.emplace_back(std::make_unique<std::atomic<int>>(0));
    handles_.push_back(kh::add_hotkey(combo, [&c] { ++c; }, suppress));
    return c;
  }
  static void press(std::initializer_list<const char*> down) {
    for (const char* k : down) sim::key_down(k);
  }
  static void release(std::initializer_list<const char*> up) {
    for (const char* k : up) sim::key_up(k);
  }

  bool fresh_process_ = false;
  std::vector<kh::Handle> handles_;
  std::vector<std::unique_ptr<std::atomic<int>>> counters_;
};

TEST_F(KeyboardHook, FiresOnTheExactSetOfHeldKeysInAnyOrder) {
  auto& wob = count("f7+3");
  auto& wob_dec = count("f7+num decimal+3");
  sim::tap("f7+3");
  sim::wait_idle();
  EXPECT_EQ(wob, 1);
  EXPECT_EQ(wob_dec, 0);

  sim::tap("f7+num decimal+3");
  sim::wait_idle();
  EXPECT_EQ(wob, 1);
  EXPECT_EQ(wob_dec, 1);

  // The digit first and the action key last: still the same set.
  sim::tap("3+num decimal+f7");
  sim::wait_idle();
  EXPECT_EQ(wob_dec, 2);

  // One more key held makes another set: nothing fires.
  press({"left shift", "f7", "3"});
  release({"3", "f7", "left shift"});
  // Releasing a key of a larger set and pressing again fires the smaller one.
  press({"f7", "num decimal", "3"});
  release({"num decimal", "3"});
  sim::key_down("3");
  release({"3", "f7"});
  sim::wait_idle();
  EXPECT_EQ(wob, 2);
  EXPECT_EQ(wob_dec, 3);
}

TEST_F(KeyboardHook, DigitsAndEnterMatchBothKeys) {
  auto& main_or_pad = count("num add+3");
  auto& pad_only = count("num add+num 3");
  auto& enter = count("enter+1");
  auto& num_enter = count("num enter+1");
  sim::tap("num add+3");      // main-row 3
  sim::tap("num add+num 3");  // keypad 3
  sim::tap("enter+1");        // main Enter
  sim::tap("num enter+num 1");
  sim::wait_idle();
  EXPECT_EQ(main_or_pad, 2);
  EXPECT_EQ(pad_only, 1);
  EXPECT_EQ(enter, 2);
  EXPECT_EQ(num_enter, 1);
}

TEST_F(KeyboardHook, AutoRepeatDoesNotFireAgain) {
  auto& play = count("enter+5");
  sim::key_down("enter");
  sim::key_down("5");
  sim::key_down("5");  // repeat while held
  sim::key_down("enter");
  sim::key_up("5");
  sim::key_down("5");  // a new press
  release({"5", "enter"});
  sim::wait_idle();
  EXPECT_EQ(play, 2);
}

// The key-name tests run on a UK and a US keyboard.
class KeyboardHookLayout : public KeyboardHook, public ::testing::WithParamInterface<kh::Layout> {
 protected:
  void SetUp() override {
    KeyboardHook::SetUp();
    sim::set_layout(GetParam());
  }
  void TearDown() override {
    KeyboardHook::TearDown();
    sim::set_layout(kh::Layout::uk);
  }
};

TEST_P(KeyboardHookLayout, KeyNames) {
  // Every name the hotkey tables and the engine's spellings use is known.
  std::vector<std::string> known = {
      "num add", "num subtract", "num multiply", "num divide", "num decimal", "num enter", "enter", "return",
      "add", "subtract", "multiply", "divide", "decimal", "minus", "-", "=", ".", ",", "/", ";", "'", "#", "`",
      "[", "]", "\\", "backspace", "tab", "space", "esc", "escape", "insert", "delete", "home", "end",
      "page up", "page down", "up", "down", "left", "right", "caps lock", "num lock", "scroll lock",
      "print screen", "pause", "menu", "shift", "left shift", "right shift", "ctrl", "control", "left ctrl",
      "right ctrl", "alt", "alt gr", "left alt", "right alt", "windows", "left windows", "right windows", "a", "z",
      " F7 ", "NUM ADD", "~", "|", "<", "@", "*", "!"};
  for (int i = 1; i <= 24; ++i) known.push_back("f" + std::to_string(i));
  for (int d = 0; d <= 9; ++d) {
    known.push_back(std::to_string(d));
    known.push_back("num " + std::to_string(d));
  }
  for (const std::string& name : known) {
    kh::Handle h;
    EXPECT_NO_THROW(h = kh::add_hotkey(name + "+f24", [] {})) << name;
    if (h) kh::remove_hotkey(h);
  }
  for (const char* bad : {"", "   ", "bogus+3", "f7++3", "f7+", "f25", "num .", "num5", "+"}) {
    EXPECT_THROW(kh::add_hotkey(bad, [] {}), kh::KeyNameError) << bad;
  }
  EXPECT_THROW(kh::is_pressed("bogus"), kh::KeyNameError);
}

struct TypedCharacter {
  const char* character;
  kh::Layout layout;
  std::vector<const char*> keys;  // the keys that type it, in order, by their own names
};

// A character is the key that gives it on the current layout, with Shift where it takes it.
TEST_P(KeyboardHookLayout, CharactersAreTheKeysThatTypeThemOnTheLayout) {
  const TypedCharacter cases[] = {
      {"#", kh::Layout::uk, {"#"}},  // its own key beside Enter
      {"~", kh::Layout::uk, {"left shift", "#"}},
      {"\xC2\xA3", kh::Layout::uk, {"left shift", "3"}},
      {"@", kh::Layout::uk, {"right shift", "'"}},
      {"<", kh::Layout::uk, {"left shift", ","}},
      {"#", kh::Layout::us, {"left shift", "3"}},
      {"#", kh::Layout::us, {"right shift", "3"}},
      {"~", kh::Layout::us, {"left shift", "`"}},
      {"@", kh::Layout::us, {"left shift", "2"}},
      {"<", kh::Layout::us, {"<"}},  // its own key beside the left Shift
  };
  for (const TypedCharacter& c : cases) {
    if (c.layout != GetParam()) continue;
    SCOPED_TRACE(c.character);
    std::atomic<int>& fired = count(std::string(c.character) + "+8");
    for (const char* k : c.keys) sim::key_down(k);
    EXPECT_TRUE(kh::is_pressed(c.character));
    sim::tap("8");
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) sim::key_up(*it);
    EXPECT_FALSE(kh::is_pressed(c.character));
    // The key alone, without the Shift it takes, is not the character.
    sim::tap(std::string(c.keys.back()) + "+8");
    sim::wait_idle();
    EXPECT_EQ(fired, c.keys.size() == 1 ? 2 : 1);
  }
  // The characters of the other layout only.
  const char* absent = GetParam() == kh::Layout::us ? "\xC2\xA3" : "\xC2\xB4";
  EXPECT_THROW(kh::add_hotkey(std::string(absent) + "+8", [] {}), kh::KeyNameError);
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardHookLayout, kh::all_layouts(), kh::layout_name);

TEST_F(KeyboardHook, RegistrationsFollowALayoutSwitch) {
  auto& fav = count("#+8");
  sim::tap("#+8");  // UK: the key beside Enter
  sim::set_layout(kh::Layout::us);
  sim::tap("left shift+3+8");
  sim::tap("3+8");
  sim::set_layout(kh::Layout::uk);
  sim::tap("left shift+3+8");  // the pound sign now
  sim::tap("#+8");
  sim::wait_idle();
  EXPECT_EQ(fav, 3);
}

TEST_F(KeyboardHook, RemoveByHandleAndByCombination) {
  auto& first = count("f8+2");
  auto& second = count("f8+2");
  // By text, written any way: the most recent registration goes.
  kh::remove_hotkey(" F8 + 2 ");
  sim::tap("f8+2");
  sim::wait_idle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  kh::remove_hotkey(handles_[0]);
  EXPECT_THROW(kh::remove_hotkey(handles_[0]), kh::NotRegisteredError);
  EXPECT_THROW(kh::remove_hotkey("f8+2"), kh::NotRegisteredError);
  sim::tap("f8+2");
  sim::wait_idle();
  EXPECT_EQ(first, 1);

  // A callback may remove its own registration.
  kh::Handle self;
  std::atomic<int> calls{0};
  self = kh::add_hotkey("f9+1", [&] { ++calls; kh::remove_hotkey("f9+1"); }, true);
  sim::tap("f9+1");
  sim::tap("f9+1");
  EXPECT_EQ(calls, 1);
}

// Suppressing callbacks and key-down hooks run right after their key event on one firing
// thread, never on the listener's; the others later from the queue.
TEST_F(KeyboardHook, SuppressingCallbacksRunOnTheFiringThreadOthersFromTheQueue) {
  std::mutex mu;
  std::thread::id hook_thread, sync_thread, queued_thread;
  std::vector<std::string> order;
  handles_.push_back(kh::hook_key_down([&](const kh::KeyEvent&) {
    std::lock_guard l(mu);
    hook_thread = std::this_thread::get_id();
  }));
  handles_.push_back(kh::add_hotkey("num add+4", [&] {
    std::lock_guard l(mu);
    sync_thread = std::this_thread::get_id();
    order.push_back("sync");
  }, true));
  handles_.push_back(kh::add_hotkey("num decimal+4", [&] {
    std::lock_guard l(mu);
    queued_thread = std::this_thread::get_id();
    order.push_back("queued");
  }, false));

  sim::key_down("num add");
  EXPECT_TRUE(sim::key_down("4"));  // held back: a suppressing combination fired on it
  {
    std::lock_guard l(mu);
    EXPECT_EQ(order, std::vector<std::string>{"sync"});  // already ran when the event was handled
  }
  EXPECT_TRUE(sim::key_up("4"));
  EXPECT_FALSE(sim::key_up("num add"));
  EXPECT_FALSE(sim::tap("num decimal+4"));
  sim::wait_idle();

  std::lock_guard l(mu);
  EXPECT_EQ(order, (std::vector<std::string>{"sync", "queued"}));
  EXPECT_EQ(sync_thread, hook_thread);
  EXPECT_NE(queued_thread, hook_thread);
  EXPECT_NE(queued_thread, std::this_thread::get_id());
  std::vector<std::pair<std::string, bool>> held_back;
  for (const auto& e : sim::events())
    if (e.suppressed) held_back.emplace_back(e.name, e.down);
  EXPECT_EQ(held_back, (std::vector<std::pair<std::string, bool>>{{"4", true}, {"4", false}}));
}

TEST_F(KeyboardHook, KeyDownHooksAndIsPressed) {
  std::mutex mu;
  std::vector<kh::KeyEvent> seen;
  kh::Handle hook = kh::hook_key_down([&](const kh::KeyEvent& e) {
    std::lock_guard l(mu);
    seen.push_back(e);
  });
  sim::key_down("num 3");
  sim::key_down("num 3");  // repeat: not seen again
  EXPECT_TRUE(kh::is_pressed("num 3"));
  EXPECT_TRUE(kh::is_pressed("3"));
  EXPECT_FALSE(kh::is_pressed("num 4"));
  sim::key_up("num 3");
  EXPECT_FALSE(kh::is_pressed("3"));
  sim::key_down("right shift");
  EXPECT_TRUE(kh::is_pressed("shift"));
  EXPECT_FALSE(kh::is_pressed("left shift"));
  sim::key_up("right shift");
  kh::unhook(hook);
  EXPECT_THROW(kh::unhook(hook), kh::NotRegisteredError);
  sim::tap("a");

  std::lock_guard l(mu);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "num 3");
  EXPECT_TRUE(seen[0].keypad);
  EXPECT_TRUE(kh::event_matches(seen[0], "3"));
  EXPECT_TRUE(kh::event_matches(seen[0], "num 3"));
  EXPECT_FALSE(kh::event_matches(seen[0], "4"));
  EXPECT_FALSE(kh::event_matches(seen[0], "bogus"));
  EXPECT_EQ(seen[1].name, "right shift");
  EXPECT_TRUE(seen[1].modifier);
  EXPECT_FALSE(seen[0].modifier);
}

// A native key code is named as the hook's key events name that key, on the layout in use
// at the moment of the question, with or without a running listener.
TEST_F(KeyboardHook, KeyOfCodeNamesKeysAsTheirEventsDo) {
  struct Case {
    int input_code;
    const char* name;
    bool keypad;
    bool modifier;
  };
  const Case cases[] = {
      {KEY_X, "x", false, false},          {KEY_F7, "f7", false, false},
      {KEY_PAGEUP, "page up", false, false}, {KEY_TAB, "tab", false, false},
      {KEY_KPPLUS, "num add", true, false}, {KEY_BACKSLASH, "#", false, false},
      {KEY_LEFTCTRL, "left ctrl", false, true}, {KEY_RIGHTSHIFT, "right shift", false, true},
      {KEY_LEFTALT, "left alt", false, true}, {KEY_RIGHTALT, "right alt", false, true},
      {KEY_LEFTMETA, "left windows", false, true}, {KEY_CAPSLOCK, "caps lock", false, false},
  };
  for (const Case& c : cases) {
    std::optional<kh::KeyEvent> k = kh::key_of_code(c.input_code + 8);
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->name, c.name);
    EXPECT_EQ(k->keypad, c.keypad) << c.name;
    EXPECT_EQ(k->modifier, c.modifier) << c.name;
    EXPECT_EQ(k->code, c.input_code + 8);
  }
  for (int unknown : {0, -1, 7, 255, 256, 100000}) EXPECT_FALSE(kh::key_of_code(unknown)) << unknown;

  // The US layout names the key beside Enter by its own character, also while a listener runs.
  sim::set_layout(kh::Layout::us);
  EXPECT_EQ(kh::key_of_code(KEY_BACKSLASH + 8)->name, "\\");
  count("f9+1");
  sim::set_layout(kh::Layout::uk);
  EXPECT_EQ(kh::key_of_code(KEY_BACKSLASH + 8)->name, "#");
}

TEST_F(KeyboardHook, AFailingCallbackDoesNotStopTheHook) {
  handles_.push_back(kh::add_hotkey("f2+1", [] { throw std::runtime_error("boom"); }, true));
  handles_.push_back(kh::add_hotkey("f2+2", [] { throw std::runtime_error("boom"); }, false));
  auto& after = count("f2+3");
  ::testing::internal::CaptureStdout();
  sim::tap("f2+1");
  sim::tap("f2+2");
  sim::tap("f2+3");
  sim::wait_idle();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(after, 1);
  EXPECT_NE(out.find("[HOOK] Hotkey callback failed (f2+1): "), std::string::npos) << out;
  EXPECT_NE(out.find("[HOOK] Hotkey callback failed (f2+2): "), std::string::npos) << out;
}

TEST_F(KeyboardHook, ADeadListenerIsReplacedByTheNextRegistration) {
  if (fresh_process_) {
    kh::ListenerStatus none = kh::listener_status();
    EXPECT_FALSE(none.exists);
    EXPECT_FALSE(none.started);
  }
  auto& cap = count("num add+7", true);
  kh::ListenerStatus running = kh::listener_status();
  EXPECT_TRUE(running.exists && running.started && running.thread_alive);

  sim::kill_listener();
  kh::ListenerStatus dead = kh::listener_status();
  EXPECT_TRUE(dead.exists && dead.started);
  EXPECT_FALSE(dead.thread_alive);
  EXPECT_FALSE(sim::key_down("num add"));  // nobody listens: lost
  EXPECT_FALSE(kh::is_pressed("num add"));
  EXPECT_EQ(cap, 0);

  // A fresh registration brings a new listener; the older registration works again.
  auto& other = count("num add+8");
  EXPECT_TRUE(kh::listener_status().thread_alive);
  sim::tap("num add+7");
  sim::tap("num add+8");
  sim::wait_idle();
  EXPECT_EQ(cap, 1);
  EXPECT_EQ(other, 1);
}

}  // namespace

namespace {

using kh::detail::Matcher;
using kh::detail::Registration;

std::shared_ptr<Registration> registration(const Matcher& m, std::uint64_t id, const std::string& text,
                                           bool suppress) {
  auto r = std::make_shared<Registration>();
  r->id = id;
  r->sets = m.expand(text, &r->text);
  r->suppress = suppress;
  return r;
}

// The key a suppressing combination begins with is its first name that is not a modifier,
// held with the modifiers named before it (Shift too for a character typed with Shift).
TEST(KeyboardHookGrabKeys, TheFirstKeyThatIsNoModifierWithTheModifiersBeforeIt) {
  Matcher m(kh::layout_keys(kh::Layout::us));
  auto code = [&](const char* name) { return m.keys_of(name)->front(); };
  const std::vector<int> shifts = {code("left shift"), code("right shift")};
  const std::vector<int> ctrls = {code("left ctrl"), code("right ctrl")};
  struct Case {
    std::string text;
    std::vector<kh::GrabKey> grabs;
  };
  const std::vector<Case> cases = {
      {"num add+3", {{code("num add"), {}, "num add"}}},
      {"f7+num decimal+0", {{code("f7"), {}, "f7"}}},
      {"#+5", {{code("3"), shifts, "#"}}},  // "#" is Shift+3 on a US keyboard
      {"ctrl+f5", {{code("f5"), ctrls, "f5"}}},
      {"enter+3", {{code("enter"), {}, "enter"}, {m.keys_of("num enter")->front(), {}, "enter"}}},
      {"shift+ctrl", {}},  // modifiers only: nothing is held back
  };
  for (const Case& c : cases) {
    std::vector<kh::GrabKey> got = m.grab_keys_of(c.text);
    std::vector<kh::GrabKey> want = c.grabs;
    for (auto& g : want) std::sort(g.with.begin(), g.with.end());
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.text;
  }
}

// The set of held-back keys counts registrations: a key stays while one suppressing
// registration begins with it; observing registrations add none.
TEST(KeyboardHookGrabKeys, HeldBackKeysFollowTheSuppressingRegistrations) {
  Matcher m(kh::layout_keys(kh::Layout::uk));
  const std::uint64_t v0 = m.grabs_version();
  m.add(registration(m, 1, "num add+3", true));
  m.add(registration(m, 2, "num add+4", true));
  m.add(registration(m, 3, "num decimal+4", false));
  ASSERT_EQ(m.grab_keys().size(), 1u);
  EXPECT_EQ(m.grab_keys()[0].name, "num add");
  const std::uint64_t v1 = m.grabs_version();
  EXPECT_NE(v1, v0);
  m.remove(1);
  EXPECT_EQ(m.grab_keys().size(), 1u);
  EXPECT_EQ(m.grabs_version(), v1);  // the set did not change
  m.remove(2);
  EXPECT_TRUE(m.grab_keys().empty());
  EXPECT_NE(m.grabs_version(), v1);
}

// While the held keys are part of a suppressing combination, it may still complete.
TEST(KeyboardHookGrabKeys, HeldKeysThatMayStillCompleteASuppressingCombination) {
  Matcher m(kh::layout_keys(kh::Layout::uk));
  m.add(registration(m, 1, "num decimal+num divide+4", true));
  m.add(registration(m, 2, "num decimal+5", false));
  auto code = [&](const char* name) { return m.keys_of(name)->front(); };
  std::vector<std::shared_ptr<Registration>> fired;
  m.key_down(code("num decimal"), fired);
  EXPECT_TRUE(m.may_complete());
  m.key_down(code("num divide"), fired);
  EXPECT_TRUE(m.may_complete());
  m.key_down(code("num 4"), fired);
  EXPECT_FALSE(m.may_complete());  // complete: it fired
  ASSERT_EQ(fired.size(), 1u);
  m.release_all();
  m.key_down(code("num decimal"), fired);
  m.key_down(code("5"), fired);
  EXPECT_FALSE(m.may_complete());  // the observing combination is no reason to wait
  m.release_all();
  m.key_down(code("a"), fired);
  EXPECT_FALSE(m.may_complete());
}

}  // namespace

namespace {

// A session without an X11 display (Wayland alone) keeps the hook observing.
TEST(KeyboardHookX11Backend, WithoutAnX11DisplayKeysAreOnlyObserved) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  const bool can = kh::make_x11_backend()->can_suppress();
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_FALSE(can);
}

}  // namespace
