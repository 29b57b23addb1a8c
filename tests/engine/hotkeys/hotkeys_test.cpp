// The engine's hotkeys on the simulated keyboard: key names and spellings, the registration
// counts of the key maps, every binding's combination -> operation, arguments, label and
// suppress flag, the guard and its rate limit, and the small services of the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "engine/hotkeys/hotkey_config.h"
#include "platform/support/keyboard_layouts.h"
#include "engine/support/hotkey_support.h"

namespace vorlix::test {
namespace {

using namespace vorlix::vorlix_engine_embeddable;
namespace kh = vorlix::platform::keyboard_hook;
using Calls = std::vector<std::string>;

TEST(HotkeyKeyNames, NormalisesThroughTheSpellingTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"  NUM Enter ", "enter"},    {"numpad enter", "enter"},   {"F7", "f7"},
      {"Subtract", "num subtract"}, {"-", "-"},                  {".", "."},
      {"+", "num add"},             {"*", "num multiply"},       {"/", "num divide"},
      {"add", "add"},               {"multiply", "multiply"},    {"divide", "divide"},
      {"\\", "\\"},                 {"decimal", "num decimal"},  {"NUM.", "num decimal"},
      {"NumDecimal", "num decimal"}, {"num 5", "num 5"},         {"num5", "num5"},
      {"Num Page Up", "page up"},   {"ctrl+num enter", "ctrl+num enter"},  // a combination is not split
      {"", ""},                     {"\xC3\x84", "\xC3\xA4"},    // a non-ASCII key name is lower-cased too
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(_norm(in), out) << '"' << in << '"';
}

class HotkeyRegistration : public HotkeyTest {};

// The registrations on a UK and on a US keyboard (where the favorite key "#" is Shift+3).
class HotkeyRegistrationOnLayout : public HotkeyRegistration, public ::testing::WithParamInterface<kh::Layout> {
 protected:
  void SetUp() override {
    HotkeyRegistration::SetUp();
    sim::set_layout(GetParam());
  }
};
INSTANTIATE_TEST_SUITE_P(Layouts, HotkeyRegistrationOnLayout, kh::all_layouts(), kh::layout_name);

TEST_F(HotkeyRegistration, ResolvingProbesTheHookAndLeavesNoProbeBehind) {
  EXPECT_EQ(_resolve_key("num subtract"), "num subtract");
  EXPECT_EQ(_resolve_key("num decimal"), "num decimal");
  EXPECT_EQ(_resolve_key("f7"), "f7");
  EXPECT_EQ(_resolve_key("no such key"), "no such key");  // refused everywhere: the key itself
  EXPECT_EQ(_resolve_key(""), "");
  for (const char* probe : {"num subtract+f24", "num decimal+f24", "f7+f24"})
    EXPECT_THROW(kh::remove_hotkey(probe), kh::NotRegisteredError) << probe;
}

struct CountCase {
  const char* name;
  std::optional<common::json> map;  // none: no hotkey file
  std::size_t count;
};

TEST_P(HotkeyRegistrationOnLayout, RegistersTheCountsOfEachKeyMap) {
  const CountCase cases[] = {
      {"every key", every_key_map(), 861},
      {"full default", hotkey_config::DEFAULT_HOTKEYS, 201},
      {"tenkeyless default", hotkey_config::DEFAULT_HOTKEYS_TKL, 201},
      {"no file (fallback map)", std::nullopt, 261},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(appdir / "hotkeys.json");
    if (c.map) write_hotkeys(*c.map);
    capture_stdout();
    setup_hotkeys();
    std::string out = stdout_text();
    EXPECT_EQ(state()._hotkey_handlers.load().size(), c.count);
    EXPECT_EQ(registered_bindings().size(), c.count);
    EXPECT_EQ(state()._key_event_hooks.load().size(), 1u);
    if (!c.map) {
      EXPECT_NE(out.find("[WARN] Failed to load hotkeys, using defaults: Hotkeys file not found\n"),
                std::string::npos);
      EXPECT_EQ(state().current_hotkeys.load()["play"], "num enter");
    } else {
      EXPECT_EQ(out.find("[WARN]"), std::string::npos);
      EXPECT_EQ(state().current_hotkeys.load(), *c.map);
    }
    ASSERT_TRUE(reload_hotkeys());  // leaves the same count: nothing registered twice
    EXPECT_EQ(registered_bindings().size(), c.count);
    EXPECT_EQ(state()._key_event_hooks.load().size(), 1u);
    remove_all();
  }
}

TEST_F(HotkeyRegistration, UnassignedKeysLeaveTheirCombinationsOut) {
  // The default map has no reverse key: nothing reversed exists. No stop key: no stop.
  common::json map = hotkey_config::DEFAULT_HOTKEYS;
  map["stop"] = "";
  write_hotkeys(map);
  setup_hotkeys();
  std::vector<Binding> b = registered_bindings();
  EXPECT_EQ(b.size(), 200u);
  for (const Binding& x : b) {
    const std::string& l = x.label;
    EXPECT_FALSE(l.rfind("rev", 0) == 0 || l.find("_rev") != std::string::npos || l.find("locrev") == 0 ||
                 l == "stop")
        << l;
    // Effect labels: name, local, reverse, sign, "_", slot.
    if (l.rfind("wobble", 0) == 0 || l.rfind("rap", 0) == 0) {
      std::string flags = l.substr(l.rfind("wobble", 0) == 0 ? 6 : 3);
      EXPECT_EQ(flags[1], '0') << l;
    }
  }
}

TEST_F(HotkeyRegistration, FileProblemsFallBackAndNullOrOddValuesLeaveActionsUnassigned) {
  capture_stdout();
  write_bytes(appdir / "hotkeys.json", "{ not json");
  setup_hotkeys();
  remove_all();
  write_bytes(appdir / "hotkeys.json", "[1, 2]");
  setup_hotkeys();
  std::string out = stdout_text();
  std::size_t first = out.find("[WARN] Failed to load hotkeys, using defaults: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("[WARN] Failed to load hotkeys, using defaults: ", first + 1), std::string::npos);
  EXPECT_EQ(registered_bindings().size(), 261u);
  EXPECT_EQ(state().current_hotkeys.load()["reverse"], "num subtract");
  remove_all();

  // Only a capture key in capitals with a blank behind it: every other action its default
  // (as the fallback map); a wobble key stored as null, or as a number, is unassigned.
  write_hotkeys({{"capture", "NUM ADD "}, {"wobble", nullptr}, {"rap", 5}});
  setup_hotkeys();
  std::vector<Binding> b = registered_bindings();
  EXPECT_EQ(b.size(), 261u - 40u - 80u);
  EXPECT_TRUE(std::any_of(b.begin(), b.end(), [](const Binding& x) { return x.combination == "num add+0"; }));
  EXPECT_TRUE(std::any_of(b.begin(), b.end(), [](const Binding& x) { return x.combination == "f10"; }));
  EXPECT_TRUE(std::none_of(b.begin(), b.end(), [](const Binding& x) { return x.combination.rfind("f7", 0) == 0; }));
}

struct Row {
  const char* combination;
  const char* label;
  const char* call;
  bool suppress;
};

// What a sample of every kind of binding calls, with pitch_down 6 and pitch_up 5.
const Row kRows[] = {
    {"num add+3", "cap3", "capture_and_save(3)", true},
    {"enter+0", "play0", "play_slot(0)", true},
    {"num divide+7", "pd7", "pitch_play(7,-6)", true},
    {"num multiply+1", "pu1", "pitch_play(1,5)", true},
    {"num subtract+2", "rev2", "reverse_play(2)", true},
    {"num decimal+4", "loc4", "local_play(4)", false},
    {"num decimal+num divide+5", "loc_pd5", "local_pitch_play(5,-6)", true},
    {"num decimal+num multiply+5", "loc_pu5", "local_pitch_play(5,5)", true},
    {"num decimal+num subtract+6", "loc_rev6", "local_reverse_play(6)", true},
    {"#+8", "fav8", "save_favorite_hotkey(8)", true},
    {"num subtract+num divide+9", "revpd9", "reverse_pitch_play(9,-6)", true},
    {"num subtract+num multiply+9", "revpu9", "reverse_pitch_play(9,5)", true},
    {"num decimal+num subtract+num divide+1", "locrevpd1", "local_reverse_pitch_play(1,-6)", true},
    {"num decimal+num subtract+num multiply+1", "locrevpu1", "local_reverse_pitch_play(1,5)", true},
    {"end", "stop", "stop_playback()", false},
    {"f7+3", "wob3", "wobble_play(3)", true},
    {"f7+num decimal+3", "wob_loc3", "wobble_local_play(3)", false},
    {"f7+num subtract+3", "wob_rev3", "wobble_reverse_play(3)", true},
    {"f7+num decimal+num subtract+3", "wob_loc_rev3", "wobble_local_reverse_play(3)", false},
    {"f7+num divide+0", "wobble00-1_0", "fx_play(0,wobble,reverse=0,local=0,-6)", true},
    {"f7+num decimal+num divide+0", "wobble10-1_0", "fx_play(0,wobble,reverse=0,local=1,-6)", true},
    {"f8+3", "echo000_3", "fx_play(3,echo,reverse=0,local=0,0)", true},
    {"f8+num decimal+3", "echo100_3", "fx_play(3,echo,reverse=0,local=1,0)", false},
    {"f8+num decimal+num divide+3", "echo10-1_3", "fx_play(3,echo,reverse=0,local=1,-6)", true},
    {"f9+num subtract+num multiply+4", "robot011_4", "fx_play(4,robot,reverse=1,local=0,5)", true},
    {"f11+num decimal+num subtract+7", "stutter110_7", "fx_play(7,stutter,reverse=1,local=1,0)", false},
    {"f12+num subtract+5", "scramble010_5", "fx_play(5,scramble,reverse=1,local=0,0)", true},
    {"f2+num decimal+num subtract+num multiply+9", "rap111_9", "fx_play(9,rap,reverse=1,local=1,5)", true},
};

TEST_P(HotkeyRegistrationOnLayout, EveryCombinationReachesItsOneOperation) {
  write_hotkeys(every_key_map());
  state().pitch_down.store(6);
  state().pitch_up.store(5);
  setup_hotkeys();
  std::vector<Binding> bindings = registered_bindings();
  ASSERT_EQ(bindings.size(), 861u);

  std::map<std::string, Binding> by_combination;
  std::set<std::string> labels;
  for (const Binding& b : bindings) {
    EXPECT_TRUE(by_combination.emplace(b.combination, b).second) << "twice: " << b.combination;
    EXPECT_TRUE(labels.insert(b.label).second) << "label twice: " << b.label;
  }
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.combination);
    auto it = by_combination.find(r.combination);
    ASSERT_NE(it, by_combination.end());
    EXPECT_EQ(it->second.label, r.label);
    EXPECT_EQ(it->second.suppress, r.suppress);
    EXPECT_EQ(sim::tap(r.combination), r.suppress);  // held back from other programs, or not
    EXPECT_EQ(calls(), Calls{r.call});
  }
  // Every one of the 861: its keys, and only those, reach exactly one operation, and the
  // suppress flag is what the keyboard sees. (The clock stands still: each label fires once.)
  std::map<std::string, int> per_operation;
  for (const Binding& b : bindings) {
    if (std::any_of(std::begin(kRows), std::end(kRows), [&](const Row& r) { return b.combination == r.combination; }))
      continue;
    SCOPED_TRACE(b.combination);
    EXPECT_EQ(sim::tap(b.combination), b.suppress);
    Calls c = calls();
    ASSERT_EQ(c.size(), 1u);
    ++per_operation[c[0].substr(0, c[0].find('('))];
  }
  for (const Row& r : kRows)  // the sample rows above
    ++per_operation[std::string(r.call).substr(0, std::string(r.call).find('('))];
  EXPECT_EQ(per_operation["fx_play"], 80 + 600);
  EXPECT_EQ(per_operation["capture_and_save"], 10);
  EXPECT_EQ(per_operation["stop_playback"], 1);
}

