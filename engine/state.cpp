// The engine frame: module state, loading, start, shutdown, the exit handler, the callback
// setters and the small setters and getters.
#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "common/clock.h"
#include "common/private_files.h"
#include "common/pyformat.h"
#include "engine/engine_state.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_engine_embeddable {

EngineState& state() {
  static EngineState* s = new EngineState;  // never destroyed
  return *s;
}

std::optional<int> head_out_idx() { return state().head_out_idx.load(); }

EngineSteps& steps() {
  static EngineSteps* s = new EngineSteps;
  return *s;
}

namespace {

std::mutex& load_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

void exit_handler() {
  try {
    shutdown_engine();
  } catch (...) {
  }
}

void terminate_portaudio_at_exit() { pa::terminate(); }

std::string index_text(std::optional<int> idx) { return idx ? std::to_string(*idx) : std::string("None"); }

void sleep_seconds(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Step 6 of the shutdown, bounded whatever a recovery is doing: _streams_lock is waited for at
// most streams_lock_wait (a recovery holds it only briefly, never across a start), the handles
// are taken out under it, and their stop and close, which can block inside PortAudio, run on a
// thread of their own that the shutdown waits for at most stream_close_wait.
void stop_streams_bounded() {
  EngineState& st = state();
  std::vector<StreamPtr> taken;
  {
    std::unique_lock<common::TimedLock> lk(st._streams_lock, std::defer_lock);
    (void)lk.try_lock_for(std::chrono::duration<double>(std::max(0.0, st.timing.streams_lock_wait.load())));
    for (Guarded<StreamPtr>* slot :
         {&st._passthrough_stream, &st._mic_stream, &st._capture_stream, &st._local_out_stream}) {
      if (StreamPtr s = slot->exchange(nullptr)) taken.push_back(std::move(s));
    }
  }
  if (taken.empty()) return;
  ThreadPtr closer = common::start_thread("StreamShutdown", [taken] {
    for (const StreamPtr& s : taken) pa::stop_and_close(s);
  });
  if (!closer->join(std::max(0.0, st.timing.stream_close_wait.load())))
    print_line("[ENGINE] A stream did not stop within the shutdown's wait; it is left to end by itself");
}

}  // namespace

void load_engine() {
  EngineState& st = state();
  if (st.loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lk(load_mutex());
  if (st.loaded.load(std::memory_order_relaxed)) return;

  // The data folder first: when it cannot be derived, nothing is created.
  std::optional<std::filesystem::path> appdir = platform::app_data_dir();
  if (!appdir) throw EngineLoadError("no data folder can be derived (neither APPDATA, XDG_DATA_HOME nor HOME is set)");

  // A machine without audio still loads; streams then fail to open. The library's probing
  // of the sound systems runs beside the rest of the start; its first user waits for it.
  pa::initialize_in_background();
  // The slot store's loads run on up to ten threads at once; with an allocator heap per thread
  // the memory they free stays resident in ten heaps. Two heaps keep a reload of ten full
  // slots near what the slots hold (the slot store hands free memory back when a load ends).
  ::mallopt(M_ARENA_MAX, 2);

  Folders f;
  f.APPDIR = *appdir;
  f.LOG_DIR = f.APPDIR / "logs";
  f.CFG_PATH = f.APPDIR / "config.json";
  f.crash_log = f.APPDIR / "engine_crash.log";
  try {
    common::create_private_folders(f.APPDIR);
    common::create_private_folders(f.LOG_DIR);
  } catch (const std::filesystem::filesystem_error& e) {
    throw EngineLoadError(e.what());
  }
  detail::open_crash_log_and_install_handlers(f);
  detail::point_fault_report_at_crash_log(st._engine_crash_log);

  st.folders = f;
  st._last_hotkey_time.store(common::wall_time());
  st.loaded.store(true, std::memory_order_release);

  // PortAudio is terminated after the engine's shutdown at exit (handlers run in reverse),
  // once however often the engine state is loaded anew in the process.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] {
    std::atexit(terminate_portaudio_at_exit);
    std::atexit(exit_handler);
  });
}

const Folders& folders() {
  load_engine();
  return state().folders;
}

// ---------------------------------------------------------------------------------------------
// Start and shutdown

