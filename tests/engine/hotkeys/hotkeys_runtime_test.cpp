// The engine's hotkeys at run time on the simulated keyboard: the pause watcher, the reload
// and the health monitor with short intervals.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/support/hotkey_support.h"

namespace vorlix::test {
namespace {

using namespace vorlix::vorlix_engine_embeddable;
namespace kh = vorlix::platform::keyboard_hook;
using Calls = std::vector<std::string>;

// Polls `done` for at most `timeout_s` seconds.
template <class F>
bool eventually(F done, double timeout_s = 5.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class HotkeyRuntime : public HotkeyTest {
 protected:
  // Key-down hooks installed by the registrations, each counting the events it sees.
  std::atomic<int> hook_events{0};
  std::atomic<int> hook_install_failures{0};

  void SetUp() override {
    HotkeyTest::SetUp();
    hotkey_ops().hook_key_down = [this](kh::KeyEventCallback cb) {
      if (hook_install_failures > 0) {
        --hook_install_failures;
        throw std::runtime_error("hook refused");
      }
      return kh::hook_key_down([this, cb](const kh::KeyEvent& ev) {
        ++hook_events;
        cb(ev);
      });
    };
  }
  void TearDown() override {
    stop_playing();
    HotkeyTest::TearDown();
  }

  // A clip plays (the playback thread runs) until stop_playing.
  void start_playing() {
    state().current_playback_thread.store(common::start_thread("FakePlay", [this] { playing_.wait(); }));
  }
  void stop_playing() {
    playing_.set();
    if (ThreadPtr t = state().current_playback_thread.exchange(nullptr)) t->join(5.0);
  }

  // Presses the pause key alone and waits until its check is over.
  void press_pause(const char* key = "f5") {
    sim::tap(key);
    ASSERT_TRUE(eventually([] { return state()._pause_press_time.load() == 0.0; }));
  }

  void with_pause_key(const std::string& key) {
    common::json map = every_key_map();
    map["pause"] = key;
    write_hotkeys(map);
    setup_hotkeys();
  }

 private:
  common::Event playing_;
};

// ---------------------------------------------------------------------------------------------
// Pause watcher

TEST_F(HotkeyRuntime, SharedPlayKeyPlaysWithADigitAndPausesAlone) {
  with_pause_key("enter");
  start_playing();
  sim::key_down("enter");
  sim::key_down("3");  // within the wait: a play, not a pause
  sim::key_up("3");
  sim::key_up("enter");
  ASSERT_TRUE(eventually([] { return state()._pause_press_time.load() == 0.0; }));
  EXPECT_EQ(calls(), Calls{"play_slot(3)"});

  clock.advance(1.0);
  press_pause("enter");
  EXPECT_EQ(calls(), Calls{"pause_resume_playback()"});

  // The keypad Enter and a keypad digit count the same way.
  clock.advance(1.0);
  sim::key_down("num enter");
  sim::key_down("num 4");
  sim::key_up("num 4");
  sim::key_up("num enter");
  ASSERT_TRUE(eventually([] { return state()._pause_press_time.load() == 0.0; }));
  EXPECT_EQ(calls(), Calls{"play_slot(4)"});
}

TEST_F(HotkeyRuntime, PauseWhileNothingPlaysDoesNothingAndIsNotDebounced) {
  with_pause_key("f5");
  press_pause();
  EXPECT_EQ(calls(), Calls{});
  start_playing();
  press_pause();  // right after: not ignored
  EXPECT_EQ(calls(), Calls{"pause_resume_playback()"});
  sim::tap("f5");  // within 0.15 s of the action: ignored, no check starts
  EXPECT_EQ(state()._pause_press_time.load(), 0.0);
  clock.advance(0.15);
  press_pause();
  EXPECT_EQ(calls(), Calls{"pause_resume_playback()"});
}

TEST_F(HotkeyRuntime, PausedClipResumesWithTheFirstHeldEffectKey) {
  with_pause_key("f5");
  start_playing();
  state()._playback_paused.store(true);
  state().pitch_down.store(6);
  state().pitch_up.store(3);
  struct Case {
    std::vector<const char*> held;
    const char* call;
  };
  const Case cases[] = {
      {{"num divide", "num subtract"}, "resume_with_effect(pitch,-6)"},  // pitch-down comes first
      {{"num subtract", "num multiply"}, "resume_with_effect(pitch,3)"},
      {{"f8", "num subtract"}, "resume_with_effect(reverse,0)"},
      {{"f9", "f7"}, "resume_with_effect(wobble,0)"},
      {{"f12", "f8"}, "resume_with_effect(echo,0)"},
      {{"f11", "f9"}, "resume_with_effect(robot,0)"},
      {{"f12", "f11"}, "resume_with_effect(stutter,0)"},
      {{"f12"}, "resume_with_effect(scramble,0)"},
      {{"f2"}, "pause_resume_playback()"},  // the beat-loop key is not tested
      {{}, "pause_resume_playback()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    clock.advance(1.0);
    for (const char* k : c.held) sim::key_down(k);
    press_pause();
    for (const char* k : c.held) sim::key_up(k);
    EXPECT_EQ(calls(), Calls{c.call});
  }
}

TEST_F(HotkeyRuntime, PauseDuringABeatLoopStopsPlayback) {
  with_pause_key("f5");
  start_playing();
  state()._rap_active.store(true);
  press_pause();
  EXPECT_EQ(calls(), Calls{"stop_playback()"});
}

TEST_F(HotkeyRuntime, WithoutAPauseKeyTheWatcherIsInstalledAndIdle) {
  with_pause_key("");
  start_playing();
  EXPECT_EQ(state()._key_event_hooks.load().size(), 1u);
  sim::tap("f5");
  sim::tap("3");  // a digit while nothing is pending changes nothing
  EXPECT_EQ(state()._pause_press_time.load(), 0.0);
  EXPECT_GT(hook_events.load(), 0);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(HotkeyRuntime, TwoWatchersWokenByOnePressActOnce) {
  with_pause_key("f5");
  // A second watcher beside the first, as a failed registration could leave one.
  PauseKeys keys;
  keys.pause = "f5";
  kh::Handle extra = kh::hook_key_down(make_pause_watcher(keys));
  start_playing();
  for (int i = 0; i < 5; ++i) {
    clock.advance(1.0);
    press_pause();
    // Let the slower check finish too.
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * hotkey_timing().pause_digit_wait.load()));
    EXPECT_EQ(calls(), Calls{"pause_resume_playback()"});
  }
  kh::unhook(extra);
}

TEST_F(HotkeyRuntime, AFailingCheckIsReportedAndClearsThePendingPress) {
  with_pause_key("f5");
  start_playing();
  hotkey_ops().pause_resume_playback = [] { throw std::runtime_error("stream gone"); };
  capture_stdout();
  press_pause();
  EXPECT_EQ(stdout_text(), "[PAUSE] check failed: stream gone\n");
}

// ---------------------------------------------------------------------------------------------
// Reload

TEST_F(HotkeyRuntime, TwoConcurrentReloadsGiveOneTrueAndOneFalse) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  hotkey_timing().reload_pause.store(0.3);
  std::atomic<bool> first{false};
  std::thread t([&] { first = reload_hotkeys(); });
  // Wait until the first reload has removed the hotkeys (it holds the lock through its pause),
  // then ask for a second one. The wait does not probe the lock itself: a probe that held it
  // at the moment the first reload began would turn that one away instead.
  const bool in_pause = eventually([] { return state()._hotkey_handlers.load().empty(); });
  EXPECT_TRUE(in_pause);
  if (in_pause) {
    EXPECT_FALSE(reload_hotkeys());
  }
  t.join();
  EXPECT_TRUE(first.load());
  EXPECT_EQ(registered_bindings().size(), 861u);

  // The keep-alive's probe holding the lock for an instant: false as well.
  state()._hotkey_reload_lock.lock();
  EXPECT_FALSE(reload_hotkeys());
  state()._hotkey_reload_lock.unlock();
}

TEST_F(HotkeyRuntime, ShutdownDuringAReloadsPauseLeavesNoHotkeyBehind) {
  with_pause_key("f5");
  hotkey_timing().reload_pause.store(60.0);  // far longer than the test may take
  std::atomic<int> reloaded{-1};
  std::thread t([&] { reloaded = reload_hotkeys(); });
  // The reload has removed the hotkeys and waits in its pause (watched without probing the
  // reload's lock, which would turn the reload away).
  const bool in_pause = eventually([&] {
    return reloaded.load() == -1 && state()._hotkey_handlers.load().empty() &&
           state()._key_event_hooks.load().empty() && registered_bindings().empty();
  });
  EXPECT_TRUE(in_pause);
  capture_stdout();
  shutdown_engine();  // wakes the reload, which gives up
  t.join();
  stdout_text();
  EXPECT_EQ(reloaded.load(), 0);
  EXPECT_TRUE(state()._hotkey_handlers.load().empty());
  EXPECT_TRUE(state()._key_event_hooks.load().empty());
  EXPECT_TRUE(registered_bindings().empty());
  hook_events = 0;
  sim::tap("f6");
  EXPECT_EQ(hook_events.load(), 0);  // no pause watcher either
  EXPECT_THROW(kh::remove_hotkey("num add+3"), kh::NotRegisteredError);

  // A reload asked for after the shutdown registers nothing; after the next start it does.
  hotkey_timing().reload_pause.store(0.0);
  EXPECT_FALSE(reload_hotkeys());
  EXPECT_TRUE(registered_bindings().empty());
  state().run_number.fetch_add(1);  // the next start
  setup_hotkeys();
  EXPECT_TRUE(reload_hotkeys());
  EXPECT_EQ(registered_bindings().size(), 861u);
}

TEST_F(HotkeyRuntime, ReloadTakesAChangedKeyAndSurvivesAKeyAlreadyGone) {
  write_hotkeys(every_key_map());
  setup_hotkeys();
  kh::remove_hotkey("num add+5");  // removed behind the engine's back
  common::json map = every_key_map();
  map["capture"] = "f3";
  write_hotkeys(map);
  ASSERT_TRUE(reload_hotkeys());
  sim::tap("num add+3");
  sim::tap("f3+3");
  EXPECT_EQ(calls(), Calls{"capture_and_save(3)"});
  EXPECT_EQ(registered_bindings().size(), 861u);
}

TEST_F(HotkeyRuntime, FailedReloadReportsOnceRetriesAndLeavesNothingTwice) {
  with_pause_key("f5");
  hook_install_failures = 1;
  capture_stdout();
  EXPECT_FALSE(reload_hotkeys());
  EXPECT_EQ(stdout_text(), "[ERROR] Hotkey reload failed: hook refused\n");
  EXPECT_EQ(registered_bindings().size(), 861u);
  EXPECT_EQ(state()._key_event_hooks.load().size(), 1u);
  hook_events = 0;
  sim::tap("f6");
  EXPECT_EQ(hook_events.load(), 1);  // one watcher
}

// ---------------------------------------------------------------------------------------------
// Health monitor

TEST_F(HotkeyRuntime, KilledListenerGivesOneResetAndOneCallback) {
  with_pause_key("f5");
  hotkey_timing().monitor_interval.store(0.01);
  // Shared with the callback, which the health monitor's thread calls: a failed wait below
  // leaves that thread running past the test's end.
  auto resets = std::make_shared<std::atomic<int>>(0);
  auto reload_ok = std::make_shared<std::atomic<bool>>(false);
  // Like the main window's callback: it asks for a reload itself.
  set_hotkey_reset_callback([resets, reload_ok] {
    *reload_ok = reload_hotkeys();
    ++*resets;
  });
  capture_stdout();
  start_hotkey_health_monitor();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several tests of a live hook
  sim::kill_listener();
  ASSERT_TRUE(eventually([&] { return resets->load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several more tests
  stop_hotkey_health_monitor();
  std::string out = stdout_text();

  EXPECT_EQ(resets->load(), 1);
  EXPECT_TRUE(reload_ok->load());
  EXPECT_EQ(out.rfind("[WARNING] Keyboard hook dead \u2014 attempting reset...\n", 0), 0u) << out;
  EXPECT_EQ(occurrences(out, "[WARNING]"), 1u);
  EXPECT_EQ(occurrences(out, "[OK] Hotkeys reset successfully\n"), 1u);
  EXPECT_EQ(registered_bindings().size(), 861u);
  EXPECT_EQ(state()._key_event_hooks.load().size(), 1u);
  hook_events = 0;
  sim::tap("f6");
  EXPECT_EQ(hook_events.load(), 1);  // no key-down hook left twice
  sim::tap("num add+7");
  EXPECT_EQ(calls(), Calls{"capture_and_save(7)"});
}

TEST_F(HotkeyRuntime, FailedResetIsTriedAgainAndAFailingCallbackStopsNothing) {
  with_pause_key("");
  hotkey_timing().monitor_interval.store(0.01);
  auto resets = std::make_shared<std::atomic<int>>(0);  // shared with the monitor's thread
  set_hotkey_reset_callback([resets] {
    ++*resets;
    throw std::runtime_error("window gone");
  });
  hook_install_failures = 1;
  capture_stdout();
  start_hotkey_health_monitor();
  sim::kill_listener();
  // The failed reset's registrations bring the listener back; it dies once more.
  ASSERT_TRUE(eventually([&] { return hook_install_failures.load() == 0; }));
  sim::kill_listener();
  ASSERT_TRUE(eventually([&] { return resets->load() == 1; }));
  stop_hotkey_health_monitor();
  std::string out = stdout_text();
  EXPECT_EQ(occurrences(out, "[ERROR] Failed to reset hotkeys: hook refused\n"), 1u) << out;
  EXPECT_EQ(occurrences(out, "[OK] Hotkeys reset successfully\n"), 1u) << out;
  EXPECT_TRUE(kh::listener_status().thread_alive);
}

TEST_F(HotkeyRuntime, NoTestWhileTheEngineDoesNotCountAsRunning) {
  with_pause_key("");
  hotkey_timing().monitor_interval.store(0.01);
  state()._passthrough_stream.store(nullptr);
  capture_stdout();
  start_hotkey_health_monitor();
  sim::kill_listener();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(kh::listener_status().thread_alive);
  state()._passthrough_stream.store(pass);  // running again: the dead hook is found and reset
  ASSERT_TRUE(eventually([] { return kh::listener_status().thread_alive; }));
  stop_hotkey_health_monitor();
  EXPECT_EQ(occurrences(stdout_text(), "[OK] Hotkeys reset successfully\n"), 1u);
}

TEST_F(HotkeyRuntime, OneMonitorLoopPerStart) {
  with_pause_key("");
  start_hotkey_health_monitor();
  ThreadPtr first = state()._hotkey_monitor_thread.load();
  start_hotkey_health_monitor();  // while running: nothing new
  EXPECT_EQ(state()._hotkey_monitor_thread.load(), first);
  // A stop and a start within one 30-second interval: the earlier loop ends at once.
  stop_hotkey_health_monitor();
  start_hotkey_health_monitor();
  ThreadPtr second = state()._hotkey_monitor_thread.load();
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->join(5.0));
  EXPECT_TRUE(second->is_alive());
  stop_hotkey_health_monitor();
  EXPECT_TRUE(second->join(5.0));
}

TEST_F(HotkeyRuntime, ResetWaitsForARunningReload) {
  with_pause_key("");
  hotkey_timing().monitor_interval.store(0.01);
  state()._hotkey_reload_lock.lock();  // a reload under way
  capture_stdout();
  start_hotkey_health_monitor();
  sim::kill_listener();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(kh::listener_status().thread_alive);  // no reset beside the reload
  state()._hotkey_reload_lock.unlock();
  ASSERT_TRUE(eventually([] { return kh::listener_status().thread_alive; }));
  stop_hotkey_health_monitor();
  EXPECT_EQ(occurrences(stdout_text(), "[OK] Hotkeys reset successfully\n"), 1u);
}

}  // namespace
}  // namespace vorlix::test