// A hook that refuses the keypad names "num divide" and "num decimal" but takes "divide"
// and "decimal": the default map's pitch-down and local keys fall back to those spellings.
TEST_F(HotkeyRegistration, RefusedKeypadNamesFallBackToTheirWorkingSpellings) {
  std::vector<std::string> refused;
  hotkey_ops().add_hotkey = [&](std::string_view combination, kh::Callback cb, bool suppress) {
    std::string text(combination);
    for (const char* name : {"num divide", "num decimal"}) {
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        std::size_t end = at + std::string(name).size();
        if ((at == 0 || text[at - 1] == '+') && (end == text.size() || text[end] == '+')) {
          refused.push_back(text);
          throw kh::KeyNameError("refused");
        }
      }
    }
    return kh::add_hotkey(combination, std::move(cb), suppress);
  };
  write_hotkeys(hotkey_config::DEFAULT_HOTKEYS);
  setup_hotkeys();
  std::map<std::string, std::string> label_of;
  for (const Binding& b : registered_bindings()) label_of[b.combination] = b.label;

  // Each slot tries the configured key first, then the next spelling of its list.
  for (int s = 0; s < 10; ++s) {
    const std::string d = std::to_string(s);
    EXPECT_EQ(label_of["divide+" + d], "pd" + d);
    EXPECT_EQ(label_of["decimal+" + d], "loc" + d);
    EXPECT_NE(std::find(refused.begin(), refused.end(), "num divide+" + d), refused.end());
    // Local plus pitch keeps the configured keys: tried, refused, left out.
    EXPECT_NE(std::find(refused.begin(), refused.end(), "num decimal+num divide+" + d), refused.end());
    EXPECT_NE(std::find(refused.begin(), refused.end(), "num decimal+num multiply+" + d), refused.end());
    EXPECT_EQ(label_of.count("num decimal+num multiply+" + d), 0u);
    // The later rows take the working spellings.
    EXPECT_EQ(label_of["f7+decimal+" + d], "wob_loc" + d);
    EXPECT_EQ(label_of["f7+divide+" + d], "wobble00-1_" + d);
    EXPECT_EQ(label_of["f7+decimal+divide+" + d], "wobble10-1_" + d);
    EXPECT_EQ(label_of["num subtract+decimal+divide+" + d], "rap10-1_" + d);
  }
  for (const auto& [combination, label] : label_of)
    EXPECT_EQ(combination.find("num d"), std::string::npos) << combination << " (" << label << ")";
  EXPECT_EQ(label_of.size(), 201u - 20u);  // all but the twenty local plus pitch bindings

  // The working spellings are the keypad keys all the same.
  sim::tap("num divide+3");
  EXPECT_EQ(calls(), Calls{"pitch_play(3,-4)"});
  sim::tap("num decimal+3");
  EXPECT_EQ(calls(), Calls{"local_play(3)"});
  sim::tap("num subtract+num decimal+num divide+4");
  EXPECT_EQ(calls(), Calls{"fx_play(4,rap,reverse=0,local=1,-4)"});
}

