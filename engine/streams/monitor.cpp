// Stream health monitor: every interval it looks at the cable's, microphone's, capture and
// headphone streams and the loopback recorder, and brings back any that no longer runs
// (restart, or rebuild on the recorded devices). A stream that is open and active counts as
// alive while its callback goes on; a closed or abandoned one counts as dead unqueried.
//
// Each stream is one Record: how it is made (its handle in the engine state, the device it is
// built on, its builder, its probe's shape) and what the monitor knows of it (its schedule of
// settle and backoff, what it has told, its callback's progress and flags, what its capture
// heard). The records live as long as the process, one per kind whatever the outages; a new
// engine run clears what they know. The monitor walks them in order at every check, and each
// tells the loop when it wants to be looked at again.
//
// One monitor loop at a time: each start gives its thread a token, and a thread leaves as
// soon as the token or the engine's run number is no longer its own. A stop also wakes the
// sleeping thread, so a quick restart of the engine never finds the old loop still waiting.
//
// Recovery never hangs the engine. PortAudio's start can block for good (its ALSA host never
// returns when the device went away between the open and the start), so:
// - a stream is started again only when its devices can be opened now (the device probe);
//   while they cannot, the stream waits, and the next check looks again;
// - each recovery runs on a thread of its own, and the monitor waits for it at most
//   restart_timeout: one that has not returned by then is abandoned (its stream is marked
//   dead and left alone, and the next check rebuilds the stream);
// - no stop runs under _streams_lock: the lock is held to look at a handle and while a builder
//   opens and stores a new stream, after the owner and the handle were checked again there, so
//   that a late recovery never stores its stream over a newer run's (the headphones' builder
//   starts its stream there too; the shutdown waits for the lock at most its bound);
// - every step of a recovery first checks that the monitor that began it is still the
//   current one: a recovery of an earlier run touches nothing of the next, and one that
//   returns after it was abandoned closes what it brought up unless it is still the stream
//   in use.
//
// The streams are also kept on their own devices: the system-audio layer's stream guard ends
// a stream of ours that the sound server moves off a device that went away (the server would
// play it on its default device); the stream then counts as dead here and comes back on its
// own device at the first check after the device has returned. Where the host's audio thread
// instead waits for good on the device that went away, the stream stays active but its
// callback stands still: a stream whose callback ran no block since the last check counts as
// dead too.
//
// A rebuilt stream is also asked after, in the sound server's own view: one that the server
// linked to another device than its own (PipeWire's pulse server does this with a stream for a
// device that is not linkable yet) is closed at once and built again, never counted as running.
//
// The "wasapi" method's loopback worker is watched as well: one that ended (a server restart,
// its device gone, a read error) is started again on the default output's monitor, with the
// rings kept, and while the engine runs the worker is asked to follow the default output.
//
// The monitor does not only wake at its interval: the server's device events (the server
// gone or back, a device come or gone, the default output changed), a stream of ours that the
// stream guard ended and a loopback worker that ended nudge it, and it then checks at once and
// a few times shortly after, so that a loss shows within a second or two and a stream comes
// back as soon as its device does.
//
// Each stream keeps its own schedule: a stream whose device has just come back (or whose device
// the guard reported a loss of) is built once that device has been there for the settle time,
// whatever happens to other devices meanwhile; a rebuild that fails while its device is there is
// tried again after 1, 2, 4, ... s, at most the monitor's interval. Each outage is told once
// ("... died"), and so is each return ("rebuilt OK").
//
// A capture (either method) is rebuilt for silence only on evidence that it is deaf: PipeWire
// hands a monitor stream that stayed open across a suspend and resume of its device nothing but
// zeros, while zeros that a program plays, a muted or paused program or a stream that has just
// started sound the same to the capture. So when the capture's sound mark (kept by its writer,
// read without a lock) shows only zeros for a while and the server says its device plays
// another program's stream, and something makes that silence doubtful (the server changed our
// recording stream in place, as it does at a suspend) or it lasts long, a short second
// recording of the same source listens once; only when it hears sound that the capture does
// not hear is the capture built again, told in one line once per silence, and its rings keep
// what they hold.
//
// Each check also logs PortAudio's underflow and overflow flags of a stream when they grew.
#include <algorithm>
#include <array>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <cmath>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/pyformat.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/device_resolution.h"
#include "engine/streams/monitor_internal.h"
#include "platform/system_audio.h"
#include "platform/virtual_cables.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

using Clock = std::chrono::steady_clock;

std::string device_name(const std::optional<int>& index);

// The streams the monitor looks after, in the order it walks them.
enum class Kind : std::size_t { pass, mic, cap, local, loopback };
constexpr std::size_t kKinds = 5;

// What a record has told: one state, ranked. A line is told when it ranks above what the
// record has told (a death, then its device away: both; its device away, then the death found
// at the next check: once). What was told is forgotten when the record is seen well again: an
// outage or a wait once its stream runs, a silence once its capture hears sound.
enum class Told { nothing, silence, outage, waiting };

struct Probe;

// A capture's silence (the capture and loopback records): the one being judged, and the proof.
struct Silence {
  std::uint64_t streak = 0;        // the capture's sound mark when this silence began
  Clock::time_point began{};       // when it began, as far as the capture's frames tell
  std::uintptr_t of = 0;           // the stream or worker it was judged for
  bool allowed = false;            // a probe is due: the server changed our stream, or it was rebuilt
  bool unprompted_used = false;    // it had a probe: none more unless something makes it doubtful
  Clock::time_point next_probe{};  // no probe before (a deaf rebuild's backoff, a change's settle)
  Clock::time_point probe_ended{};
  int rebuilds = 0;                // rebuilds for deafness in this silence (each waits twice as long)
  std::shared_ptr<Probe> probe;    // the probe under way, or done and not yet read
};

// One stream: how it is made (fixed for its kind) and what the monitor knows of it (under
// Monitor::mu). A record lives as long as the process; a new engine run starts it afresh, and
// its size never depends on how many outages it has been through.
struct Record {
  // How it is made.
  Kind kind;
  const char* name;  // as the log lines and the device probe name it
  const char* died;  // its "... died" line
  Guarded<StreamPtr> EngineState::*handle;  // nullptr: the loopback worker
  std::optional<int> (*device)();           // the stream device it is built on
  bool (*build)();                          // opens (and for some starts) the stream, stores the handle
  int input_channels, output_channels;      // its probe's shape
  unsigned long frames_per_buffer;
  bool high_latency;