namespace {

// A microphone that did not open or start is told from the start on, not only from the stream
// monitor's first check; the monitor clears it once the microphone runs.
void mark_microphone_at_start() {
  EngineState& st = state();
  bool runs = false;
  if (StreamPtr mic = st._mic_stream.load()) {
    try {
      runs = mic->active();
    } catch (...) {
    }
  }
  st._mic_down.store(!runs);
}

// Something of a run is still there: a stream, the loopback thread or a hotkey.
bool run_leftovers() {
  EngineState& st = state();
  return st._capture_stream.load() || st._passthrough_stream.load() || st._mic_stream.load() ||
         st._local_out_stream.load() ||
         st._loopback_thread.load() || !st._hotkey_handlers.load().empty() || !st._key_event_hooks.load().empty();
}

}  // namespace

StartResult init_engine(std::optional<int> vmic_idx, std::optional<int> head_idx, std::optional<int> mic_idx,
                        std::optional<int> capture_idx) {
  load_engine();
  EngineState& st = state();
  EngineSteps& step = steps();
  // A start on top of a run would leave the earlier streams and hotkeys without handles.
  if (run_leftovers()) shutdown_engine();
  st.run_number.fetch_add(1);

  st.vmic_out_idx.store(vmic_idx);
  st.head_out_idx.store(head_idx);
  _elog("[ENGINE] init: mic=" + index_text(mic_idx) + " vmic=" + index_text(vmic_idx) + " head=" +
        index_text(head_idx) + " capture=" + index_text(capture_idx));
  std::optional<int> capture_device = capture_idx ? capture_idx : mic_idx;

  bool cap_ok = step.start_capture(capture_device);
  bool pass_ok = step.start_passthrough(mic_idx, vmic_idx);
  const bool local_ok = step.start_local_output(head_idx);
  step.load_slots();
  step.setup_hotkeys();

  StreamPtr capture = st._capture_stream.load();
  StreamPtr passthrough = st._passthrough_stream.load();
  bool capture_source = capture != nullptr || st.use_wasapi_loopback.load();

  StartResult result;
  if (cap_ok && pass_ok && capture_source && passthrough) {
    try {
      if (capture) capture->start();
      passthrough->start();
      start_microphone_stream();
      mark_microphone_at_start();
      _elog("[OK] Engine ready - dual stream active");
      step.start_hotkey_health_monitor();
      step.start_stream_health_monitor();
      result.outcome = StartResult::Outcome::DualStream;
    } catch (...) {
      result.outcome = StartResult::Outcome::Failed;
      result.message = "Failed to start streams: " + common::current_exception_message();
      print_line("[ERROR] " + result.message);
    }
  } else if (cap_ok && capture_source && !local_ok) {
    // Neither the headphones nor the cable would carry a sound: the engine does not run.
    result.outcome = StartResult::Outcome::Failed;
    result.message = "No output stream opened: headphones (device " + index_text(head_idx) + ") failed, " +
                     (st.mic_passthrough.load() ? "pass-through (microphone " + index_text(mic_idx) +
                                                      ", virtual cable " + index_text(vmic_idx) + ") failed"
                                                : std::string("pass-through off"));
    print_line("[ERROR] " + result.message);
  } else if (cap_ok && capture_source) {
    if (capture) capture->start();
    _elog("[OK] Engine ready - capture only");
    step.start_hotkey_health_monitor();
    step.start_stream_health_monitor();
    // The pass-through was asked for and the cable's stream could not be opened: the status
    // says so from the start, and the monitor looks for the cable at once.
    if (st.mic_passthrough.load() && !passthrough) {
      st._cable_down.store(true);
      monitor_nudge();
    }
    result.outcome = StartResult::Outcome::CaptureOnly;
  } else {
    result.outcome = StartResult::Outcome::Failed;
    result.message = "Engine initialization failed";
    print_line("[ERROR] Engine initialization failed");
  }
  return result;
}