TEST_F(HotkeyRegistration, PitchIsReadWhenTheKeyFires) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  sim::tap("num divide+2");
  state().pitch_down.store(7);
  clock.advance(1.0);
  sim::tap("num divide+2");
  state().pitch_up.store(2);
  sim::tap("f8+num multiply+2");
  EXPECT_EQ(calls(), (Calls{"pitch_play(2,-4)", "pitch_play(2,-7)", "fx_play(2,echo,reverse=0,local=0,2)"}));
}

TEST_F(HotkeyRegistration, KeyAloneOrDigitAloneDoesNothing) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  sim::tap("num add");
  sim::tap("0");
  sim::tap("left shift+num add+0");  // one key more: another set
  EXPECT_EQ(calls(), Calls{});
  sim::tap("num add+0");
  sim::tap("num add+num 0");  // the keypad digit counts as the digit
  clock.advance(0.3);
  sim::tap("num add+num 0");
  EXPECT_EQ(calls(), (Calls{"capture_and_save(0)", "capture_and_save(0)"}));
}

// ---------------------------------------------------------------------------------------------
// Guard

class HotkeyGuard : public HotkeyTest {
 protected:
  std::vector<std::string> ran;
  kh::Callback guarded(const std::string& label) {
    return rate_limit(label, [this, label] { ran.push_back(label); });
  }
};