  // What the monitor knows of it.
  std::uint64_t run = 0;  // the engine run the rest belongs to
  // Its schedule: its device came back (or the guard reported a loss about it) at settle_from;
  // `failures` rebuilds failed in a row while its device was there, the next not before next_try.
  Clock::time_point settle_from{};
  int failures = 0;
  Clock::time_point next_try{};
  Clock::time_point due{};  // the earliest moment the loop should look at it again (none: epoch)
  // What it has told: its silence, its outage ("... died", "... missing"), that its device is
  // away (waiting for it).
  Told told = Told::nothing;
  bool tried = false;  // the loopback worker: a rebuild was tried (its failure told) since it ended
  std::weak_ptr<pa::Stream> retrying{};  // the stream a failed rebuild left as the handle
  // Its callback's progress and PortAudio's flags, as last seen.
  std::weak_ptr<pa::Stream> progress_of{};
  std::uint64_t blocks = 0;
  Clock::time_point blocks_since{};
  std::weak_ptr<pa::Stream> flags_of{};
  pa::FlagCounts flags{};
  Silence silence{};  // the capture's
  Clock::time_point touched{};  // the server last changed a recording stream of ours in place

  void clear_knowledge(std::uint64_t new_run) {
    run = new_run;
    settle_from = next_try = due = blocks_since = {};
    failures = 0;
    told = Told::nothing;
    tried = false;
    retrying.reset();
    progress_of.reset();
    flags_of.reset();
    blocks = 0;
    flags = {};
    silence = {};
    touched = {};
  }
};

std::optional<int> vmic_device() { return state()._stream_devs.vmic.load(); }
std::optional<int> mic_device() { return state()._stream_devs.mic.load(); }
std::optional<int> cap_device() { return state()._stream_devs.cap.load(); }
std::optional<int> head_device() { return state().head_out_idx.load(); }
std::optional<int> no_device() { return std::nullopt; }
// A cable's stream built where the start opened none brings the microphone's stream, which
// runs from then on like the start's.
bool build_pass() {
  const bool had_mic = state()._mic_stream.load() != nullptr;
  if (!steps().start_passthrough(mic_device(), vmic_device())) return false;
  if (!had_mic) start_microphone_stream();
  return true;
}
bool build_mic() { return steps().start_microphone(mic_device()); }
bool build_cap() { return steps().build_capture_stream(cap_device()); }
bool build_local() { return steps().start_local_output(head_device()); }
bool build_none() { return false; }

// Whom a recovery works for: a monitor loop (token and run), or a direct call of
// _restart_stream (the run alone). A recovery that was abandoned is no longer current either.
struct Owner {
  bool from_loop = false;
  std::uint64_t token = 0;
  std::uint64_t run = 0;
  std::shared_ptr<const std::atomic<bool>> abandoned;
  bool current() const;
};

// The monitor: its records and what it holds beside them, one per process, never destroyed
// (a recovery thread still running at exit never sees it gone). Each part has its own lock:
// the device watch's handler nudges under the watch list's lock, and a watch being released
// waits for a call in progress.
struct Monitor {
  std::mutex mu;  // the records' knowledge, abandoned, losses, pinned
  std::array<Record, kKinds> records{{
      {Kind::pass, "pass", "[STREAM_MONITOR] Passthrough stream died, attempting restart...",
       &EngineState::_passthrough_stream, vmic_device, build_pass, 0, 1, 128, false},
      {Kind::mic, "mic", "[STREAM_MONITOR] Microphone stream died, attempting restart...", &EngineState::_mic_stream,
       mic_device, build_mic, 1, 0, 128, false},
      {Kind::cap, "cap", "[STREAM_MONITOR] Capture stream died, attempting restart...", &EngineState::_capture_stream,
       cap_device, build_cap, 1, 0, static_cast<unsigned long>(BLOCKSIZE_CAPTURE), true},
      {Kind::local, "local", "[STREAM_MONITOR] Local output stream died, attempting restart...",
       &EngineState::_local_out_stream, head_device, build_local, 0, 1, 128, false},
      {Kind::loopback, "loopback", "[STREAM_MONITOR] Loopback capture stopped, attempting restart...", nullptr,
       no_device, build_none, 0, 0, 0, false},
  }};
  // Streams whose start or stop has not returned; held weakly, so that one is released (and
  // its entry dropped) once the late call has returned and nobody else holds it.
  std::vector<std::weak_ptr<pa::Stream>> abandoned;
  // Per device (its server name): the losses the guard reported of a stream of ours on it.
  std::map<std::string, std::uint64_t> losses;
  // The devices last pinned, and to which backend.
  std::optional<std::vector<std::string>> pinned;
  std::weak_ptr<platform::SystemAudio> pinned_to;

  // The loop: one at a time, each start gives its thread a token.
  std::mutex control_mu;
  std::uint64_t token = 0;
  std::shared_ptr<common::Event> wake;  // of the current loop
  std::atomic<bool> nudged{false};      // a nudge since the loop last looked

  // The watch on the server's devices, held while the monitor runs.
  std::mutex watch_mu;
  std::unique_ptr<platform::DeviceWatch> watch;

  // The recovery and give-up threads nobody waits for, kept so that they can be waited for
  // where the engine's state is about to be taken down under them (the tests' fixtures).
  std::mutex threads_mu;
  std::vector<std::shared_ptr<common::ThreadHandle>> side_threads;
};

Monitor& monitor() {
  static auto* m = new Monitor;
  return *m;
}

std::atomic<std::uint64_t> g_capture_rebuilds{0};

Record& record(Kind k) { return monitor().records[static_cast<std::size_t>(k)]; }

Record* record_named(const std::string& which) {
  for (Record& r : monitor().records)
    if (which == r.name) return &r;
  return nullptr;
}

// The record's knowledge for this engine run (the caller holds Monitor::mu).
Record& known(Record& r) {
  const std::uint64_t run = state().run_number.load();
  if (r.run != run) r.clear_knowledge(run);
  return r;
}

// Runs `fn` on the record's knowledge of this run, under the monitor's lock.
template <class Fn>
auto with(Record& r, Fn fn) {
  std::lock_guard<std::mutex> lk(monitor().mu);
  return fn(known(r));
}

// Whether `what` is to be told now (it ranks above what `k` has told); noted as told (the
// caller holds Monitor::mu and tells it).
bool to_tell(Record& k, Told what) {
  if (what <= k.told) return false;
  k.told = what;
  return true;
}

bool tell(Record& r, Told what) {
  return with(r, [&](Record& k) { return to_tell(k, what); });
}

// The record's stream runs again: its outage and its wait are forgotten (a silence is
// forgotten when its capture hears sound). The caller holds Monitor::mu.
void seen_running(Record& k) {
  if (k.told > Told::silence) k.told = Told::nothing;
}

void start_side_thread(std::string name, std::function<void()> fn) {
  auto handle = common::start_thread(std::move(name), std::move(fn));
  Monitor& m = monitor();
  std::lock_guard<std::mutex> lk(m.threads_mu);
  std::erase_if(m.side_threads, [](const auto& h) { return !h->is_alive(); });
  m.side_threads.push_back(std::move(handle));
}

bool loop_is_current(std::uint64_t token, std::uint64_t run) {
  Monitor& m = monitor();
  std::lock_guard<std::mutex> lk(m.control_mu);
  return m.token == token && state().run_number.load() == run && state()._stream_monitor_active.load();
}

bool Owner::current() const {
  if (abandoned && abandoned->load()) return false;
  return from_loop ? loop_is_current(token, run) : state().run_number.load() == run;
}

