// Stream health monitor: every interval it looks at the cable's, microphone's, capture and
// headphone streams and brings back any that no longer runs (restart, or rebuild on the
// recorded devices). A stream that is open and active counts as alive while its callback
// goes on; a closed or abandoned one counts as dead unqueried.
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
// - no start or stop runs under _streams_lock: the lock is held only to look at a handle and
//   while a builder opens and stores a new stream, so the shutdown never waits on a start;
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
// Each check also logs PortAudio's underflow and overflow flags of a stream when they grew.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "common/pyformat.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/device_resolution.h"
#include "engine/streams/monitor_internal.h"
#include "platform/system_audio.h"
#include "platform/virtual_cables.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

struct MonitorControl {
  std::mutex mu;
  std::uint64_t token = 0;
  std::shared_ptr<common::Event> wake;  // of the current loop
  std::atomic<bool> nudged{false};      // a nudge since the loop last looked
};

// The monitor's watch on the server's devices, held while the monitor runs. Apart from
// MonitorControl's lock: the watch's handler nudges under the watch list's lock, and a watch
// being released waits for a call in progress.
struct MonitorWatch {
  std::mutex mu;
  std::unique_ptr<platform::DeviceWatch> watch;
};

MonitorWatch& monitor_watch() {
  static auto* w = new MonitorWatch;
  return *w;
}

MonitorControl& control() {
  static auto* c = new MonitorControl;
  return *c;
}

// The recovery and give-up threads nobody waits for, kept so that they can be waited for
// where the engine's state is about to be taken down under them (the tests' fixtures).
struct SideThreads {
  std::mutex mu;
  std::vector<std::shared_ptr<common::ThreadHandle>> running;
};

SideThreads& side_threads() {
  static auto* t = new SideThreads;
  return *t;
}

void start_side_thread(std::string name, std::function<void()> fn) {
  auto handle = common::start_thread(std::move(name), std::move(fn));
  SideThreads& t = side_threads();
  std::lock_guard<std::mutex> lk(t.mu);
  t.running.erase(std::remove_if(t.running.begin(), t.running.end(), [](const auto& h) { return !h->is_alive(); }),
                  t.running.end());
  t.running.push_back(std::move(handle));
}

bool loop_is_current(std::uint64_t token, std::uint64_t run) {
  MonitorControl& c = control();
  std::lock_guard<std::mutex> lk(c.mu);
  return c.token == token && state().run_number.load() == run && state()._stream_monitor_active.load();
}

// Whom a recovery works for: a monitor loop (token and run), or a direct call of
// _restart_stream (the run alone).
// A recovery that was abandoned is no longer current either.
struct Owner {
  bool from_loop = false;
  std::uint64_t token = 0;
  std::uint64_t run = 0;
  std::shared_ptr<const std::atomic<bool>> abandoned;
  bool current() const {
    if (abandoned && abandoned->load()) return false;
    return from_loop ? loop_is_current(token, run) : state().run_number.load() == run;
  }
};

// What the monitor remembers between checks.
struct Memory {
  std::mutex mu;
  // Streams whose start or stop has not returned; held weakly, so that one is released (and
  // its entry dropped) once the late call has returned and nobody else holds it.
  std::vector<std::weak_ptr<pa::Stream>> abandoned;
  struct Flags {
    std::weak_ptr<pa::Stream> stream;
    pa::FlagCounts counts;
  };
  std::map<std::string, Flags> flags;   // per stream name, as last logged
  struct Progress {
    std::weak_ptr<pa::Stream> stream;
    std::uint64_t blocks = 0;
    std::chrono::steady_clock::time_point since;  // when `blocks` was first seen
  };
  std::map<std::string, Progress> progress;  // per stream name: its callback's progress
  std::map<std::string, bool> waiting;  // per stream name: waiting for its devices
  // Per stream name: the stream left as the handle by a failed rebuild (told once, retried).
  std::map<std::string, std::weak_ptr<pa::Stream>> retrying;
  // Per stream name ("pass", "mic", "cap", "local", "loopback"): when it may be built again.
  struct Schedule {
    using Time = std::chrono::steady_clock::time_point;
    Time settle_from{};  // its device came back, or the guard reported a loss about it
    int failures = 0;    // rebuilds that failed in a row while its device was there
    Time next_try{};     // after such a failure: not before this
    bool outage_told = false;  // its "... died" line, for the outage under way
    std::uint64_t run = 0;     // the engine run it belongs to: a new run starts afresh
  };
  std::map<std::string, Schedule> schedule;
  // Per device (its server name): the losses the guard reported of a stream of ours on it.
  std::map<std::string, std::uint64_t> losses;
  // A microphone that could not be opened at the start, told once while it is tried again.
  bool mic_missing_told = false;
  // A loopback worker that ended, told once while it is built again, and whether an attempt
  // to build it was made (its failure told) since.
  bool loopback_told = false;
  bool loopback_tried = false;
};