TEST_F(HotkeyGuard, RepeatOfTheSameLabelWithinTheLimitIsDropped) {
  auto cap3 = guarded("cap3"), cap4 = guarded("cap4"), play3 = guarded("play3"), stop = guarded("stop");
  cap3();                // 10.0
  clock.set(10.1);
  cap4();                // another slot: runs
  play3();               // another action: runs
  clock.set(10.2);
  cap3();                // 0.2 s after: dropped
  clock.set(10.3);
  cap3();                // 0.3 s after the accepted one: runs
  stop();
  clock.set(10.5);
  stop();                // one window for stop, whatever slot
  clock.set(10.7);
  stop();
  EXPECT_EQ(ran, (std::vector<std::string>{"cap3", "cap4", "play3", "cap3", "stop", "stop"}));
}

TEST_F(HotkeyGuard, FailingHandlerIsReportedAndStillStamped) {
  int runs = 0;
  auto failing = rate_limit("pd3", [&] {
    ++runs;
    throw std::runtime_error("device went away");
  });
  capture_stdout();
  failing();
  clock.advance(0.1);
  failing();
  EXPECT_EQ(stdout_text(), "[ERROR] Hotkey callback error (pd3): device went away\n");
  EXPECT_EQ(runs, 1);
}

TEST_F(HotkeyGuard, RunsOnlyWhileTheEngineHasACaptureSourceOrPassThrough) {
  auto cap = guarded("cap1");
  state()._passthrough_stream.store(nullptr);
  cap();  // nothing runs and nothing is stamped
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(state()._last_action.load().empty());

  state()._capture_stream.store(std::make_shared<FakeStream>("cap"));  // the "ab" input stream
  cap();
  state()._capture_stream.store(nullptr);
  clock.advance(1.0);
  // The loopback capture has no input stream and still counts while its thread runs.
  common::Event worker_ends;
  ThreadPtr loopback = common::start_thread("loopback", [&] { worker_ends.wait(); });
  state()._loopback_thread.store(loopback);
  cap();
  EXPECT_EQ(ran, (std::vector<std::string>{"cap1", "cap1"}));
  // Its worker ended (a read error): the monitor is building it again, and a capture meanwhile
  // runs to tell that it cannot be saved rather than doing nothing.
  worker_ends.set();
  ASSERT_TRUE(loopback->join(5.0));
  clock.advance(1.0);
  cap();
  EXPECT_EQ(ran.size(), 3u);
  // After the shutdown the engine holds no loopback thread: nothing runs.
  state()._loopback_thread.store(nullptr);
  clock.advance(1.0);
  cap();
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_FALSE(engine_counts_as_running());
}