bool is_abandoned(const StreamPtr& s) {
  Monitor& m = monitor();
  std::lock_guard<std::mutex> lk(m.mu);
  return std::any_of(m.abandoned.begin(), m.abandoned.end(), [&](const auto& a) { return a.lock() == s; });
}

void set_abandoned(const StreamPtr& s, bool on) {
  Monitor& m = monitor();
  std::lock_guard<std::mutex> lk(m.mu);
  std::erase_if(m.abandoned, [&](const std::weak_ptr<pa::Stream>& a) {
    const StreamPtr held = a.lock();
    return !held || held == s;
  });
  if (on) m.abandoned.push_back(s);
}

bool retrying(Record& r, const StreamPtr& s) {
  return s && with(r, [&](Record& k) { return k.retrying.lock() == s; });
}

// `s`: the stream a failed rebuild left as the handle; nullptr once one runs.
void set_retrying(Record& r, const StreamPtr& s) {
  with(r, [&](Record& k) { k.retrying = s; });
}

// What stream_health() reports for the record's stream (the loopback worker counts as the capture).
void mark_down(const Record& r, bool down) {
  EngineState& st = state();
  if (r.kind == Kind::pass) st._cable_down.store(down);
  if (r.kind == Kind::cap || r.kind == Kind::loopback) mark_capture_down(down);
  if (r.kind == Kind::mic) st._mic_down.store(down);
}

Guarded<StreamPtr>& handle_of(const Record& r) { return state().*(r.handle); }

StreamPtr load_handle(const Record& r) {
  std::lock_guard<common::TimedLock> lk(state()._streams_lock);
  return handle_of(r).load();
}

// How long a running stream's callback may stand still before the stream counts as dead:
// a block is a few milliseconds, so half a second without one is no scheduling delay.
constexpr std::chrono::milliseconds kStallAfter{500};

// The callback of the record's stream `s` has not run since a check at least kStallAfter ago.
bool stalled(Record& r, const StreamPtr& s) {
  std::optional<std::uint64_t> blocks;
  try {
    blocks = s->blocks();
  } catch (...) {
    return false;
  }
  if (!blocks) return false;
  const auto now = Clock::now();
  return with(r, [&](Record& k) {
    if (k.progress_of.lock() != s || k.blocks != *blocks) {
      k.progress_of = s;
      k.blocks = *blocks;
      k.blocks_since = now;
      return false;
    }
    if (now - k.blocks_since < kStallAfter) return false;
    k.blocks_since = now;  // the restart that follows gets as long again to show a block
    return true;
  });
}