Memory& memory() {
  static auto* m = new Memory;
  return *m;
}

// The schedule of `which` in this engine run (the caller holds m.mu).
Memory::Schedule& schedule_of(Memory& m, const std::string& which) {
  Memory::Schedule& sc = m.schedule[which];
  const std::uint64_t run = state().run_number.load();
  if (sc.run != run) {
    sc = {};
    sc.run = run;
  }
  return sc;
}

bool is_abandoned(const StreamPtr& s) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  for (const auto& a : m.abandoned)
    if (a.lock() == s) return true;
  return false;
}

void set_abandoned(const StreamPtr& s, bool on) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  std::erase_if(m.abandoned, [&](const std::weak_ptr<pa::Stream>& a) {
    const StreamPtr held = a.lock();
    return !held || held == s;
  });
  if (on) m.abandoned.push_back(s);
}

bool waiting_for_device(const std::string& which) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  return m.waiting[which];
}

void set_waiting(const std::string& which, bool on) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  m.waiting[which] = on;
}

bool retrying(const std::string& which, const StreamPtr& s) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  return s && m.retrying[which].lock() == s;
}

// `s`: the stream a failed rebuild left as the handle; nullptr once one runs.
void set_retrying(const std::string& which, const StreamPtr& s) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  m.retrying[which] = s;
}

// One of Memory's "told once" flags.
bool told(bool Memory::*flag) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  return m.*flag;
}

void set_told(bool Memory::*flag, bool on) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  m.*flag = on;
}

// What stream_health() reports for `which`.
void mark_down(const std::string& which, bool down) {
  if (which == "pass") state()._cable_down.store(down);
  if (which == "cap") state()._capture_down.store(down);
  if (which == "mic") state()._mic_down.store(down);
}

Guarded<StreamPtr>& handle_of(const std::string& which) {
  EngineState& st = state();
  if (which == "pass") return st._passthrough_stream;
  if (which == "mic") return st._mic_stream;
  if (which == "cap") return st._capture_stream;
  return st._local_out_stream;
}

StreamPtr load_handle(const std::string& which) {
  std::lock_guard<common::TimedLock> lk(state()._streams_lock);
  return handle_of(which).load();
}

// How long a running stream's callback may stand still before the stream counts as dead:
// a block is a few milliseconds, so half a second without one is no scheduling delay.
constexpr std::chrono::milliseconds kStallAfter{500};

// The callback of `which`'s stream `s` has not run since a check at least kStallAfter ago.
bool stalled(const std::string& which, const StreamPtr& s) {
  std::optional<std::uint64_t> blocks;
  try {
    blocks = s->blocks();
  } catch (...) {
    return false;
  }
  if (!blocks) return false;
  const auto now = std::chrono::steady_clock::now();
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  Memory::Progress& p = m.progress[which];
  if (p.stream.lock() != s || p.blocks != *blocks) {
    p = {s, *blocks, now};
    return false;
  }
  if (now - p.since < kStallAfter) return false;
  p.since = now;  // the restart that follows gets as long again to show a block
  return true;
}