TEST_F(HotkeyGuard, StampsSurviveAReload) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  sim::tap("num add+3");
  clock.advance(0.2);
  ASSERT_TRUE(reload_hotkeys());
  sim::tap("num add+3");  // still within 0.3 s of the press before the reload
  clock.set(10.3);
  sim::tap("num add+3");
  EXPECT_EQ(calls(), (Calls{"capture_and_save(3)", "capture_and_save(3)"}));
}

// ---------------------------------------------------------------------------------------------
// Presses held across a restart

class HotkeyHold : public HotkeyRegistration {
 protected:
  void TearDown() override {
    release_held_hotkey_presses();  // a failed test leaves no kept binding behind
    HotkeyRegistration::TearDown();
  }
  // The engine's shutdown as far as the hotkeys go: its handles removed, no stream left.
  void shut_down() {
    remove_all();
    state()._passthrough_stream.store(nullptr);
  }
};

// Through the shutdown, the time the engine is stopped, the new start's registration and
// after it, every press is held once, in the order pressed, and nothing runs until the hold
// ends; then the presses are done on the new bindings and the old ones are gone.
TEST_F(HotkeyHold, PressesFromTheHoldToTheNextStartAreKeptOnceEachInOrder) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  hold_hotkey_presses();
  EXPECT_TRUE(hotkey_presses_held());
  sim::tap("num add+9");       // the engine still runs: held all the same
  sim::tap("num add+9");       // a repeat within the guard's time: dropped, as it would be
  sim::tap("enter+1");
  shut_down();
  EXPECT_EQ(registered_bindings().size(), 861u);  // the shutdown left the held set
  clock.advance(0.5);
  sim::tap("num add+9");       // the engine stopped
  sim::tap("#+2");
  state()._passthrough_stream.store(pass);
  setup_hotkeys();             // the next start registers the same keys again
  EXPECT_EQ(registered_bindings().size(), 2u * 861u);
  sim::tap("num add+4");       // both sets hear it: one holds it
  EXPECT_EQ(calls(), Calls{});

  const std::vector<std::string> held = release_held_hotkey_presses();
  EXPECT_EQ(held, (std::vector<std::string>{"cap9", "play1", "cap9", "fav2", "cap4"}));
  EXPECT_FALSE(hotkey_presses_held());
  EXPECT_EQ(registered_bindings().size(), 861u);
  for (const std::string& label : held) EXPECT_TRUE(run_hotkey_action(label)) << label;
  EXPECT_EQ(calls(), (Calls{"capture_and_save(9)", "play_slot(1)", "capture_and_save(9)",
                            "save_favorite_hotkey(2)", "capture_and_save(4)"}));
  EXPECT_FALSE(run_hotkey_action("no such label"));

  clock.advance(1.0);
  sim::tap("num add+5");       // after the hold: at once, and once
  EXPECT_EQ(calls(), Calls{"capture_and_save(5)"});
  EXPECT_TRUE(release_held_hotkey_presses().empty());  // no hold: nothing
}

