// Test support for the engine's hotkeys: the simulated keyboard, a manual clock, the
// engine counting as running, the hotkey operations redirected into a journal of calls,
// and hotkey files in the test's data folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/hotkeys/hotkeys_internal.h"
#include "platform/keyboard_hook_sim.h"
#include "engine_env.h"

namespace vorlix::test {

namespace sim = vorlix::platform::keyboard_hook::simulated;

// Every key of the hotkey map assigned, each to a key of its own.
inline common::json every_key_map() {
  return common::json{{"capture", "num add"}, {"play", "enter"},      {"pitch_down", "num divide"},
                      {"pitch_up", "num multiply"}, {"reverse", "num subtract"}, {"local", "num decimal"},
                      {"favorite", "#"},      {"stop", "end"},        {"pause", ""},
                      {"wobble", "f7"},       {"echo", "f8"},         {"robot", "f9"},
                      {"stutter", "f11"},     {"scramble", "f12"},    {"rap", "f2"}};
}

class HotkeyTest : public EngineTest {
 protected:
  common::ManualClock clock{10.0};
  std::shared_ptr<FakeStream> pass = std::make_shared<FakeStream>("pass");

  void SetUp() override {
    EngineTest::SetUp();
    sim::install();
    clock.install();
    // The engine counts as running (a pass-through stream exists).
    engine::state()._passthrough_stream.store(pass);
    engine::hotkey_timing().reload_pause.store(0.0);
    engine::hotkey_timing().reset_pause.store(0.0);
    redirect_operations();
  }

  void TearDown() override {
    // Nothing the test registered may call into the fixture once it is gone.
    engine::stop_hotkey_health_monitor();
    remove_all();
    sim::wait_idle();
    EngineTest::TearDown();
  }

  // Removes every engine hotkey and key-down hook that the lists name.
  static void remove_all() {
    for (engine::HotkeyHandle h : engine::state()._hotkey_handlers.exchange({})) engine::remove_hotkey(h);
    for (engine::HotkeyHandle h : engine::state()._key_event_hooks.exchange({})) engine::remove_key_event_hook(h);
  }

  void write_hotkeys(const common::json& map) {
    write_bytes(appdir / "hotkeys.json", map.dump(2));
  }

  // The calls the hotkey operations received, in order, taken out.
  std::vector<std::string> calls() {
    sim::wait_idle();
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }
  // Waits (at most `timeout_s`) until `n` calls arrived; the calls are then taken out.
  std::vector<std::string> wait_calls(std::size_t n, double timeout_s = 5.0) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::duration<double>(timeout_s), [&] { return calls_.size() >= n; });
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }
  void note(std::string call) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      calls_.push_back(std::move(call));
    }
    cv_.notify_all();
  }

 private:
  void redirect_operations() {
    engine::HotkeyOperations& ops = engine::hotkey_ops();
    auto one = [this](const char* name) {
      return [this, name](int s) { note(std::string(name) + "(" + std::to_string(s) + ")"); };
    };
    auto two = [this](const char* name) {
      return [this, name](int s, long long p) {
        note(std::string(name) + "(" + std::to_string(s) + "," + std::to_string(p) + ")");
      };
    };
    ops.capture_and_save = one("capture_and_save");
    ops.play_slot = one("play_slot");
    ops.pitch_play = two("pitch_play");
    ops.reverse_play = one("reverse_play");
    ops.reverse_pitch_play = two("reverse_pitch_play");
    ops.local_play = one("local_play");
    ops.local_pitch_play = two("local_pitch_play");
    ops.local_reverse_play = one("local_reverse_play");
    ops.local_reverse_pitch_play = two("local_reverse_pitch_play");
    ops.save_favorite_hotkey = one("save_favorite_hotkey");
    ops.stop_playback = [this] { note("stop_playback()"); };
    ops.wobble_play = one("wobble_play");
    ops.wobble_local_play = one("wobble_local_play");
    ops.wobble_reverse_play = one("wobble_reverse_play");
    ops.wobble_local_reverse_play = one("wobble_local_reverse_play");
    ops.fx_play = [this](int s, const std::string& effect, bool reverse, bool local, long long pitch) {
      note("fx_play(" + std::to_string(s) + "," + effect + ",reverse=" + (reverse ? "1" : "0") +
           ",local=" + (local ? "1" : "0") + "," + std::to_string(pitch) + ")");
    };
    ops.pause_resume_playback = [this] { note("pause_resume_playback()"); };
    ops.resume_with_effect = [this](const std::string& effect, long long semitones) {
      note("resume_with_effect(" + effect + "," + std::to_string(semitones) + ")");
    };
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

}  // namespace vorlix::test