// A stream is alive when it is open, running and its callback goes on; a closed or abandoned
// stream counts as dead unqueried.
bool alive(const std::string& which, const StreamPtr& s) {
  if (is_abandoned(s)) return false;
  try {
    if (!s->valid() || !s->active()) return false;
  } catch (...) {
    return false;
  }
  return !stalled(which, s);
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

void report_flags(const std::string& which, const StreamPtr& s) {
  pa::FlagCounts now;
  try {
    now = s->flag_counts();
  } catch (...) {
    return;
  }
  pa::FlagCounts before;
  {
    Memory& m = memory();
    std::lock_guard<std::mutex> lk(m.mu);
    Memory::Flags& f = m.flags[which];
    if (f.stream.lock() == s) before = f.counts;
    f.stream = s;
    f.counts = now;
  }
  if (now.input_underflow <= before.input_underflow && now.input_overflow <= before.input_overflow &&
      now.output_underflow <= before.output_underflow && now.output_overflow <= before.output_overflow)
    return;
  auto part = [](const char* name, std::uint64_t n, std::uint64_t was) {
    std::string t = std::string(name) + " " + std::to_string(n);
    if (n > was) t += " (+" + std::to_string(n - was) + ")";
    return t;
  };
  _elog("[STREAM_MONITOR] " + which + " stream flags: " + part("input underflow", now.input_underflow, before.input_underflow) +
        ", " + part("input overflow", now.input_overflow, before.input_overflow) + ", " +
        part("output underflow", now.output_underflow, before.output_underflow) + ", " +
        part("output overflow", now.output_overflow, before.output_overflow));
}

// The devices of `which` can be opened now (logged once when they cannot).
bool devices_there(const std::string& which) {
  bool ok = false;
  try {
    auto& probe = monitor_device_probe();
    ok = probe ? probe(which) : true;
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    if (!waiting_for_device(which))
      _elog("[STREAM_MONITOR] " + which + " device not available; waiting for it to return");
    set_waiting(which, true);
    return false;
  }
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  if (m.waiting[which]) {
    // Back: built once it has been there for the settle time, with no failure counted yet.
    Memory::Schedule& sc = schedule_of(m, which);
    sc.settle_from = std::chrono::steady_clock::now();
    sc.failures = 0;
    sc.next_try = {};
  }
  m.waiting[which] = false;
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

std::string device_name(const std::optional<int>& index);

// The stream device that `which` is built on.
std::optional<int> device_of(const std::string& which) {
  EngineState& st = state();
  if (which == "pass") return st._stream_devs.vmic.load();
  if (which == "mic") return st._stream_devs.mic.load();
  if (which == "cap") return st._stream_devs.cap.load();
  return st.head_out_idx.load();
}

using Clock = std::chrono::steady_clock;

// The earliest moment at which a stream left for later (settling, or backing off after a
// failure) is due, in ns of the steady clock; the monitor's loop wakes then. A check that left
// a stream for later also sets g_waited_to_settle, so that the close checks go on until the
// stream is built.
std::atomic<std::int64_t> g_due{std::numeric_limits<std::int64_t>::max()};
std::atomic<bool> g_waited_to_settle{false};

std::int64_t ns_of(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void due_at(Clock::time_point t) {
  const std::int64_t ns = ns_of(t);
  std::int64_t now = g_due.load();
  while (ns < now && !g_due.compare_exchange_weak(now, ns)) {
  }
  g_waited_to_settle.store(true);
}

// `which` waits: its device came back (or the guard reported a loss about it) less than
// `settle` ago, and the server may still be coming up, so that a stream built now could be
// linked to a device that is about to be replaced; or its last rebuild failed and the next try
// is not due yet. Each stream has its own times: what happens to another device delays none
// of its rebuilds.
bool waits(const std::string& which) {
  const auto now = Clock::now();
  Clock::time_point until{};
  {
    Memory& m = memory();
    std::lock_guard<std::mutex> lk(m.mu);
    const Memory::Schedule& sc = schedule_of(m, which);
    if (sc.settle_from != Clock::time_point{})
      until = sc.settle_from + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(playback_timing().settle.load()));
    until = std::max(until, sc.next_try);
  }
  if (now >= until) return false;
  due_at(until);
  return true;
}

// A rebuild of `which` failed while its device was there: the next try waits 1, 2, 4, ... s
// (from monitor_timing), at most the monitor's interval.
void note_failure(const std::string& which) {
  const double first = std::max(0.0, monitor_timing().backoff_first.load());
  const double most = std::max(first, playback_timing().monitor_interval.load());
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  Memory::Schedule& sc = schedule_of(m, which);
  sc.failures = std::min(sc.failures + 1, 30);
  const double wait = std::min(most, first * std::pow(2.0, sc.failures - 1));
  sc.next_try = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
  if (wait > 0) due_at(sc.next_try);  // the loop looks again then
}

void note_success(const std::string& which) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  Memory::Schedule& sc = schedule_of(m, which);
  sc.failures = 0;
  sc.next_try = {};
}

// Whether the outage of `which` was told; `on` marks it told (true) or over (false).
bool outage_told(const std::string& which) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  return schedule_of(m, which).outage_told;
}

