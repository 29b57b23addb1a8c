// The engine's module state: one engine per process. Every constant, folder, state
// variable, lock and event of the engine lives in EngineState, reached through state(). It is
// created on first use and never destroyed, so a background thread still running at process
// exit never sees a destroyed object.
//
// Sharing rules:
// - Plain values that several threads read and write (settings, flags, indices, times) are
//   std::atomic: a reader sees the old or the new value, never a mixture.
// - Values that are replaced whole (paths, handles, the Effect set of the clip now playing)
//   are Guarded<T>: load() copies under a small mutex, store() replaces.
// - The queues, rings and slots are plain members guarded by the engine lock named beside
//   them (rb_lock, playback_lock, ...): touch them only while holding that lock. Lock order:
//   _streams_lock before rb_lock; never two queue locks at once; never rb_lock with
//   _pitch_cache_lock; no callback runs under any engine lock.
// - Callbacks are Callback<Sig>: get() returns the stored callable once (or nullptr); call
//   that same copy, so a callback replaced meanwhile is called whole or not at all.
//
// Each area of the engine adds its functions below in its own section (and their bodies in
// engine/<area>.cpp). The steps that init_engine and shutdown_engine take from other areas are
// called through steps(), which tests may redirect to drive the start and shutdown sequences
// without devices.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_file.h"
#include "common/threads.h"
#include "common/timed_lock.h"
#include "engine/engine_types.h"
#include "engine/log.h"
#include "engine/streams/mic_feed.h"
#include "engine/streams/pa_stream.h"
#include "engine/playback/playback_queue.h"
#include "engine/vorlix_engine_embeddable.h"

