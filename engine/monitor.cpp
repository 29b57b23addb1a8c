// Stream health monitor: every interval it looks at the pass-through, capture and headphone
// streams and brings back any that no longer runs (restart, or rebuild on the recorded
// devices).
//
// One monitor loop at a time: each start gives its thread a token, and a thread leaves as
// soon as the token or the engine's run number is no longer its own. A stop also wakes the
// sleeping thread, so a quick restart of the engine never finds the old loop still waiting.
#include <exception>

#include "common/pyformat.h"
#include "engine/playback_internal.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

struct MonitorControl {
  std::mutex mu;
  std::uint64_t token = 0;
  std::shared_ptr<common::Event> wake;  // of the current loop
};

MonitorControl& control() {
  static auto* c = new MonitorControl;
  return *c;
}

bool loop_is_current(std::uint64_t token, std::uint64_t run) {
  MonitorControl& c = control();
  std::lock_guard<std::mutex> lk(c.mu);
  return c.token == token && state().run_number.load() == run && state()._stream_monitor_active.load();
}

void monitor_loop(std::uint64_t token, std::uint64_t run, std::shared_ptr<common::Event> wake) {
  while (loop_is_current(token, run)) {
    wake->wait(playback_timing().monitor_interval.load());
    if (!loop_is_current(token, run)) break;
    monitor_check_once();
  }
}

// A stream is alive when it is open and running; a closed stream counts as dead unqueried.
bool alive(const StreamPtr& s) {
  try {
    return s->valid() && s->active();
  } catch (...) {
    return false;
  }
}

}  // namespace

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
  _elog("[STREAM_MONITOR] Started");
}

void stop_stream_health_monitor() {
  MonitorControl& c = control();
  std::lock_guard<std::mutex> lk(c.mu);
  state()._stream_monitor_active.store(false);
  if (c.wake) c.wake->set();
}

void monitor_check_once() {
  EngineState& st = state();
  try {
    {
      std::lock_guard<std::mutex> lk(st._streams_lock);
      if (StreamPtr s = st._passthrough_stream.load(); s && !alive(s)) {
        _elog("[STREAM_MONITOR] Passthrough stream died, attempting restart...");
        _restart_stream("pass");
      }
    }
    {
      std::lock_guard<std::mutex> lk(st._streams_lock);
      if (StreamPtr s = st._capture_stream.load(); s && !alive(s)) {
        _elog("[STREAM_MONITOR] Capture stream died, attempting restart...");
        _restart_stream("cap");
      }
    }
    {
      std::lock_guard<std::mutex> lk(st._streams_lock);
      if (StreamPtr s = st._local_out_stream.load(); s && !alive(s)) {
        _elog("[STREAM_MONITOR] Local output stream died, attempting restart...");
        try {
          try {
            s->stop();
          } catch (...) {
          }
          s->start();
          _elog("[STREAM_MONITOR] Local output stream restarted OK");
        } catch (...) {
          _elog("[STREAM_MONITOR] Local output restart failed: " + common::current_exception_message());
          _engine_log_crash("stream_monitor_local_output", std::current_exception());
        }
      }
    }
  } catch (...) {
    _elog("[STREAM_MONITOR] Monitor error: " + common::current_exception_message());
  }
}

bool _restart_stream(const std::string& which) {
  EngineState& st = state();
  const bool pass = which == "pass";
  Guarded<StreamPtr>& handle = pass ? st._passthrough_stream : st._capture_stream;
  StreamPtr s = handle.load();
  if (s && s->valid()) {
    try {
      s->stop();
    } catch (...) {
    }
    try {
      s->start();
      _elog("[STREAM_MONITOR] " + which + " stream restarted OK");
      return true;
    } catch (...) {
    }
    try {
      s->close();
    } catch (...) {
    }
  }
  try {
    if (pass) {
      if (!steps().start_passthrough(st._stream_devs.mic.load(), st._stream_devs.vmic.load())) return false;
      st._passthrough_stream.load()->start();
    } else {
      if (st.use_wasapi_loopback.load()) return false;
      if (!steps().start_capture(st._stream_devs.cap.load())) return false;
      StreamPtr fresh = st._capture_stream.load();
      if (!fresh) return false;
      fresh->start();
    }
    _elog("[STREAM_MONITOR] " + which + " stream rebuilt OK");
    return true;
  } catch (...) {
    _elog("[STREAM_MONITOR] " + which + " restart failed: " + common::current_exception_message());
    _engine_log_crash("stream_monitor_" + which, std::current_exception());
    return false;
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