void set_outage_told(const std::string& which, bool on) {
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  schedule_of(m, which).outage_told = on;
}

// The sound-server device that `which` is built on: a server device, or a cable by its ALSA
// name (which stands for its sink and source); nullopt for a device PortAudio opens itself.
std::optional<pa::ServerDevice> server_of(const std::string& which) {
  const std::optional<int> dev = device_of(which);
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
  Memory& m = memory();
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

Before note_before(const std::string& which) {
  Before b;
  b.server = server_of(which);
  if (!b.server) return b;
  b.losses = losses_of(b.server->name);
  try {
    b.older = platform::system_audio()->own_streams(!b.server->input);
  } catch (...) {
  }
  return b;
}

// The rebuilt stream of `which` sits on its own device as far as the sound server tells (a
// device PortAudio opens itself, or a server that cannot be asked, is taken as it is). One
// that the guard ended on its device since `before` did not stay there either.
bool on_its_device(const std::string& which, const Before& before) {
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
    _elog("[STREAM_MONITOR] " + which + " stream was linked to " + (where.device.empty() ? "another device" : where.device) +
          " instead of " + server.name + "; closed, opened again at the next check");
    return false;
  }
  return losses_of(server.name) == before.losses;
}

// The rebuild of "pass", "mic" or "cap" on the recorded devices: the builder opens and stores
// the new stream under _streams_lock; its start runs without the lock.
bool rebuild(const std::string& which, const StreamPtr& old, const Owner& owner, Started* up) {
  EngineState& st = state();
  const bool pass = which == "pass";
  const bool mic = which == "mic";
  StreamPtr fresh;
  // The server sees a stream from its open on: a loss the guard reports from here is the new one's.
  const Before before = note_before(which);
  try {
    {
      std::lock_guard<common::TimedLock> lk(st._streams_lock);
      // Shut down or replaced meanwhile: nothing of this stream is ours any more.
      if (!owner.current() || handle_of(which).load() != old) return false;
      // A stream retried after a failure has told its builder's failure once already; so has
      // a microphone missing since the start (the start's own line).
      std::optional<QuietLog> quiet;
      if (retrying(which, old) || (mic && !old)) quiet.emplace();
      // Nothing to build: the microphone belongs to the cable's stream, and the loopback
      // method has no capture stream.
      if (mic && (!st._passthrough_stream.load() || !st.mic_passthrough.load())) return false;
      if (!pass && !mic && st.use_wasapi_loopback.load()) return false;
      bool built = false;
      if (pass) {
        built = steps().start_passthrough(st._stream_devs.mic.load(), st._stream_devs.vmic.load());
      } else if (mic) {
        built = steps().start_microphone(st._stream_devs.mic.load());
      } else {
        built = steps().start_capture(st._stream_devs.cap.load());
      }
      if (!built) {
        // The given-up stream stays the handle, so that the next check tries again.
        if (old && !handle_of(which).load()) handle_of(which).store(old);
        set_retrying(which, handle_of(which).load());
        note_failure(which);
        return false;
      }
      fresh = handle_of(which).load();
    }
    if (!fresh) return false;
    up->set(fresh);
    fresh->start();
    if (!owner.current()) return false;
    if (!on_its_device(which, before)) {
      // Given up like a dead stream: it stays the handle and counts as dead, so the next
      // check builds it again.
      give_up(fresh);
      set_retrying(which, fresh);
      note_failure(which);
      return false;
    }
    set_retrying(which, nullptr);
    note_success(which);
    mark_down(which, false);
    _elog("[STREAM_MONITOR] " + which + " stream rebuilt OK");
    return true;
  } catch (...) {
    if (!owner.current()) return false;
    // Tried again, backing off; told once until it comes back.
    if (!retrying(which, old)) {
      _elog("[STREAM_MONITOR] " + which + " restart failed: " + common::current_exception_message());
      _engine_log_crash("stream_monitor_" + which, std::current_exception());
    }
    set_retrying(which, fresh ? fresh : old);
    note_failure(which);
    return false;
  }
}