void shutdown_engine() {
  EngineState& st = state();
  EngineSteps& step = steps();
  print_line("[ENGINE] Shutting down...");
  try {
    step.stop_hotkey_health_monitor();
  } catch (...) {
  }
  try {
    step.stop_stream_health_monitor();
  } catch (...) {
  }

  try {
    // A reload under way ends first (one in its pause registers nothing), so that none of
    // its hotkeys outlives the shutdown.
    std::unique_lock<std::mutex> no_reload = end_hotkey_reloads();
    // Taken out whole, so a registration made meanwhile is not dropped without removal.
    for (HotkeyHandle h : st._hotkey_handlers.exchange({})) {
      try {
        step.remove_hotkey(h);
      } catch (...) {
      }
    }
    for (HotkeyHandle h : st._key_event_hooks.exchange({})) {
      try {
        step.remove_key_event_hook(h);
      } catch (...) {
      }
    }
    sleep_seconds(st.timing.hotkey_release_wait.load());
  } catch (...) {
    print_line("[ENGINE] Error removing hotkeys: " + common::current_exception_message());
  }

  // The stop is set first and whatever the thread's state: a rebuild by the monitor that is
  // still under way leaves the flag as it is, so a worker it starts now ends at once. The
  // handle is taken under _streams_lock, where a rebuild stores its new worker.
  st._loopback_stop.set();
  ThreadPtr loopback;
  {
    std::unique_lock<common::TimedLock> lk(st._streams_lock, std::defer_lock);
    (void)lk.try_lock_for(std::chrono::duration<double>(std::max(0.0, st.timing.streams_lock_wait.load())));
    loopback = st._loopback_thread.exchange(nullptr);
  }
  if (loopback && loopback->is_alive()) loopback->join(st.timing.loopback_join_timeout.load());

  stop_streams_bounded();

  // Whatever played ends with the run: the queues outlive the streams, and the next start's
  // streams would otherwise play out what was left in them (the cable's without the
  // headphones', which the stop flag empties).
  try {
    end_every_play();
  } catch (...) {
  }
  if (pa::terminate()) {
    pa::initialize();
  } else if (pa::initialized()) {
    print_line("[ENGINE] PortAudio was not reinitialised: a stream operation has not returned");
  }
  print_line("[ENGINE] Shutdown complete");
}

namespace {
std::atomic<bool> g_interrupted{false};
extern "C" void on_interrupt(int) { g_interrupted.store(true); }
}  // namespace

void main_with_stop_flag(common::Event& stop_flag) {
  struct sigaction sa {}, old {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  g_interrupted.store(false);
  bool installed = ::sigaction(SIGINT, &sa, &old) == 0;
  std::exception_ptr error;
  try {
    while (!stop_flag.wait(0.1)) {
      if (g_interrupted.load()) break;  // a console interrupt ends the loop quietly
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (installed) ::sigaction(SIGINT, &old, nullptr);
  shutdown_engine();
  if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------------------------
// Callbacks, setters and getters

void set_capture_callback(SlotCallback callback) { state().capture_callback.set(std::move(callback)); }
void set_playback_callback(PlaybackCallback callback) { state().playback_callback.set(std::move(callback)); }
void set_local_playback_callback(LocalPlaybackCallback callback) {
  state().local_playback_callback.set(std::move(callback));
}
void set_stop_playback_callback(StopPlaybackCallback callback) {
  state().stop_playback_callback.set(std::move(callback));
}
void set_pause_resume_callback(PauseResumeCallback callback) {
  state().pause_resume_callback.set(std::move(callback));
}
void set_log_callback(LogCallback callback) { state().log_callback.set(std::move(callback)); }
void set_save_favorite_callback(SlotCallback callback) { state().save_favorite_callback.set(std::move(callback)); }
void set_profile_switch_callback(ProfileSwitchCallback callback) {
  state().profile_switch_callback.set(std::move(callback));
}

bool get_capture_notification() { return state().capture_notification.load(); }

void set_capture_notification(bool enabled) {
  state().capture_notification.store(enabled);
  print_line(std::string("[ENGINE] Capture notification: ") + (enabled ? "enabled" : "disabled"));
}

bool get_capture_self_audio() { return state().capture_self_audio.load(); }

void set_capture_self_audio(bool enabled) {
  state().capture_self_audio.store(enabled);
  print_line(std::string("[CONFIG] Capture self audio: ") + (enabled ? "enabled" : "disabled") +
             " (value is now: " + common::bool_str(state().capture_self_audio.load()) + ")");
}

double get_passthrough_volume() { return state().mic_volume.load(); }

void turn_passthrough_on() {
  EngineState& st = state();
  st.mic_passthrough.store(true);
  // A run started without the pass-through has no stream to the cable: the monitor builds it.
  if (st._stream_monitor_active.load() && !st._passthrough_stream.load()) {
    st._cable_down.store(true);
    monitor_nudge();
  }
}

void set_passthrough_volume(double volume) {
  // The smaller of 2.0 and the value, then the larger of 0.0 and that: not a number gives 2.0.
  double v = volume < 2.0 ? volume : 2.0;
  v = v > 0.0 ? v : 0.0;
  state().mic_volume.store(v);
  print_line("[ENGINE] Passthrough volume set to " + common::float_repr(v));
}

}  // namespace vorlix::vorlix_engine_embeddable