// A stream is alive when it is open, running and its callback goes on; a closed or abandoned
// stream counts as dead unqueried.
bool alive(Record& r, const StreamPtr& s) {
  if (is_abandoned(s)) return false;
  try {
    if (!s->valid() || !s->active()) return false;
  } catch (...) {
    return false;
  }
  return !stalled(r, s);
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

void report_flags(Record& r, const StreamPtr& s) {
  pa::FlagCounts now;
  try {
    now = s->flag_counts();
  } catch (...) {
    return;
  }
  const pa::FlagCounts before = with(r, [&](Record& k) {
    const pa::FlagCounts was = k.flags_of.lock() == s ? k.flags : pa::FlagCounts{};
    k.flags_of = s;
    k.flags = now;
    return was;
  });
  if (now.input_underflow <= before.input_underflow && now.input_overflow <= before.input_overflow &&
      now.output_underflow <= before.output_underflow && now.output_overflow <= before.output_overflow)
    return;
  auto part = [](const char* name, std::uint64_t n, std::uint64_t was) {
    std::string t = std::string(name) + " " + std::to_string(n);
    if (n > was) t += " (+" + std::to_string(n - was) + ")";
    return t;
  };
  _elog(std::string("[STREAM_MONITOR] ") + r.name + " stream flags: " +
        part("input underflow", now.input_underflow, before.input_underflow) + ", " +
        part("input overflow", now.input_overflow, before.input_overflow) + ", " +
        part("output underflow", now.output_underflow, before.output_underflow) + ", " +
        part("output overflow", now.output_overflow, before.output_overflow));
}

// The devices of the record's stream can be opened now (told once when they cannot).
bool devices_there(Record& r) {
  bool ok = false;
  try {
    auto& probe = monitor_device_probe();
    ok = probe ? probe(r.name) : true;
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    if (tell(r, Told::waiting))
      _elog(std::string("[STREAM_MONITOR] ") + r.name + " device not available; waiting for it to return");
    return false;
  }
  with(r, [](Record& k) {
    if (k.told == Told::waiting) {
      // Back: built once it has been there for the settle time, with no failure counted yet;
      // the outage goes on, told already.
      k.settle_from = Clock::now();
      k.failures = 0;
      k.next_try = {};
      k.told = Told::outage;
    }
  });
  return true;
}

// A dead stream is not started again: its PCM still belongs to the sound server's connection
// (or device) that went away, so a start waits on that connection, for good where the server
// restarted. It is given up at once, stopped and closed on a thread of its own that nobody
// waits for, and a new stream is built on the recorded devices.
void give_up(const StreamPtr& s) {
  set_abandoned(s, true);
  try {
    start_side_thread("StreamGiveUp", [s] { pa::stop_and_close(s, pa::AfterFailedStop::leave_open); });
  } catch (...) {
  }
}

// A dead stream whose rebuild waits: given up now (its connection is gone), built later.
void give_up_once(const StreamPtr& s) {
  if (s && !is_abandoned(s)) give_up(s);
}

// The stream a recovery brought up, told to the monitor as soon as the recovery has it: a
// recovery abandoned while that stream's start is still under way leaves the stream marked
// abandoned, so that no check stops or closes it under the start (its late return settles it).
class Started {
 public:
  void set(const StreamPtr& s) {
    std::lock_guard<std::mutex> lk(mu_);
    stream_ = s;
    if (abandoned_ && s) set_abandoned(s, true);
  }
  StreamPtr get() {
    std::lock_guard<std::mutex> lk(mu_);
    return stream_;
  }
  void abandon() {
    std::lock_guard<std::mutex> lk(mu_);
    abandoned_ = true;
    if (stream_) set_abandoned(stream_, true);
  }

 private:
  std::mutex mu_;
  StreamPtr stream_;
  bool abandoned_ = false;
};

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

// The loop looks at the record again at `t` (the caller holds Monitor::mu).
void due_at(Record& k, Clock::time_point t) {
  if (k.due == Clock::time_point{} || t < k.due) k.due = t;
}

// The record's stream waits: its device came back (or the guard reported a loss about it) less
// than `settle` ago, and the server may still be coming up, so that a stream built now could be
// linked to a device that is about to be replaced; or its last rebuild failed and the next try
// is not due yet. Each stream has its own times: what happens to another device delays none
// of its rebuilds, and its waits wake the loop for it alone.
bool waits(Record& r) {
  const auto now = Clock::now();
  return with(r, [&](Record& k) {
    Clock::time_point until{};
    if (k.settle_from != Clock::time_point{}) until = k.settle_from + seconds(playback_timing().settle.load());
    until = std::max(until, k.next_try);
    if (now >= until) return false;
    due_at(k, until);
    return true;
  });
}

// A rebuild failed while its device was there: the next try waits 1, 2, 4, ... s (from
// monitor_timing), at most the monitor's interval.
void note_failure(Record& r) {
  const double first = std::max(0.0, monitor_timing().backoff_first.load());
  const double most = std::max(first, playback_timing().monitor_interval.load());
  with(r, [&](Record& k) {
    k.failures = std::min(k.failures + 1, 30);
    const double wait = std::min(most, first * std::pow(2.0, k.failures - 1));
    k.next_try = Clock::now() + seconds(wait);
    if (wait > 0) due_at(k, k.next_try);
  });
}

void note_success(Record& r) {
  with(r, [](Record& k) {
    k.failures = 0;
    k.next_try = {};
  });
}

// The sound-server device that the record's stream is built on: a server device, or a cable by
// its ALSA name (which stands for its sink and source); nullopt for a device PortAudio opens
// itself.
std::optional<pa::ServerDevice> server_of(const Record& r) {
  const std::optional<int> dev = r.device();
  std::optional<pa::ServerDevice> server = dev ? pa::server_device(*dev) : std::nullopt;
  if (!server && dev) {
    const std::string name = device_name(dev);
    for (const platform::virtual_cables::Cable& c : platform::virtual_cables::cables_for("ab")) {
      if (name == c.input_name) server = pa::ServerDevice{c.sink, false, 0, c.input_name};
      if (name == c.output_name) server = pa::ServerDevice{c.source, true, 0, c.output_name};
    }
  }
  return server;
}

// The losses the guard reported of a stream of ours on the device `device` (its server name).
std::uint64_t losses_of(const std::string& device) {
  Monitor& m = monitor();
  std::lock_guard<std::mutex> lk(m.mu);
  auto it = m.losses.find(device);
  return it == m.losses.end() ? 0 : it->second;
}

// What a rebuild notes before it opens the new stream, so that its place is judged on the
// new stream alone: the server's indices of our streams already there, and the guard's losses
// on its device so far.
struct Before {
  std::optional<pa::ServerDevice> server;
  std::vector<std::uint32_t> older;
  std::uint64_t losses = 0;
};

Before note_before(const Record& r) {
  Before b;
  b.server = server_of(r);
  if (!b.server) return b;
  b.losses = losses_of(b.server->name);
  try {
    b.older = platform::system_audio()->own_streams(!b.server->input);
  } catch (...) {
  }
  return b;
}

// The rebuilt stream sits on its own device as far as the sound server tells (a device
// PortAudio opens itself, or a server that cannot be asked, is taken as it is). One that the
// guard ended on its device since `before` did not stay there either.
bool on_its_device(const Record& r, const Before& before) {
  if (!before.server) return true;
  const pa::ServerDevice& server = *before.server;
  platform::StreamPlacement where;
  try {
    where = platform::system_audio()->stream_placement(!server.input, server.name,
                                                       playback_timing().placement_wait.load(), before.older);
  } catch (...) {
    return true;
  }
  if (where.kind == platform::StreamPlacement::Kind::elsewhere) {
    _elog(std::string("[STREAM_MONITOR] ") + r.name + " stream was linked to " +
          (where.device.empty() ? "another device" : where.device) + " instead of " + server.name +
          "; closed, opened again at the next check");
    return false;
  }
  return losses_of(server.name) == before.losses;
}

// Why a stream is built again: it died (told as an outage, its return "rebuilt OK"), or a
// capture that runs was found deaf (told once as such beforehand; its builder's lines and
// its return are not told again).
enum class Why { outage, deaf };

// The rebuild on the recorded devices: the builder opens and stores the new stream under
// _streams_lock, after the owner and the handle are checked again there (a late recovery never
// replaces a newer run's stream); a start the builder leaves to its caller runs without the lock.
bool rebuild(Record& r, const StreamPtr& old, const Owner& owner, Started* up, Why why) {
  EngineState& st = state();
  const bool mic = r.kind == Kind::mic;
  StreamPtr fresh;
  // The server sees a stream from its open on: a loss the guard reports from here is the new one's.
  const Before before = note_before(r);
  try {
    {
      std::lock_guard<common::TimedLock> lk(st._streams_lock);
      // Shut down or replaced meanwhile: nothing of this stream is ours any more.
      if (!owner.current() || handle_of(r).load() != old) return false;
      // A stream retried after a failure has told its builder's failure once already; so has
      // a microphone missing since the start (the start's own line).
      std::optional<QuietLog> quiet;
      if (retrying(r, old) || (!old && (mic || r.kind == Kind::pass)) || why == Why::deaf) quiet.emplace();
      // Nothing to build: the microphone belongs to the cable's stream, and the loopback
      // method has no capture stream.
      if (mic && (!st._passthrough_stream.load() || !st.mic_passthrough.load())) return false;
      if (r.kind == Kind::cap && st.use_wasapi_loopback.load()) return false;
      if (!r.build()) {
        // The given-up stream stays the handle, so that the next check tries again; a deaf
        // capture's quiet rebuild that failed is an outage, which that check tells.
        if (old && !handle_of(r).load()) handle_of(r).store(old);
        set_retrying(r, why == Why::deaf ? nullptr : handle_of(r).load());
        note_failure(r);
        return false;
      }
      fresh = handle_of(r).load();
    }
    if (!fresh) return false;
    up->set(fresh);
    // The headphones' builder starts its stream itself.
    if (r.kind != Kind::local) fresh->start();
    if (!owner.current()) return false;
    if (!on_its_device(r, before)) {
      // Given up like a dead stream: it stays the handle and counts as dead, so the next
      // check builds it again.
      give_up(fresh);
      set_retrying(r, fresh);
      note_failure(r);
      return false;
    }
    set_retrying(r, nullptr);
    note_success(r);
    mark_down(r, false);
    if (r.kind == Kind::cap) ++g_capture_rebuilds;
    if (why == Why::outage)
      _elog(r.kind == Kind::local ? std::string("[STREAM_MONITOR] Local output stream rebuilt OK")
                                  : std::string("[STREAM_MONITOR] ") + r.name + " stream rebuilt OK");
    return true;
  } catch (...) {
    if (!owner.current()) return false;
    // Tried again, backing off; told once until it comes back.
    if (!retrying(r, old)) {
      if (r.kind == Kind::local) {
        _elog("[STREAM_MONITOR] Local output restart failed: " + common::current_exception_message());
        _engine_log_crash("stream_monitor_local_output", std::current_exception());
      } else {
        _elog(std::string("[STREAM_MONITOR] ") + r.name + " restart failed: " + common::current_exception_message());
        _engine_log_crash(std::string("stream_monitor_") + r.name, std::current_exception());
      }
    }
    set_retrying(r, fresh ? fresh : old);
    note_failure(r);
    return false;
  }
}

// `_restart_stream` for the stream `s` (the handle when it began), for `owner`; what it
// brought up is told to *up.
bool restart(Record& r, const StreamPtr& s, const Owner& owner, Started* up, Why why = Why::outage) {
  if (!owner.current() || !devices_there(r)) return false;
  give_up_once(s);
  if (waits(r)) return false;  // its device just came back: built when it has settled
  return rebuild(r, s, owner, up, why);
}

// A recovery that returned after it was abandoned, or after its monitor was stopped (a
// shutdown): what it touched is closed unless it is the stream in use of the same run.
void settle_late(const Record& r, const StreamPtr& s, const StreamPtr& up, const Owner& owner) {
  set_abandoned(s, false);
  if (up) set_abandoned(up, false);
  Owner run_only = owner;
  run_only.abandoned = nullptr;
  StreamPtr in_use;
  {
    std::lock_guard<common::TimedLock> lk(state()._streams_lock);
    in_use = run_only.current() ? handle_of(r).load() : nullptr;
  }
  if (up && up != in_use) pa::stop_and_close(up);
  if (s && s != in_use && s != up) pa::stop_and_close(s);
}

struct Job {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> abandoned{false};  // set under mu
  Started started;
};

// Runs the recovery on a thread of its own, waiting for it at most restart_timeout.
void recover_bounded(Record& r, const StreamPtr& s, Owner owner, Why why = Why::outage) {
  auto job = std::make_shared<Job>();
  owner.abandoned = std::shared_ptr<const std::atomic<bool>>(job, &job->abandoned);
  Record* rp = &r;
  start_side_thread("StreamRecovery", [job, rp, s, owner, why] {
    try {
      restart(*rp, s, owner, &job->started, why);
    } catch (...) {
    }
    // Whether the recovery came too late is asked before the monitor hears that it is done,
    // so that a recovery the monitor has heard back from touches the engine no more.
    bool late = false;
    {
      std::lock_guard<std::mutex> lk(job->mu);
      late = !owner.current();
      job->done = true;
    }
    job->cv.notify_all();
    if (late) settle_late(*rp, s, job->started.get(), owner);
  });
  const double timeout = playback_timing().restart_timeout.load();
  std::unique_lock<std::mutex> lk(job->mu);
  if (job->cv.wait_for(lk, std::chrono::duration<double>(timeout > 0 ? timeout : 0), [&] { return job->done; }))
    return;
  // Marked before the job can see it: its late return then finds the mark to clear.
  set_abandoned(s, true);
  job->started.abandon();
  job->abandoned.store(true);
  lk.unlock();
  _elog(std::string("[STREAM_MONITOR] ") + r.name + " restart did not return within " + seconds_text(timeout) +
        " s; abandoned, retried at the next check");
}

// A short second recording of what a capture records, made once the capture has heard only
// zeros for a while: the evidence that tells a deaf capture from one that hears silence.
struct Probe {
  enum Result { running, no_proof, deaf };
  std::uint64_t mark = 0;  // the capture's sound mark when it began
  std::atomic<int> result{running};
};

constexpr int kProbeBlock = 480;  // frames per read of a probe: 10 ms

// Records `on` for at most probe_for s, until it hears sound; then waits until the capture has
// written probe_grace s more without a sound of its own (deaf), or hears sound itself: a
// stream that has been open for long lags behind a new one. A capture that writes nothing
// meanwhile proves nothing here (a stream whose callback stands still is found otherwise).
void run_probe(const std::shared_ptr<Probe>& p, const platform::AudioEndpoint& on, const Owner& owner) {
  const MonitorTiming& t = monitor_timing();
  EngineState& st = state();
  int result = Probe::no_proof;
  try {
    bool heard = false;
    {
      std::unique_ptr<platform::LoopbackRecorder> rec =
          platform::system_audio()->open_loopback_recorder(on, SAMPLE_RATE, 1, kProbeBlock);
      const auto until = Clock::now() + seconds(t.probe_for.load());
      while (!heard && Clock::now() < until && owner.current()) {
        const std::vector<float> block = rec->read();
        heard = std::any_of(block.begin(), block.end(), [](float x) { return x != 0.0f; });
      }
      rec->close();
    }
    if (heard) {
      const double grace = std::max(0.0, t.probe_grace.load());
      const std::uint64_t from = st._capture_frames.load();
      const auto need = static_cast<std::uint64_t>(grace * SAMPLE_RATE);
      const auto bound = Clock::now() + seconds(3 * grace + 0.5);
      while (owner.current() && Clock::now() < bound && st._capture_sound_at.load() == p->mark) {
        if (st._capture_frames.load() - from >= need) {
          result = Probe::deaf;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (st._capture_sound_at.load() != p->mark) result = Probe::no_proof;
    }
  } catch (...) {
    result = Probe::no_proof;
  }
  p->result.store(result);
  monitor_nudge();
}

// Whether the capture that records through `of` (its stream or worker) is deaf: its sound
// mark shows only zeros while the server says `device` plays another program's stream, and a
// probe of `on` heard sound that the capture did not. A probe is due once the silence has
// lasted silent_for s if the server changed our recording stream in place about when it began
// or during it (each such change allows one probe), once after a deaf rebuild (each waiting
// twice as long), and once in any silence that lasts unprompted_after s: the pauses of a chat
// or a game probe nothing. Takes no lock of the audio callbacks.
bool deaf(Record& r, std::uintptr_t of, const std::string& device, const std::optional<platform::AudioEndpoint>& on,
          const Owner& owner) {
  const EngineState& st = state();
  const double window_s = std::max(0.05, monitor_timing().silent_for.load());
  const auto window = static_cast<std::uint64_t>(window_s * SAMPLE_RATE);
  const std::uint64_t mark = st._capture_sound_at.load();
  const std::uint64_t frames = st._capture_frames.load();
  const std::uint64_t silent = frames > mark ? frames - mark : 0;
  const auto now = Clock::now();
  enum class Next { wait, proven, probe } next = Next::wait;
  with(r, [&](Record& k) {
    Silence& q = k.silence;
    if (q.streak != mark) {
      // It heard sound since: a new silence (or none), with its own probe and told afresh. A
      // change the server made to our stream shortly before (a suspend, the frames it still
      // handed over after it) makes it doubtful from the start.
      q = Silence{};
      q.streak = mark;
      q.began = now - seconds(static_cast<double>(silent) / SAMPLE_RATE);
      q.allowed = k.touched != Clock::time_point{} && k.touched + std::chrono::seconds(2) >= q.began;
      if (k.told == Told::silence) k.told = Told::nothing;
    }
    if (q.of != of) {
      q.of = of;
      q.probe.reset();  // it judged the stream or worker that recorded before
    }
    if (q.probe) {
      const int result = q.probe->result.load();
      if (result == Probe::running) return;
      const bool proven = result == Probe::deaf && q.probe->mark == mark;
      q.probe.reset();
      q.probe_ended = now;
      if (proven) {
        ++q.rebuilds;
        q.allowed = true;
        q.next_probe = now + seconds(std::min(60.0, window_s * std::pow(2.0, std::min(q.rebuilds, 10))));
        next = Next::proven;
      }
      return;
    }
    if (silent < window) {
      due_at(k, now + seconds(static_cast<double>(window - silent) / SAMPLE_RATE));
      return;
    }
    const auto unprompted = static_cast<std::uint64_t>(std::max(0.0, monitor_timing().unprompted_after.load()) * SAMPLE_RATE);
    if (!on) return;
    if (!q.allowed && (q.unprompted_used || silent < unprompted)) {
      if (!q.unprompted_used) due_at(k, now + seconds(static_cast<double>(unprompted - silent) / SAMPLE_RATE));
      return;
    }
    if (now < q.next_probe) {
      due_at(k, q.next_probe);
      return;
    }
    next = Next::probe;
  });
  if (next != Next::probe) return next == Next::proven;
  bool plays = false;
  try {
    plays = platform::system_audio()->plays_other_streams(device);
  } catch (...) {
  }
  if (!plays) return false;  // silence is what there is to hear; looked at again at the next check
  auto probe = std::make_shared<Probe>();
  probe->mark = mark;
  const bool begun = with(r, [&](Record& k) {
    Silence& q = k.silence;
    if (q.probe || q.streak != mark || q.of != of) return false;
    q.unprompted_used = true;  // a silence that has had a probe has no other unprompted
    q.allowed = false;
    q.probe = probe;
    return true;
  });
  if (!begun) return false;
  try {
    start_side_thread("CaptureProbe", [probe, endpoint = *on, owner] { run_probe(probe, endpoint, owner); });
  } catch (...) {
    probe->result.store(Probe::no_proof);
  }
  return false;
}

// A capture found deaf: told once per silence, however often it is built again in it.
void tell_deaf(Record& r, const std::string& device) {
  if (tell(r, Told::silence))
    _elog("[STREAM_MONITOR] Capture hears only silence while " + (device.empty() ? std::string("the default output") : device) +
          " plays: rebuilding it");
}

// The server changed a recording stream of ours in place (a suspend of its device, among other
// things: PipeWire may hand it only zeros after): the capture's silence, now or starting about
// now, may have one probe, a moment later (not for a change that a probe of its own brought).
void stream_touched() {
  const auto now = Clock::now();
  for (Kind kind : {Kind::cap, Kind::loopback}) {
    with(record(kind), [&](Record& k) {
      Silence& q = k.silence;
      if (q.probe || (q.probe_ended != Clock::time_point{} && now - q.probe_ended < std::chrono::seconds(2))) return;
      k.touched = now;
      q.allowed = true;
      q.next_probe = std::max(q.next_probe, now + std::chrono::milliseconds(500));
    });
  }
}

// The server's device whose sound the capture stream records: a monitor source, or a cable's
// sink for the cable's output (empty: the default output).
std::string capture_source(const Record& r) {
  const std::optional<pa::ServerDevice> server = server_of(r);
  if (!server || !server->input) return {};
  for (const platform::virtual_cables::Cable& c : platform::virtual_cables::cables_for("ab"))
    if (server->name == c.source) return c.sink;
  return server->name;
}

// The source the capture stream records, for its probe (none: a device PortAudio opens itself).
std::optional<platform::AudioEndpoint> capture_endpoint(const Record& r) {
  const std::optional<pa::ServerDevice> server = server_of(r);
  if (!server || !server->input) return std::nullopt;
  return platform::AudioEndpoint{server->name, server->name, false};
}

void check_stream(Record& r, const Owner& owner) {
  StreamPtr s = load_handle(r);
  if (!s && r.kind == Kind::mic && load_handle(record(Kind::pass))) {
    // The microphone could not be opened when the pass-through was made: opened once it is
    // there, while the cable's stream carries the clips meanwhile.
    // Told once; the attempts that follow are quiet until it opens ("rebuilt OK").
    mark_down(r, true);
    // Asked again after the device check, which starts the settle wait of a device just back.
    if (waits(r) || !devices_there(r) || waits(r)) return;
    if (tell(r, Told::outage)) _elog("[STREAM_MONITOR] Microphone stream missing, attempting to open it...");
    recover_bounded(r, s, owner);
    return;
  }
  if (!s && r.kind == Kind::pass && state().mic_passthrough.load()) {
    // The cable's stream could not be opened at the start (the cable away), or the
    // pass-through was turned on while the engine ran: the chat hears nothing until it is
    // built, once the cable is there. Told once, like the microphone's.
    mark_down(r, true);
    if (waits(r) || !devices_there(r) || waits(r)) return;
    if (tell(r, Told::outage)) _elog("[STREAM_MONITOR] Passthrough stream missing, attempting to open it...");
    recover_bounded(r, s, owner);
    return;
  }
  if (!s) return;
  report_flags(r, s);
  if (alive(r, s)) {
    with(r, [](Record& k) {
      seen_running(k);
      k.retrying.reset();
    });
    mark_down(r, false);
    if (r.kind == Kind::cap &&
        deaf(r, reinterpret_cast<std::uintptr_t>(s.get()), capture_source(r), capture_endpoint(r), owner)) {
      tell_deaf(r, capture_source(r));
      recover_bounded(r, s, owner, Why::deaf);
    }
    return;
  }
  mark_down(r, true);
  // Told once per outage, however many checks it takes to come back; a stream a failed rebuild
  // left as the handle has had its failure told.
  const bool died = with(r, [&](Record& k) {
    const bool failure_told = k.retrying.lock() == s;
    return to_tell(k, Told::outage) && !failure_told;
  });
  if (died) _elog(r.died);
  if (waits(r)) {
    give_up_once(s);
    return;
  }
  recover_bounded(r, s, owner);
}

// Starts a new loopback worker in place of `old`, which ended, and waits (at most
// restart_timeout) for its recorder to open; its failures are told at the first attempt.
void restart_loopback(Record& r, const ThreadPtr& old, const Owner& owner) {
  EngineState& st = state();
  const bool quiet = with(r, [](Record& k) { return std::exchange(k.tried, true); });
  std::uint64_t worker = 0;
  {
    // Under the lock where the shutdown takes the thread: a worker is never stored after it.
    std::lock_guard<common::TimedLock> lk(st._streams_lock);
    if (!owner.current() || st._loopback_thread.load() != old) return;
    // Nothing to record (or no server): waited for like a device that is away, at every check.
    if (!restart_loopback_capture(quiet)) return;
    worker = loopback_status().worker;
  }
  const auto until = Clock::now() + seconds(playback_timing().restart_timeout.load());
  LoopbackStatus now = loopback_status();
  while (now.worker == worker && now.phase == LoopbackPhase::opening && owner.current() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = loopback_status();
  }
  if (!owner.current() || now.worker != worker) return;
  if (now.phase != LoopbackPhase::recording) {
    // Its recorder could not be opened although there is one to record: tried again later.
    note_failure(r);
    return;
  }
  note_success(r);
  with(r, [](Record& k) {
    seen_running(k);
    k.tried = false;
  });
  mark_down(r, false);
  ++g_capture_rebuilds;
  _elog("[STREAM_MONITOR] Loopback capture rebuilt OK");
}

// The devices the settings name for the streams stay theirs when the server's default
// changes: told to the guard whenever they are others than it was told last.
void pin_devices() {
  Monitor& m = monitor();
  std::vector<std::string> pinned;
  for (const Record& r : m.records)
    if (r.handle)
      if (const std::optional<pa::ServerDevice> server = server_of(r)) pinned.push_back(server->name);
  const std::shared_ptr<platform::SystemAudio> audio = platform::system_audio();
  {
    std::lock_guard<std::mutex> lk(m.mu);
    if (m.pinned == pinned && m.pinned_to.lock() == audio) return;
    m.pinned = pinned;
    m.pinned_to = audio;
  }
  audio->pin_stream_devices(std::move(pinned));
}

// The "wasapi" method's capture: the loopback worker.
void check_loopback(Record& r, const Owner& owner) {
  EngineState& st = state();
  ThreadPtr t;
  {
    std::lock_guard<common::TimedLock> lk(st._streams_lock);
    t = st._loopback_thread.load();
  }
  if (!t) return;  // no loopback capture in this run
  const LoopbackStatus now = loopback_status();
  if (t->is_alive() && now.phase == LoopbackPhase::recording) {
    mark_down(r, false);
    with(r, [](Record& k) {
      seen_running(k);
      k.tried = false;
    });
    // The default output may have changed without an event reaching us: the worker looks.
    st._loopback_recheck.store(true);
    const std::string source = recorded_loopback_source();
    std::optional<platform::AudioEndpoint> on;
    if (!source.empty()) on = platform::AudioEndpoint{source, source, true};
    if (deaf(r, static_cast<std::uintptr_t>(now.worker), source, on, owner)) {
      tell_deaf(r, source);
      st._loopback_reopen.store(true);  // the worker opens its recorder again, in place
      ++g_capture_rebuilds;
    }
    return;
  }
  if (t->is_alive() && now.phase == LoopbackPhase::opening) return;  // its open is under way
  mark_down(r, true);
  if (tell(r, Told::outage)) _elog(r.died);
  if (waits(r)) return;
  restart_loopback(r, t, owner);
}

// Checks every stream; the earliest moment one of them is due again (none: epoch).
Clock::time_point check_all(const Owner& owner) {
  Monitor& m = monitor();
  {
    std::lock_guard<std::mutex> lk(m.mu);
    for (Record& r : m.records) known(r).due = {};
  }
  try {
    pin_devices();
    for (Record& r : m.records) {
      if (!owner.current()) break;
      if (r.kind == Kind::loopback) continue;  // looked at in the capture's place
      if (r.kind == Kind::cap && state().use_wasapi_loopback.load() && !load_handle(r)) {
        check_loopback(record(Kind::loopback), owner);
      } else {
        check_stream(r, owner);
      }
    }
  } catch (...) {
    _elog("[STREAM_MONITOR] Monitor error: " + common::current_exception_message());
  }
  Clock::time_point due{};
  std::lock_guard<std::mutex> lk(m.mu);
  for (Record& r : m.records)
    if (r.due != Clock::time_point{} && (due == Clock::time_point{} || r.due < due)) due = r.due;
  return due;
}

void monitor_loop(std::uint64_t token, std::uint64_t run, std::shared_ptr<common::Event> wake) {
  Monitor& m = monitor();
  int quick = 0;                 // checks left close after a nudge
  Clock::time_point due{};       // a stream left for later is looked at again as soon as it is due
  while (loop_is_current(token, run)) {
    const PlaybackTiming& t = playback_timing();
    double wait = quick > 0 ? t.quick_interval.load() : t.monitor_interval.load();
    if (due != Clock::time_point{})
      wait = std::clamp(std::chrono::duration<double>(due - Clock::now()).count() + 0.005, 0.005, wait);
    wake->wait(wait);
    wake->clear();
    if (!loop_is_current(token, run)) break;
    if (m.nudged.exchange(false)) {
      quick = std::max(0, t.quick_checks.load());
    } else if (quick > 0) {
      --quick;
    }
    due = check_all(Owner{true, token, run, nullptr});
  }
}

// PortAudio's name of a device (empty when there is none).
std::string device_name(const std::optional<int>& index) {
  if (!index) return {};
  auto lk = pa::lock_library();
  const PaDeviceInfo* info = *index >= 0 && *index < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(*index) : nullptr;
  return info && info->name ? info->name : std::string();
}

// A cable's device name stands for its sink (or its output source) on the sound server. A
// server that links a stream asking for a missing sink to its default one (PipeWire's pulse
// server does) lets the probe's open succeed while the cable is gone, and the stream would
// then play the chat's feed on the user's default device: so for a cable the server itself
// is asked whether the cable is there. When the server cannot be asked, the open decides.
bool cables_there(const pa::StreamParams& p) {
  const std::string in = p.input_channels > 0 ? device_name(p.input_device) : std::string();
  const std::string out = p.output_channels > 0 ? device_name(p.output_device) : std::string();
  for (const platform::virtual_cables::Cable& c : platform::virtual_cables::cables_for("ab")) {
    try {
      if (!out.empty() && out == c.input_name) {
        const auto sinks = platform::system_audio()->playback_devices();
        if (std::none_of(sinks.begin(), sinks.end(), [&](const auto& e) { return e.id == c.sink; })) return false;
      }
      if (!in.empty() && in == c.output_name) {
        const auto sources = platform::system_audio()->capture_endpoints();
        if (std::none_of(sources.begin(), sources.end(), [&](const auto& e) { return e.id == c.source; }))
          return false;
      }
    } catch (...) {
    }
  }
  return true;
}

// Opens and closes a stream on the recorded devices of `which`, as its builder does.
bool open_probe(const std::string& which) {
  const Record* r = record_named(which);
  if (!r || !r->handle) return false;
  pa::StreamParams p;
  p.sample_rate = SAMPLE_RATE;
  p.input_channels = r->input_channels;
  p.output_channels = r->output_channels;
  if (r->input_channels > 0) p.input_device = r->device();
  if (r->output_channels > 0) p.output_device = r->device();
  p.frames_per_buffer = r->frames_per_buffer;
  if (r->high_latency) p.latency = pa::Latency::High;
  if (!cables_there(p)) return false;
  try {
    StreamPtr probe = pa::open_stream(p, [](const float*, float* out, unsigned long frames,
                                           const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
      if (out) std::fill(out, out + frames, 0.0f);
      return static_cast<int>(paContinue);
    });
    probe->close();
    return true;
  } catch (...) {
    return false;
  }
}

// The records whose streams are built on the server's device `device`.
std::vector<Record*> streams_on(const std::string& device) {
  std::vector<Record*> out;
  for (Record& r : monitor().records) {
    if (!r.handle) continue;
    const std::optional<pa::ServerDevice> server = server_of(r);
    if (server && server->name == device) out.push_back(&r);
  }
  return out;
}

void on_device_loss(const platform::StreamDeviceLoss& loss) {
  if (loss.touched) {
    // The server changed a recording stream of ours in place (a suspend of its device among
    // other things), or a program began to play: the capture is looked at closely for a while.
    if (!loss.playback) stream_touched();
    monitor_nudge();
    return;
  }
  if (loss.moved_back) {
    // Carried off (by the server along with a change of its default, or a cable's stream by
    // any move): it is back now, and counts as down until the next check sees it run.
    _elog(std::string("[STREAM_MONITOR] ") + (loss.playback ? "Playback" : "Recording") + " stream on " + loss.device +
          " was moved to " + loss.moved_to + ": moved back to its device");
    for (Record* r : streams_on(loss.device)) mark_down(*r, true);
    monitor_nudge();
    return;
  }
  const std::vector<Record*> on_it = streams_on(loss.device);
  {
    Monitor& m = monitor();
    std::lock_guard<std::mutex> lk(m.mu);
    ++m.losses[loss.device];
    // The server is busy with that device: its streams settle before they are built again.
    for (Record* r : on_it) known(*r).settle_from = Clock::now();
  }
  if (loss.misplaced) {
    _elog(std::string("[STREAM_MONITOR] ") + (loss.playback ? "Playback" : "Recording") + " stream for " + loss.device +
          " was linked to another device: stopped, to be opened again on its own");
  } else {
    _elog(std::string("[STREAM_MONITOR] ") + (loss.playback ? "Playback" : "Recording") + " device " + loss.device +
          " was removed: our stream on it was stopped instead of moving to another device");
  }
  monitor_nudge();
}

}  // namespace

std::function<bool(const std::string& which)>& monitor_device_probe() {
  static auto* probe = new std::function<bool(const std::string&)>(open_probe);
  return *probe;
}

void start_stream_health_monitor() {
  EngineState& st = state();
  Monitor& m = monitor();
  {
    std::lock_guard<std::mutex> lk(m.control_mu);
    if (st._stream_monitor_active.load()) return;
    st._stream_monitor_active.store(true);
    ++m.token;
    m.wake = std::make_shared<common::Event>();
    const std::uint64_t token = m.token;
    const std::uint64_t run = st.run_number.load();
    std::shared_ptr<common::Event> wake = m.wake;
    st._stream_monitor_thread.store(
        common::start_thread("StreamHealthMonitor", [token, run, wake] { monitor_loop(token, run, wake); }));
  }
  {
    std::lock_guard<std::mutex> lk(m.mu);
    for (Record& r : m.records) r.clear_knowledge(st.run_number.load());
  }
  try {
    pin_devices();
    platform::system_audio()->guard_stream_devices(on_device_loss);
  } catch (...) {
  }
  try {
    std::unique_ptr<platform::DeviceWatch> watch = platform::system_audio()->watch_devices([] {
      // The default output may be another now: the loopback worker looks before its next read.
      state()._loopback_recheck.store(true);
      monitor_nudge();
    });
    std::lock_guard<std::mutex> lk(m.watch_mu);
    std::swap(m.watch, watch);
  } catch (...) {
  }
  _elog("[STREAM_MONITOR] Started");
}

void stop_stream_health_monitor() {
  Monitor& m = monitor();
  {
    std::lock_guard<std::mutex> lk(m.control_mu);
    state()._stream_monitor_active.store(false);
    state()._cable_down.store(false);
    mark_capture_down(false);
    state()._mic_down.store(false);
    if (m.wake) m.wake->set();
  }
  std::unique_ptr<platform::DeviceWatch> watch;
  {
    std::lock_guard<std::mutex> lk(m.watch_mu);
    watch = std::move(m.watch);
  }
  watch.reset();  // outside both locks: it waits for a call of its handler in progress
}

bool cable_devices_there(const pa::StreamParams& p) { return cables_there(p); }

void monitor_nudge() {
  Monitor& m = monitor();
  std::lock_guard<std::mutex> lk(m.control_mu);
  if (!state()._stream_monitor_active.load() || !m.wake) return;
  m.nudged.store(true);
  m.wake->set();
}

void monitor_check_once() { check_all(Owner{false, 0, state().run_number.load(), nullptr}); }

bool monitor_side_threads_ended(double timeout_s) {
  std::vector<std::shared_ptr<common::ThreadHandle>> running;
  {
    Monitor& m = monitor();
    std::lock_guard<std::mutex> lk(m.threads_mu);
    running = m.side_threads;
  }
  const auto until = Clock::now() + seconds(timeout_s);
  for (const auto& h : running) {
    const double left = std::chrono::duration<double>(until - Clock::now()).count();
    if (!h->join(std::max(left, 0.0))) return false;
  }
  return true;
}

MonitorTiming& monitor_timing() {
  static auto* t = new MonitorTiming;
  return *t;
}

std::uint64_t capture_rebuilds() { return g_capture_rebuilds.load(); }

MonitorListSizes monitor_list_sizes() {
  MonitorListSizes out;
  Monitor& m = monitor();
  {
    std::lock_guard<std::mutex> lk(m.threads_mu);
    std::erase_if(m.side_threads, [](const auto& h) { return !h->is_alive(); });
    out.side_threads = m.side_threads.size();
  }
  std::lock_guard<std::mutex> lk(m.mu);
  std::erase_if(m.abandoned, [](const std::weak_ptr<pa::Stream>& a) { return a.expired(); });
  out.abandoned = m.abandoned.size();
  out.per_stream = m.records.size();
  out.device_losses = m.losses.size();
  return out;
}

// A recorder away for less than this is no lost recording to show: a rebuild takes about a
// tenth of a second, and the window polls the health on its own clock.
constexpr double kCaptureDownShownAfter = 1.0;

void mark_capture_down(bool down) {
  EngineState& st = state();
  if (!down) {
    st._capture_down.store(false);
    return;
  }
  // The time first, so that a reader who sees it down sees since when.
  if (!st._capture_down.load()) st._capture_down_since.store(common::monotonic());
  st._capture_down.store(true);
}

StreamHealth stream_health() {
  EngineState& st = state();
  const bool capture_down =
      st._capture_down.load() && common::monotonic() - st._capture_down_since.load() >= kCaptureDownShownAfter;
  // The microphone counts only while it is meant to reach the chat.
  return {st._cable_down.load(), capture_down, st._mic_down.load() && st.mic_passthrough.load()};
}

bool _restart_stream(const std::string& which) {
  Record* r = record_named(which);
  if (!r || !r->handle) return false;
  Owner owner{false, 0, state().run_number.load(), nullptr};
  StreamPtr s = load_handle(*r);
  Started up;
  return restart(*r, s, owner, &up);
}

}  // namespace vorlix::vorlix_engine_embeddable