// `_restart_stream` for the stream `s` (the handle when it began), for `owner`; what it
// brought up is told to *up.
bool restart_pass_or_cap(const std::string& which, const StreamPtr& s, const Owner& owner, Started* up) {
  if (!owner.current() || !devices_there(which)) return false;
  if (s && !is_abandoned(s)) give_up(s);
  if (waits(which)) return false;  // its device just came back: built when it has settled
  return rebuild(which, s, owner, up);
}

// The headphone stream, given up and built again on the headphones like the others.
void restart_local(const StreamPtr& s, const Owner& owner, Started* up) {
  EngineState& st = state();
  if (!owner.current() || !devices_there("local")) return;
  if (s && !is_abandoned(s)) give_up(s);
  if (waits("local")) return;  // its device just came back: built when it has settled
  try {
    bool built = false;
    const Before before = note_before("local");
    {
      std::optional<QuietLog> quiet;
      if (retrying("local", s)) quiet.emplace();
      built = steps().start_local_output(st.head_out_idx.load());
    }
    if (!built) {
      // The given-up stream stays the handle, so that the next check tries again.
      if (s && !st._local_out_stream.load()) st._local_out_stream.store(s);
      set_retrying("local", st._local_out_stream.load());
      note_failure("local");
      return;
    }
    StreamPtr fresh = st._local_out_stream.load();
    up->set(fresh);
    if (!owner.current()) return;
    if (fresh && !on_its_device("local", before)) {
      give_up(fresh);
      set_retrying("local", fresh);
      note_failure("local");
      return;
    }
    set_retrying("local", nullptr);
    note_success("local");
    _elog("[STREAM_MONITOR] Local output stream rebuilt OK");
  } catch (...) {
    if (!owner.current()) return;
    if (!retrying("local", s)) {
      _elog("[STREAM_MONITOR] Local output restart failed: " + common::current_exception_message());
      _engine_log_crash("stream_monitor_local_output", std::current_exception());
    }
    set_retrying("local", st._local_out_stream.load());
    note_failure("local");
  }
}