// The next start brings other keys (the imported map): from its registration on, the new
// keys are held and the old ones no longer are; a reload during the hold keeps it.
TEST_F(HotkeyHold, TheNewStartsKeysTakeOverTheHold) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  hold_hotkey_presses();
  shut_down();
  sim::tap("num add+1");
  common::json imported = every_key_map();
  imported["capture"] = "f10";
  write_hotkeys(imported);
  state()._passthrough_stream.store(pass);
  setup_hotkeys();
  clock.advance(1.0);
  sim::tap("num add+1");       // the old key: not a key of the data in force any more
  sim::tap("f10+2");
  ASSERT_TRUE(reload_hotkeys());  // a reload during the hold: its set holds from then on
  clock.advance(1.0);
  sim::tap("f10+3");
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(release_held_hotkey_presses(), (std::vector<std::string>{"cap1", "cap2", "cap3"}));
  clock.advance(1.0);
  sim::tap("f10+3");
  sim::tap("num add+3");
  EXPECT_EQ(calls(), Calls{"capture_and_save(3)"});
}

// ---------------------------------------------------------------------------------------------
// Services of the main window

TEST_F(HotkeyTest, FavoriteAndProfileCallbacks) {
  save_favorite_hotkey(3);  // no callback: nothing
  std::vector<int> got;
  set_save_favorite_callback([&](int s) { got.push_back(s); });
  save_favorite_hotkey(3);
  EXPECT_EQ(got, std::vector<int>{3});

  capture_stdout();
  switch_profile_hotkey(4);
  set_profile_switch_callback([&](int p) { got.push_back(p * 10); });
  switch_profile_hotkey(4);
  set_profile_switch_callback([](int) { throw std::runtime_error("no"); });
  EXPECT_THROW(switch_profile_hotkey(5), std::runtime_error);
  EXPECT_EQ(stdout_text(),
            "[PROFILE] No callback registered for profile 4\n[PROFILE] Hotkey triggered switch to profile 4\n");
  EXPECT_EQ(got, (std::vector<int>{3, 40}));

  set_hotkey_reset_callback([] {});
  EXPECT_TRUE(state()._hotkey_reset_callback.get());
  set_hotkey_reset_callback(nullptr);
  EXPECT_FALSE(state()._hotkey_reset_callback.get());
}

}  // namespace
}  // namespace vorlix::test