namespace vorlix::vorlix_engine_embeddable {

// ---------------------------------------------------------------------------------------------
// Helpers for shared values

// A value replaced and read whole under its own small mutex.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T load() const {
    std::lock_guard<std::mutex> lk(mu_);
    return value_;
  }
  // The previous value is destroyed after the mutex is released.
  void store(T value) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      std::swap(value_, value);
    }
  }
  T exchange(T value) {
    std::lock_guard<std::mutex> lk(mu_);
    std::swap(value_, value);
    return value;
  }
  // Runs fn(value&) under the mutex (for read-modify-write); keep fn short.
  template <class F>
  decltype(auto) with(F&& fn) {
    std::lock_guard<std::mutex> lk(mu_);
    return fn(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

// An engine callback variable: a callable or none.
template <class Sig>
class Callback {
 public:
  using Fn = std::function<Sig>;
  void set(Fn fn) { slot_.store(fn ? std::make_shared<const Fn>(std::move(fn)) : nullptr); }
  // The stored callable, read once; nullptr when none is stored.
  std::shared_ptr<const Fn> get() const { return slot_.load(); }

  // Reads the callable once and calls it when one is stored. A failure of the callable is
  // written to standard output as `error_prefix` + its message; true when it was called.
  template <class... A>
  bool call_reporting(std::string_view error_prefix, A&&... args) const;

 private:
  Guarded<std::shared_ptr<const Fn>> slot_;
};

// ---------------------------------------------------------------------------------------------
// State types

// A playback queue entry: a prepared clip and the first frame not yet played. Changed in place
// by whoever holds its queue's lock; recognised by identity (a producer queues a fresh entry
// for every clip).
struct Entry {
  ClipPtr clip_data;
  std::size_t read_pos = 0;
};
using EntryPtr = std::shared_ptr<Entry>;
// Removing an entry on an audio thread retires it instead of freeing it (playback_queue.h).
using PlaybackQueue = RetiringQueue<EntryPtr>;

// The Effect set of the clip now playing: flag name to value ("reversed", "wobble",
// "local_only" booleans, "pitch" signed semitones, an applied effect's name to true). Replaced
// whole, never changed in place.
using EffectSet = common::json;

using StreamPtr = std::shared_ptr<pa::Stream>;
using ThreadPtr = std::shared_ptr<common::ThreadHandle>;
// A registration or key-down hook on the keyboard hook: the id of its keyboard_hook::Handle.
using HotkeyHandle = std::uint64_t;

// Folders and files, derived once when the engine loads.
struct Folders {
  std::filesystem::path APPDIR;    // the program's data folder
  std::filesystem::path LOG_DIR;   // APPDIR/logs (the main window's console logs)
  std::filesystem::path CFG_PATH;  // APPDIR/config.json
  std::filesystem::path crash_log; // APPDIR/engine_crash.log
};

// Durations of the shutdown, replaceable by tests.
struct Timing {
  std::atomic<double> hotkey_release_wait{0.2};    // s after removing the hotkeys
  std::atomic<double> loopback_join_timeout{2.0};  // s waiting for the loopback thread
  std::atomic<double> streams_lock_wait{1.0};      // s waiting for _streams_lock (then without it)
  std::atomic<double> stream_close_wait{2.0};      // s waiting for the streams' stop and close
};

struct EngineState {
  // Folders (set by load_engine(); read through folders()).
  Folders folders;
  std::atomic<bool> loaded{false};
  Guarded<std::optional<std::filesystem::path>> BANK_DIR;  // none until the settings are read
  int _engine_crash_log = -1;  // descriptor held open for the process's fault report

  // Settings values (read from config.json; some also set through the setters).
  std::atomic<double> play_seconds{DEFAULT_PLAY_SECONDS};
  std::atomic<bool> mic_passthrough{true};
  std::atomic<long long> pitch_down{4};
  std::atomic<long long> pitch_up{4};
  std::atomic<double> speed_multiplier{1.0};
  std::atomic<long long> replay_volume{100};
  std::atomic<double> mic_volume{1.0};  // also the live pass-through gain
  std::atomic<bool> capture_self_audio{false};
  std::atomic<bool> capture_notification{true};
  std::atomic<bool> use_wasapi_loopback{true};

  // Engine callbacks.
  Callback<void(int slot)> capture_callback;
  Callback<void(int slot, const std::string& effect)> playback_callback;
  Callback<void(int slot, const std::string& label)> local_playback_callback;
  Callback<void()> stop_playback_callback;
  Callback<void(std::optional<int> slot, const std::string& state, const std::string& effect)> pause_resume_callback;
  Callback<void(const std::string& line)> log_callback;
  Callback<void(int slot)> save_favorite_callback;
  Callback<void(int profile)> profile_switch_callback;
  Callback<void()> _hotkey_reset_callback;

  // Devices, streams and the capture source.
  std::atomic<std::optional<int>> vmic_out_idx{std::nullopt};
  std::atomic<std::optional<int>> head_out_idx{std::nullopt};
  struct StreamDevs {  // devices the capture and pass-through streams were made with
    std::atomic<std::optional<int>> cap{std::nullopt};
    std::atomic<std::optional<int>> mic{std::nullopt};
    std::atomic<std::optional<int>> vmic{std::nullopt};
  } _stream_devs;
  Guarded<StreamPtr> _capture_stream;      // input stream of the "ab" method
  Guarded<StreamPtr> _passthrough_stream;  // to the virtual cable: the microphone and the clips
  Guarded<StreamPtr> _mic_stream;          // the microphone, into mic_feed
  MicFeed mic_feed;                        // from _mic_stream's callback to the cable's
  Guarded<StreamPtr> _local_out_stream;    // headphones
  Guarded<ThreadPtr> _loopback_thread;     // loopback capture thread of the "wasapi" method
  // The newest loopback worker's number and phase (LoopbackPhase), packed as number * 4 +
  // phase so that both change together.
  std::atomic<std::uint64_t> _loopback_status{0};
  // The loopback worker should look at the default output again before its next read.
  std::atomic<bool> _loopback_recheck{false};
  // The loopback worker should open its recorder again on the same endpoint (the monitor found
  // it deaf): it does so in place, the rings going on as they are.
  std::atomic<bool> _loopback_reopen{false};

  // Capture buffers (under rb_lock).
  std::shared_ptr<std::vector<float>> ring_buffer;      // none until start_capture
  std::size_t write_pos = 0;
  std::shared_ptr<std::vector<float>> mic_ring_buffer;  // none until start_capture
  std::size_t mic_write_pos = 0;
  std::atomic<int> overflow_count{0};
  std::atomic<double> overflow_timestamp{0.0};
  std::atomic<double> _cb_last_time{0.0};  // 0.0: no block yet
  // The capture's sound mark, kept by whichever writer fills the capture ring (either method)
  // without a lock: the frames written in this engine run, and that count just after the
  // newest frame that was not exactly zero (0: none yet). The monitor judges silence by them.
  std::atomic<std::uint64_t> _capture_frames{0};
  std::atomic<std::uint64_t> _capture_sound_at{0};

  // Slots (slots and slot_volumes under rb_lock; _pitch_cache under _pitch_cache_lock).
  std::array<ClipPtr, 10> slots{};
  std::map<int, double> slot_volumes;
  std::map<std::pair<int, long long>, ClipPtr> _pitch_cache;  // (slot, semitones)
  // Per slot: bumped (under _pitch_cache_lock) whenever the slot's cache entries are
  // invalidated, so a pre-computation of an older clip never stores its result.
  std::array<std::atomic<std::uint64_t>, 10> _pitch_gen{};

  // Playback (queues under their locks).
  PlaybackQueue playback_queue;        // mixed into the virtual cable
  PlaybackQueue local_playback_queue;  // played to the headphones
  Guarded<ThreadPtr> current_playback_thread;
  std::atomic<bool> _playback_paused{false};
  std::atomic<std::optional<int>> _current_playing_slot{std::nullopt};
  Guarded<std::shared_ptr<const EffectSet>> _current_playing_effects{std::make_shared<const EffectSet>(
      EffectSet{{"reversed", false}, {"wobble", false}, {"pitch", 0}, {"local_only", false}})};
  std::atomic<double> _last_stop_time{0.0};  // monotonic seconds; 0.0: no stop yet
  // True from a live clip's start (remix lab) until the next play of a slot: the clip now
  // playing is then not _current_playing_slot's recording.
  std::atomic<bool> _live_clip_playing{false};
  // Play generation: bumped by every play as it is called (claim_play_generation),
  // by the beat loop's start, a resume with an effect and every stop. A play appends its clip
  // only while the generation it claimed is still current (checked under the queue lock), so
  // a clip prepared too late is dropped instead of starting after a stop or ahead of a newer
  // play.
  std::atomic<std::uint64_t> _play_gen{0};
  Guarded<StreamPtr> _test_stream;  // the engine's microphone test (a two-way stream)
  std::atomic<bool> _test_running{false};

  // Beat loop runtime flags (its tables and generator live with the beat loop).
  std::atomic<bool> _rap_active{false};
  common::Event _rap_stop;
  std::atomic<long long> _rap_gen{0};

  // Hotkeys.
  Guarded<common::json> current_hotkeys{common::json::object()};  // action name to key name
  Guarded<std::vector<HotkeyHandle>> _hotkey_handlers;
  Guarded<std::vector<HotkeyHandle>> _key_event_hooks;
  Guarded<std::map<std::string, double>> _last_action;  // action to the time it last ran
  std::atomic<double> _last_hotkey_time{0.0};            // system clock; set when the engine loads
  std::atomic<double> _pause_press_time{0.0};
  std::atomic<bool> _hotkey_monitor_active{false};
  Guarded<ThreadPtr> _hotkey_monitor_thread;

  // Stream health monitor.
  std::atomic<bool> _stream_monitor_active{false};
  Guarded<ThreadPtr> _stream_monitor_thread;
  // Set by the monitor while the cable's or the capture stream is dead (stream_health()).
  std::atomic<bool> _cable_down{false};
  std::atomic<bool> _capture_down{false};
  std::atomic<double> _capture_down_since{0.0};  // common::monotonic() when it went down
  // Set while the cable's stream has no microphone stream that runs (its device away or not
  // openable): the start sets it when the microphone did not open, the monitor as it checks.
  std::atomic<bool> _mic_down{false};

  // Counts engine starts: a thread of an earlier run compares it with the run it belongs to
  // and leaves, so that it never works on beside the next run's threads.
  std::atomic<std::uint64_t> run_number{0};

  // Locks and events.
  std::mutex rb_lock;              // both rings and positions; the slots; the cached slot gains
  std::mutex _pitch_cache_lock;    // _pitch_cache
  // Stream handles during recovery, monitor rebuild and shutdown. Never held across a start or
  // stop of a stream (those can block inside PortAudio for good); shutdown waits for it at
  // most timing.streams_lock_wait.
  common::TimedLock _streams_lock;
  std::mutex playback_lock;        // playback_queue
  std::mutex local_playback_lock;  // local_playback_queue
  std::mutex _hotkey_reload_lock;  // re-registration of the hotkeys
  common::Event _loopback_stop;     // the loopback thread must end
  common::Event stop_playback_flag;  // playback must stop
  common::Event pause_playback_flag; // playback is paused

  Timing timing;
};

// The engine's state, created on first use.
EngineState& state();

// The folders; loads the engine first when it is not loaded (throws EngineLoadError).
const Folders& folders();

// ---------------------------------------------------------------------------------------------
// Log (log.cpp)

// The engine log: to the log callback when one is registered, else to standard output.
void _elog(std::string_view msg);
// While one lives on a thread, _elog drops that thread's lines: a stream that the monitor
// retries at every check has its builder's failure told once, not at every check.
class QuietLog {
 public:
  QuietLog();
  ~QuietLog();
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  bool was_;
};
// Appends one CRASH block for the exception `exc` to engine_crash.log; never fails.
void _engine_log_crash(std::string_view location, std::exception_ptr exc);
namespace detail {
// Appends one CRASH block with the given parts; `trace` lines end with '\n' (empty: the
// current stack is written).
void write_crash_block(std::string_view location, std::string_view type_name, std::string_view message,
                       std::string_view trace = {});
// The current thread's stack, one frame a line.
std::string current_stack();
// Opens the crash log for the process and installs the background-thread error handler.
void open_crash_log_and_install_handlers(const Folders& f);
// Points the process's fatal-fault report at the crash log's descriptor.
void point_fault_report_at_crash_log(int fd);
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Steps that other areas provide. Each has its real body in the area's file; steps() calls
// them, and tests may redirect single entries.

// capture.cpp: allocates the rings and prepares the capture source (the loopback thread is
// started at once; the input stream is created stopped). True when the source is ready. Only
// the engine's start calls it: it is what makes new rings.
bool start_capture(std::optional<int> mic_idx);
// capture.cpp: the "ab" method's input stream alone, created stopped as _capture_stream on
// `mic_idx`, the rings left as they are (the monitor's rebuild). True when it was created.
bool build_capture_stream(std::optional<int> mic_idx);
// capture.cpp: a writer of the capture ring notes the block it wrote in the sound mark.
void note_capture_block(const float* block, std::size_t n);
// playback.cpp: records the devices in _stream_devs; with the pass-through on, creates
// _passthrough_stream stopped and returns true; false when off or when making it failed.
bool start_passthrough(std::optional<int> mic_idx, std::optional<int> vmic_idx);
// playback.cpp: opens _mic_stream (not started) on the microphone; false when it failed (the
// cable's stream goes on without it).
bool start_microphone(std::optional<int> mic_idx);
// playback.cpp: starts _mic_stream when there is one; a failure is logged, not raised.
void start_microphone_stream();
// playback.cpp: creates and starts _local_out_stream; true when it runs.
bool start_local_output(std::optional<int> head_idx);
// playback.cpp: stops whatever short sound the one-shot playback plays in this process.
void stop_one_shot_playback();
// playback_control.cpp: what the stop key ends, without its report: both playback queues
// emptied, the beat loop and any play still being prepared ended, the pause cleared and the
// one-shot sound stopped. stop_playback_flag stays set until the next play.
void end_every_play();
// slots/slots.cpp: reads the ten slots of the active profile.
void load_slots();
// hotkeys.cpp: registers every engine hotkey and records the handles.
void setup_hotkeys();
void start_hotkey_health_monitor();
void stop_hotkey_health_monitor();
// hotkeys_runtime.cpp: ends the hotkey reloads of the current run: one waiting in its pause
// gives up at once and registers nothing, as does every later one until the next start; one
// that is registering finishes first. The lock returned keeps reloads out while it is held.
std::unique_lock<std::mutex> end_hotkey_reloads();
// hotkeys.cpp: removes one key-combination registration / key-event hook; throws on failure.
void remove_hotkey(HotkeyHandle handle);
void remove_key_event_hook(HotkeyHandle handle);
// monitor.cpp: the stream health monitor.
void start_stream_health_monitor();
void stop_stream_health_monitor();
// monitor.cpp: something happened to the devices or a stream (the server went away or came
// back, a device came or went, a stream of ours ended): the monitor checks at once, and a few
// times shortly after, instead of at its next interval. Safe from any thread; takes no
// engine lock.
void monitor_nudge();
// Whether the virtual cables a stream's devices name are there on the sound server (its sink
// for a cable's playback side, its output source for the recording side); true for other
// devices and when the server cannot be asked. A cable's ALSA name outlives its sink, and a
// server may link a stream for a missing sink to its default device.
bool cable_devices_there(const pa::StreamParams& p);
// monitor.cpp: the capture (either method) is down or back, as stream_health() reports it; a
// capture down for less than a second is not reported.
void mark_capture_down(bool down);

// capture.cpp: the loopback worker of the "wasapi" method, as the monitor sees it.
enum class LoopbackPhase { none = 0, opening = 1, recording = 2, ended = 3 };
struct LoopbackStatus {
  std::uint64_t worker = 0;  // the newest worker's number (0: none started yet)
  LoopbackPhase phase = LoopbackPhase::none;
};
LoopbackStatus loopback_status();
// Starts a new loopback worker on the default output's monitor for the rings now installed,
// which keep what they hold (the monitor's rebuild; start_capture starts the first with new
// rings). Unlike a start, it leaves _loopback_stop as it is, so that a worker started while a
// shutdown is under way ends at once. With `quiet`, its failures are not told again. True when
// the worker's thread was started; its phase tells whether its recorder opened.
bool restart_loopback_capture(bool quiet);
// The server's name of the source the loopback recorder of this run last opened (empty: none).
std::string recorded_loopback_source();
// slots/slots.cpp: removes the pitch-cache entries of one slot, or of all slots (nullopt). Every
// replacement of a slot's clip calls it (a capture too), after storing the new clip.
void _invalidate_pitch_cache(std::optional<int> slot = std::nullopt);

struct EngineSteps {
  std::function<bool(std::optional<int>)> start_capture = vorlix_engine_embeddable::start_capture;
  std::function<bool(std::optional<int>)> build_capture_stream = vorlix_engine_embeddable::build_capture_stream;
  std::function<bool(std::optional<int>, std::optional<int>)> start_passthrough =
      vorlix_engine_embeddable::start_passthrough;
  std::function<bool(std::optional<int>)> start_local_output = vorlix_engine_embeddable::start_local_output;
  std::function<bool(std::optional<int>)> start_microphone = vorlix_engine_embeddable::start_microphone;
  std::function<void()> load_slots = vorlix_engine_embeddable::load_slots;
  std::function<void()> setup_hotkeys = vorlix_engine_embeddable::setup_hotkeys;
  std::function<void()> start_hotkey_health_monitor = vorlix_engine_embeddable::start_hotkey_health_monitor;
  std::function<void()> stop_hotkey_health_monitor = vorlix_engine_embeddable::stop_hotkey_health_monitor;
  std::function<void()> start_stream_health_monitor = vorlix_engine_embeddable::start_stream_health_monitor;
  std::function<void()> stop_stream_health_monitor = vorlix_engine_embeddable::stop_stream_health_monitor;
  std::function<void(HotkeyHandle)> remove_hotkey = vorlix_engine_embeddable::remove_hotkey;
  std::function<void(HotkeyHandle)> remove_key_event_hook = vorlix_engine_embeddable::remove_key_event_hook;
  std::function<void()> stop_one_shot_playback = vorlix_engine_embeddable::stop_one_shot_playback;
};
// Set only while no start or shutdown runs (the program never changes it; tests do, first).
EngineSteps& steps();

// ---------------------------------------------------------------------------------------------
// Effect plays that the hotkey handlers call (capture and the plain plays are declared in
// capture.h and playback.h). Their area defines them; a duplicate declaration in its header
// is harmless.
void wobble_play(int s);
void wobble_local_play(int s);
void wobble_reverse_play(int s);
void wobble_local_reverse_play(int s);
void fx_play(int s, const std::string& effect, bool reverse, bool local, long long pitch);
void resume_with_effect(const std::string& effect_type, long long semitones);

// ---------------------------------------------------------------------------------------------

template <class Sig>
template <class... A>
bool Callback<Sig>::call_reporting(std::string_view error_prefix, A&&... args) const {
  auto fn = get();
  if (!fn) return false;
  try {
    (*fn)(std::forward<A>(args)...);
  } catch (...) {
    std::string line(error_prefix);
    line += common::current_exception_message();
    print_line(line);
  }
  return true;
}

}  // namespace vorlix::vorlix_engine_embeddable