// A recovery that returned after it was abandoned, or after its monitor was stopped (a
// shutdown): what it touched is closed unless it is the stream in use of the same run.
void settle_late(const std::string& which, const StreamPtr& s, const StreamPtr& up, const Owner& owner) {
  set_abandoned(s, false);
  if (up) set_abandoned(up, false);
  Owner run_only = owner;
  run_only.abandoned = nullptr;
  StreamPtr in_use;
  {
    std::lock_guard<common::TimedLock> lk(state()._streams_lock);
    in_use = run_only.current() ? handle_of(which).load() : nullptr;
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

// Runs the recovery of `which` on a thread of its own, waiting for it at most restart_timeout.
void recover_bounded(const std::string& which, const StreamPtr& s, Owner owner) {
  auto job = std::make_shared<Job>();
  owner.abandoned = std::shared_ptr<const std::atomic<bool>>(job, &job->abandoned);
  start_side_thread("StreamRecovery", [job, which, s, owner] {
    try {
      if (which == "local") {
        restart_local(s, owner, &job->started);
      } else {
        restart_pass_or_cap(which, s, owner, &job->started);
      }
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
    if (late) settle_late(which, s, job->started.get(), owner);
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
  _elog("[STREAM_MONITOR] " + which + " restart did not return within " + seconds_text(timeout) +
        " s; abandoned, retried at the next check");
}

void check_stream(const std::string& which, const Owner& owner) {
  StreamPtr s = load_handle(which);
  if (!s && which == "mic" && load_handle("pass")) {
    // The microphone could not be opened when the pass-through was made: opened once it is
    // there, while the cable's stream carries the clips meanwhile.
    // Told once; the attempts that follow are quiet until it opens ("rebuilt OK").
    mark_down(which, true);
    // Asked again after the device check, which starts the settle wait of a device just back.
    if (waits(which) || !devices_there(which) || waits(which)) return;
    if (!told(&Memory::mic_missing_told)) _elog("[STREAM_MONITOR] Microphone stream missing, attempting to open it...");
    set_told(&Memory::mic_missing_told, true);
    recover_bounded(which, s, owner);
    return;
  }
  if (!s) return;
  report_flags(which, s);
  if (alive(which, s)) {
    if (which == "mic") set_told(&Memory::mic_missing_told, false);
    set_waiting(which, false);
    set_retrying(which, nullptr);
    set_outage_told(which, false);
    mark_down(which, false);
    return;
  }
  mark_down(which, true);
  // Told once per outage, however many checks it takes to come back.
  if (!outage_told(which) && !waiting_for_device(which) && !retrying(which, s)) {
    if (which == "pass") _elog("[STREAM_MONITOR] Passthrough stream died, attempting restart...");
    else if (which == "mic") _elog("[STREAM_MONITOR] Microphone stream died, attempting restart...");
    else if (which == "cap") _elog("[STREAM_MONITOR] Capture stream died, attempting restart...");
    else _elog("[STREAM_MONITOR] Local output stream died, attempting restart...");
  }
  set_outage_told(which, true);
  if (waits(which)) {
    give_up_once(s);
    return;
  }
  recover_bounded(which, s, owner);
}

// Starts a new loopback worker in place of `old`, which ended, and waits (at most
// restart_timeout) for its recorder to open; its failures are told at the first attempt.
void restart_loopback(const ThreadPtr& old, const Owner& owner) {
  EngineState& st = state();
  const bool quiet = told(&Memory::loopback_tried);
  set_told(&Memory::loopback_tried, true);
  std::uint64_t worker = 0;
  {
    // Under the lock where the shutdown takes the thread: a worker is never stored after it.
    std::lock_guard<common::TimedLock> lk(st._streams_lock);
    if (!owner.current() || st._loopback_thread.load() != old) return;
    // Nothing to record (or no server): waited for like a device that is away, at every check.
    if (!restart_loopback_capture(quiet)) return;
    worker = loopback_status().worker;
  }
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(std::max(0.0, playback_timing().restart_timeout.load()));
  LoopbackStatus now = loopback_status();
  while (now.worker == worker && now.phase == LoopbackPhase::opening && owner.current() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = loopback_status();
  }
  if (!owner.current() || now.worker != worker) return;
  if (now.phase != LoopbackPhase::recording) {
    // Its recorder could not be opened although there is one to record: tried again later.
    note_failure("loopback");
    return;
  }
  note_success("loopback");
  set_told(&Memory::loopback_told, false);
  set_told(&Memory::loopback_tried, false);
  mark_down("cap", false);
  _elog("[STREAM_MONITOR] Loopback capture rebuilt OK");
}

// The devices the settings name for the streams stay theirs when the server's default
// changes: told to the guard whenever they are others than it was told last.
void pin_devices() {
  std::vector<std::string> pinned;
  for (const char* which : {"pass", "mic", "cap", "local"})
    if (const std::optional<pa::ServerDevice> server = server_of(which)) pinned.push_back(server->name);
  const std::shared_ptr<platform::SystemAudio> audio = platform::system_audio();
  static std::mutex mu;
  static std::optional<std::vector<std::string>> told;
  static std::weak_ptr<platform::SystemAudio> told_to;
  {
    std::lock_guard<std::mutex> lk(mu);
    if (told == pinned && told_to.lock() == audio) return;
    told = pinned;
    told_to = audio;
  }
  audio->pin_stream_devices(std::move(pinned));
}

// The "wasapi" method's capture: the loopback worker.
void check_loopback(const Owner& owner) {
  EngineState& st = state();
  ThreadPtr t;
  {
    std::lock_guard<common::TimedLock> lk(st._streams_lock);
    t = st._loopback_thread.load();
  }
  if (!t) return;  // no loopback capture in this run
  const LoopbackStatus now = loopback_status();
  if (t->is_alive() && now.phase == LoopbackPhase::recording) {
    mark_down("cap", false);
    set_told(&Memory::loopback_told, false);
    set_told(&Memory::loopback_tried, false);
    // The default output may have changed without an event reaching us: the worker looks.
    st._loopback_recheck.store(true);
    return;
  }
  if (t->is_alive() && now.phase == LoopbackPhase::opening) return;  // its open is under way
  mark_down("cap", true);
  if (!told(&Memory::loopback_told)) _elog("[STREAM_MONITOR] Loopback capture stopped, attempting restart...");
  set_told(&Memory::loopback_told, true);
  if (waits("loopback")) return;
  restart_loopback(t, owner);
}

void check_all(const Owner& owner) {
  try {
    pin_devices();
    for (const char* which : {"pass", "mic", "cap", "local"}) {
      if (!owner.current()) return;
      if (std::string_view(which) == "cap" && state().use_wasapi_loopback.load() && !load_handle("cap")) {
        check_loopback(owner);
      } else {
        check_stream(which, owner);
      }
    }
  } catch (...) {
    _elog("[STREAM_MONITOR] Monitor error: " + common::current_exception_message());
  }
}

void monitor_loop(std::uint64_t token, std::uint64_t run, std::shared_ptr<common::Event> wake) {
  MonitorControl& c = control();
  int quick = 0;  // checks left close after a nudge
  while (loop_is_current(token, run)) {
    const PlaybackTiming& t = playback_timing();
    double wait = quick > 0 ? t.quick_interval.load() : t.monitor_interval.load();
    // A stream left for later is looked at again as soon as it is due.
    const std::int64_t due = g_due.load();
    if (due != std::numeric_limits<std::int64_t>::max())
      wait = std::clamp(static_cast<double>(due - ns_of(Clock::now())) * 1e-9 + 0.005, 0.005, wait);
    wake->wait(wait);
    wake->clear();
    if (!loop_is_current(token, run)) break;
    if (c.nudged.exchange(false)) {
      quick = std::max(0, t.quick_checks.load());
    } else if (quick > 0) {
      --quick;
    }
    g_waited_to_settle.store(false);
    g_due.store(std::numeric_limits<std::int64_t>::max());
    check_all(Owner{true, token, run, nullptr});
    if (g_waited_to_settle.load()) quick = std::max(quick, 1);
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
  EngineState& st = state();
  pa::StreamParams p;
  p.sample_rate = SAMPLE_RATE;
  if (which == "pass") {
    p.output_channels = 1;
    p.output_device = st._stream_devs.vmic.load();
    p.frames_per_buffer = 128;
  } else if (which == "mic") {
    p.input_channels = 1;
    p.input_device = st._stream_devs.mic.load();
    p.frames_per_buffer = 128;
  } else if (which == "cap") {
    p.input_channels = 1;
    p.input_device = st._stream_devs.cap.load();
    p.frames_per_buffer = BLOCKSIZE_CAPTURE;
    p.latency = pa::Latency::High;
  } else {
    p.output_channels = 1;
    p.output_device = st.head_out_idx.load();
    p.frames_per_buffer = 128;
  }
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

// The streams built on the server's device `device`.
std::vector<std::string> streams_on(const std::string& device) {
  std::vector<std::string> out;
  for (const char* which : {"pass", "mic", "cap", "local"}) {
    const std::optional<pa::ServerDevice> server = server_of(which);
    if (server && server->name == device) out.push_back(which);
  }
  return out;
}

void on_device_loss(const platform::StreamDeviceLoss& loss) {
  if (loss.moved_back) {
    // Carried off (by the server along with a change of its default, or a cable's stream by
    // any move): it is back now, and counts as down until the next check sees it run.
    _elog(std::string("[STREAM_MONITOR] ") + (loss.playback ? "Playback" : "Recording") + " stream on " + loss.device +
          " was moved to " + loss.moved_to + ": moved back to its device");
    for (const std::string& which : streams_on(loss.device)) mark_down(which, true);
    monitor_nudge();
    return;
  }
  {
    Memory& m = memory();
    std::lock_guard<std::mutex> lk(m.mu);
    ++m.losses[loss.device];
  }
  // The server is busy with that device: its streams settle before they are built again.
  for (const std::string& which : streams_on(loss.device)) {
    Memory& m = memory();
    std::lock_guard<std::mutex> lk(m.mu);
    schedule_of(m, which).settle_from = Clock::now();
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
  MonitorControl& c = control();
  {
    std::lock_guard<std::mutex> lk(c.mu);
    if (st._stream_monitor_active.load()) return;
    st._stream_monitor_active.store(true);
    ++c.token;
    c.wake = std::make_shared<common::Event>();
    const std::uint64_t token = c.token;
    const std::uint64_t run = st.run_number.load();
    std::shared_ptr<common::Event> wake = c.wake;
    st._stream_monitor_thread.store(
        common::start_thread("StreamHealthMonitor", [token, run, wake] { monitor_loop(token, run, wake); }));
  }
  {
    Memory& m = memory();
    std::lock_guard<std::mutex> lk(m.mu);
    m.waiting.clear();
    m.retrying.clear();
    m.progress.clear();
    m.schedule.clear();
    m.mic_missing_told = false;
    m.loopback_told = false;
    m.loopback_tried = false;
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
    MonitorWatch& w = monitor_watch();
    std::lock_guard<std::mutex> lk(w.mu);
    std::swap(w.watch, watch);
  } catch (...) {
  }
  _elog("[STREAM_MONITOR] Started");
}

void stop_stream_health_monitor() {
  MonitorControl& c = control();
  {
    std::lock_guard<std::mutex> lk(c.mu);
    state()._stream_monitor_active.store(false);
    state()._cable_down.store(false);
    state()._capture_down.store(false);
    state()._mic_down.store(false);
    if (c.wake) c.wake->set();
  }
  std::unique_ptr<platform::DeviceWatch> watch;
  {
    MonitorWatch& w = monitor_watch();
    std::lock_guard<std::mutex> lk(w.mu);
    watch = std::move(w.watch);
  }
  watch.reset();  // outside both locks: it waits for a call of its handler in progress
}

void monitor_nudge() {
  MonitorControl& c = control();
  std::lock_guard<std::mutex> lk(c.mu);
  if (!state()._stream_monitor_active.load() || !c.wake) return;
  c.nudged.store(true);
  c.wake->set();
}

void monitor_check_once() { check_all(Owner{false, 0, state().run_number.load(), nullptr}); }

bool monitor_side_threads_ended(double timeout_s) {
  std::vector<std::shared_ptr<common::ThreadHandle>> running;
  {
    SideThreads& t = side_threads();
    std::lock_guard<std::mutex> lk(t.mu);
    running = t.running;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (const auto& h : running) {
    const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    if (!h->join(std::max(left, 0.0))) return false;
  }
  return true;
}

MonitorTiming& monitor_timing() {
  static auto* t = new MonitorTiming;
  return *t;
}

MonitorListSizes monitor_list_sizes() {
  MonitorListSizes out;
  {
    SideThreads& t = side_threads();
    std::lock_guard<std::mutex> lk(t.mu);
    std::erase_if(t.running, [](const auto& h) { return !h->is_alive(); });
    out.side_threads = t.running.size();
  }
  Memory& m = memory();
  std::lock_guard<std::mutex> lk(m.mu);
  std::erase_if(m.abandoned, [](const std::weak_ptr<pa::Stream>& a) { return a.expired(); });
  out.abandoned = m.abandoned.size();
  out.per_stream = m.flags.size() + m.progress.size() + m.waiting.size() + m.retrying.size() + m.schedule.size();
  out.device_losses = m.losses.size();
  return out;
}

StreamHealth stream_health() {
  EngineState& st = state();
  // The microphone counts only while it is meant to reach the chat.
  return {st._cable_down.load(), st._capture_down.load(), st._mic_down.load() && st.mic_passthrough.load()};
}

bool _restart_stream(const std::string& which) {
  Owner owner{false, 0, state().run_number.load(), nullptr};
  StreamPtr s = load_handle(which);
  Started up;
  return restart_pass_or_cap(which, s, owner, &up);
}

}  // namespace vorlix::vorlix_engine_embeddable
