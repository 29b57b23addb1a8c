// The engine's hotkeys at run time: the pause watcher, the reload of every hotkey, and the
// health monitor that registers them again when the keyboard hook's listener has died.
#include <algorithm>
#include <condition_variable>
#include <thread>

#include "common/clock.h"
#include "common/pyformat.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/hotkeys/hotkeys_internal.h"

namespace vorlix::vorlix_engine_embeddable {

namespace kh = platform::keyboard_hook;

namespace {

void sleep_seconds(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// ---------------------------------------------------------------------------------------------
// Pause watcher

// One registration's watcher: its keys, whether a digit came while its check was pending,
// and when it last acted.
struct PauseWatch {
  PauseKeys keys;
  std::atomic<bool> digit_seen{false};
  std::atomic<double> last_triggered{0.0};
};

bool held(const std::string& name) {
  if (name.empty()) return false;
  try {
    return kh::is_pressed(name);
  } catch (...) {
    return false;
  }
}

bool is_digit_key(const kh::KeyEvent& ev, const std::string& k) {
  if (!k.empty() && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  // A keypad digit counts too: the slot hotkeys take it as the digit.
  for (char d = '0'; d <= '9'; ++d)
    if (kh::event_matches(ev, std::string(1, d))) return true;
  return false;
}

// The decision after the wait. `claimed` tells the caller whether this check took the press.
void check_pause_inner(PauseWatch& w, double press_time, bool& claimed) {
  EngineState& st = state();
  sleep_seconds(hotkey_timing().pause_digit_wait.load());
  if (w.digit_seen.load()) return;
  // Take the press for this check alone: another watcher woken by the same press, or a
  // later press, then finds it taken and does nothing, so one press never pauses and
  // resumes at once.
  double expected = press_time;
  if (!st._pause_press_time.compare_exchange_strong(expected, -press_time)) return;
  claimed = true;

  HotkeyOperations& ops = hotkey_ops();
  if (st._rap_active.load()) {
    w.last_triggered.store(common::monotonic());
    ops.stop_playback();
    return;
  }
  ThreadPtr t = st.current_playback_thread.load();
  bool remote = t && t->is_alive();
  bool local;
  {
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    local = !st.local_playback_queue.empty();
  }
  if (!remote && !local) return;

  w.last_triggered.store(common::monotonic());
  if (!st._playback_paused.load()) {
    ops.pause_resume_playback();
    return;
  }
  const PauseKeys& k = w.keys;
  if (held(k.pitch_down)) {
    ops.resume_with_effect("pitch", -state().pitch_down.load());
  } else if (held(k.pitch_up)) {
    ops.resume_with_effect("pitch", state().pitch_up.load());
  } else if (held(k.reverse)) {
    ops.resume_with_effect("reverse", 0);
  } else if (held(k.wobble)) {
    ops.resume_with_effect("wobble", 0);
  } else if (held(k.echo)) {
    ops.resume_with_effect("echo", 0);
  } else if (held(k.robot)) {
    ops.resume_with_effect("robot", 0);
  } else if (held(k.stutter)) {
    ops.resume_with_effect("stutter", 0);
  } else if (held(k.scramble)) {
    ops.resume_with_effect("scramble", 0);
  } else {
    ops.pause_resume_playback();
  }
}

void check_pause(const std::shared_ptr<PauseWatch>& w, double press_time) {
  bool claimed = false;
  try {
    check_pause_inner(*w, press_time, claimed);
  } catch (...) {
    print_line("[PAUSE] check failed: " + common::current_exception_message());
  }
  // Only this check's own press is cleared; a newer press stays pending for its check.
  double expected = claimed ? -press_time : press_time;
  state()._pause_press_time.compare_exchange_strong(expected, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Removal of every engine hotkey (reload and reset)

void remove_all_engine_hotkeys() {
  EngineState& st = state();
  for (HotkeyHandle h : st._hotkey_handlers.exchange({})) {
    try {
      remove_hotkey(h);
    } catch (...) {
    }
  }
  for (HotkeyHandle h : st._key_event_hooks.exchange({})) {
    try {
      remove_key_event_hook(h);
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reload and shutdown

// The run whose hotkeys were last removed by a shutdown: its reloads register nothing.
struct ReloadGate {
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t ended_run = UINT64_MAX;  // none yet
};
ReloadGate& reload_gate() {
  static auto* g = new ReloadGate;
  return *g;
}

bool run_open(std::uint64_t run) {
  return state().run_number.load() == run && reload_gate().ended_run != run;
}

// The reload's pause; false when the run was shut down (or replaced) before or during it.
bool reload_pause_in_run(std::uint64_t run) {
  ReloadGate& g = reload_gate();
  std::unique_lock<std::mutex> lk(g.mu);
  g.cv.wait_for(lk, std::chrono::duration<double>(std::max(0.0, hotkey_timing().reload_pause.load())),
                [&] { return !run_open(run); });
  return run_open(run);
}

bool still_in_run(std::uint64_t run) {
  std::lock_guard<std::mutex> lk(reload_gate().mu);
  return run_open(run);
}

// ---------------------------------------------------------------------------------------------
// Health monitor

struct Monitor {
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t generation = 0;  // a loop of an earlier start leaves when this moved on
  std::mutex reset_mu;           // held while a reset registers; stop waits for it
};
Monitor& monitor() {
  static auto* m = new Monitor;
  return *m;
}

bool monitor_current(std::uint64_t gen) {
  std::lock_guard<std::mutex> lk(monitor().mu);
  return monitor().generation == gen;
}

bool hook_dead() {
  try {
    kh::ListenerStatus s = kh::listener_status();
    if (!s.exists) return true;
    if (s.started && !s.thread_alive) return true;
    return false;
  } catch (...) {
    return true;
  }
}

void monitor_loop(std::uint64_t gen) {
  EngineState& st = state();
  Monitor& m = monitor();
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(m.mu);
      m.cv.wait_for(lk, std::chrono::duration<double>(hotkey_timing().monitor_interval.load()),
                    [&] { return m.generation != gen; });
      if (m.generation != gen) return;
    }
    if (!st._hotkey_monitor_active.load()) return;
    if (!engine_counts_as_running()) continue;
    if (!hook_dead()) continue;

    // A reload rebuilds the same registrations: the reset waits for the next test then.
    std::unique_lock<std::mutex> reload(st._hotkey_reload_lock, std::try_to_lock);
    if (!reload.owns_lock()) continue;
    bool done = false;
    {
      std::lock_guard<std::mutex> r(m.reset_mu);
      if (!monitor_current(gen)) return;
      print_line("[WARNING] Keyboard hook dead \u2014 attempting reset...");
      try {
        remove_all_engine_hotkeys();
        sleep_seconds(hotkey_timing().reset_pause.load());
        setup_hotkeys();
        print_line("[OK] Hotkeys reset successfully");
        done = true;
      } catch (...) {
        print_line("[ERROR] Failed to reset hotkeys: " + common::current_exception_message());
      }
    }
    // The main window's callback asks for a reload itself: the lock is free again first.
    reload.unlock();
    if (done && monitor_current(gen)) {
      if (auto cb = st._hotkey_reset_callback.get()) {
        try {
          (*cb)();
        } catch (...) {
        }
      }
    }
  }
}

}  // namespace

kh::KeyEventCallback make_pause_watcher(PauseKeys keys) {
  auto w = std::make_shared<PauseWatch>();
  w->keys = std::move(keys);
  return [w](const kh::KeyEvent& ev) {
    EngineState& st = state();
    std::string k = common::ascii_lower(ev.name);
    const std::string& pause = w->keys.pause;
    // The key's own name, or a name that stands for it ("enter" for either Enter key).
    if (!pause.empty() && (k == pause || kh::event_matches(ev, pause))) {
      double now = common::monotonic();
      if (now - w->last_triggered.load() < hotkey_timing().pause_debounce.load()) return;
      st._pause_press_time.store(now);
      w->digit_seen.store(false);
      common::start_thread("PauseCheck", [w, now] { check_pause(w, now); });
      return;
    }
    if (st._pause_press_time.load() > 0 && is_digit_key(ev, k)) w->digit_seen.store(true);
  };
}

// ---------------------------------------------------------------------------------------------
// Reload

bool reload_hotkeys() {
  EngineState& st = state();
  std::unique_lock<std::mutex> lk(st._hotkey_reload_lock, std::try_to_lock);
  if (!lk.owns_lock()) return false;
  // A reload after the engine's shutdown, or one whose run was shut down during its pause,
  // registers nothing: its hotkeys would outlive the engine.
  const std::uint64_t run = st.run_number.load();
  if (!still_in_run(run)) return false;
  try {
    remove_all_engine_hotkeys();
    if (!reload_pause_in_run(run)) return false;
    setup_hotkeys();
    return true;
  } catch (...) {
    print_line("[ERROR] Hotkey reload failed: " + common::current_exception_message());
    // What the failed run registered goes too, so that no hotkey or watcher is left twice.
    try {
      remove_all_engine_hotkeys();
      if (still_in_run(run)) setup_hotkeys();
    } catch (...) {
    }
    return false;
  }
}

bool hotkey_reload_in_progress() {
  std::unique_lock<std::mutex> lk(state()._hotkey_reload_lock, std::try_to_lock);
  return !lk.owns_lock();
}

std::unique_lock<std::mutex> end_hotkey_reloads() {
  {
    std::lock_guard<std::mutex> lk(reload_gate().mu);
    reload_gate().ended_run = state().run_number.load();
  }
  reload_gate().cv.notify_all();
  return std::unique_lock<std::mutex>(state()._hotkey_reload_lock);
}

// ---------------------------------------------------------------------------------------------
// Health monitor start and stop

void start_hotkey_health_monitor() {
  EngineState& st = state();
  if (st._hotkey_monitor_active.exchange(true)) return;
  std::uint64_t gen;
  {
    std::lock_guard<std::mutex> lk(monitor().mu);
    gen = ++monitor().generation;
  }
  st._hotkey_monitor_thread.store(common::start_thread("HotkeyHealthMonitor", [gen] { monitor_loop(gen); }));
}

void stop_hotkey_health_monitor() {
  state()._hotkey_monitor_active.store(false);
  {
    std::lock_guard<std::mutex> lk(monitor().mu);
    ++monitor().generation;
  }
  // The loop ends now rather than after its wait; a reset under way finishes first, so the
  // shutdown that follows removes what it registered.
  monitor().cv.notify_all();
  std::lock_guard<std::mutex> wait_for_reset(monitor().reset_mu);
}

}  // namespace vorlix::vorlix_engine_embeddable
