// Inside the engine's hotkeys: key names and spellings, the guard in front of every hotkey
// handler, the operations the handlers call (redirectable, so that tests can see which
// operation a key combination reaches), the record of what is registered, and the
// durations of the pause watcher, the reload and the health monitor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_state.h"
#include "engine/hotkeys/hotkeys.h"
#include "platform/keyboard_hook.h"

namespace vorlix::vorlix_engine_embeddable {

// A key text lower-cased, trimmed and put through the engine's spelling table; the empty
// text stays empty. A combination is not split.
std::string _norm(std::string_view k);

// The first spelling of `k` (its keypad spellings, or `k` alone) that the keyboard hook
// accepts, found by registering and at once removing "<spelling>+f24"; `k` itself when the
// hook accepts none. The empty text stays empty.
std::string _resolve_key(const std::string& k);

// The callback registered for a binding: ignores presses while the engine has no capture
// source and no microphone pass-through, drops a repeat of `label` within
// RATE_LIMIT_SECONDS, stamps the press, runs `op` and prints its failure as
// "[ERROR] Hotkey callback error (<label>): <message>".
platform::keyboard_hook::Callback rate_limit(std::string label, std::function<void()> op);

// Whether the engine counts as running for the hotkey guard and the health monitor: a
// capture input stream or a pass-through stream exists, or the loopback capture thread runs.
bool engine_counts_as_running();

// The engine operations the hotkey handlers and the pause watcher call, looked up when a
// hotkey fires. Set only before the hotkeys are registered (tests redirect them).
struct HotkeyOperations {
  std::function<void(int)> capture_and_save;
  std::function<void(int)> play_slot;
  std::function<void(int, long long)> pitch_play;
  std::function<void(int)> reverse_play;
  std::function<void(int, long long)> reverse_pitch_play;
  std::function<void(int)> local_play;
  std::function<void(int, long long)> local_pitch_play;
  std::function<void(int)> local_reverse_play;
  std::function<void(int, long long)> local_reverse_pitch_play;
  std::function<void(int)> save_favorite_hotkey;
  std::function<void()> stop_playback;
  std::function<void(int)> wobble_play;
  std::function<void(int)> wobble_local_play;
  std::function<void(int)> wobble_reverse_play;
  std::function<void(int)> wobble_local_reverse_play;
  // slot, effect name, reverse, local, pitch semitones
  std::function<void(int, const std::string&, bool, bool, long long)> fx_play;
  std::function<void()> pause_resume_playback;
  // effect type, semitones (0 for the effects without semitones)
  std::function<void(const std::string&, long long)> resume_with_effect;
  // The key-down hook the pause watcher is installed with.
  std::function<platform::keyboard_hook::Handle(platform::keyboard_hook::KeyEventCallback)> hook_key_down;
  // The registration of a combination (and of the probes that find a key's spelling).
  std::function<platform::keyboard_hook::Handle(std::string_view, platform::keyboard_hook::Callback, bool)>
      add_hotkey;

  HotkeyOperations();  // the real operations
};
HotkeyOperations& hotkey_ops();

// Durations in seconds, replaceable by tests.
struct HotkeyTiming {
  std::atomic<double> pause_digit_wait{0.1};  // the pause watcher waits this long for a digit
  std::atomic<double> pause_debounce{0.15};   // a pause press this soon after an action is ignored
  std::atomic<double> reload_pause{0.2};      // between removing and registering again (reload)
  std::atomic<double> monitor_interval{30.0}; // the health monitor's check interval
  std::atomic<double> reset_pause{0.5};       // between removing and registering again (reset)
};
HotkeyTiming& hotkey_timing();

// The keys the pause watcher of one registration looks at: the pause key, and the effect keys
// tested (in this order) when a paused clip is resumed.
struct PauseKeys {
  std::string pause;
  std::string pitch_down, pitch_up, reverse, wobble, echo, robot, stutter, scramble;
};
// The pause watcher for the key-down hook: the pause key pressed alone (no digit within
// pause_digit_wait) pauses or resumes the clip that plays, resumes it with the effect whose
// key is held, or stops a beat loop.
platform::keyboard_hook::KeyEventCallback make_pause_watcher(PauseKeys keys);

}  // namespace vorlix::vorlix_engine_embeddable
