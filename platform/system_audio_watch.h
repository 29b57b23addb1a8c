// Inside the system-audio layer: the handlers of live device watches, and the sound server's
// device watcher that calls them.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/system_audio.h"

namespace vorlix::platform {

// The handlers of the live watches. A handler is called under the list's lock, so a watch
// being destroyed waits for a call in progress and is never called afterwards.
class DeviceWatchList : public std::enable_shared_from_this<DeviceWatchList> {
 public:
  std::unique_ptr<DeviceWatch> add(DeviceChangeHandler handler);
  void notify();
  int size() const;
  void remove(std::uint64_t id);

 private:
  mutable std::mutex mu_;
  std::map<std::uint64_t, DeviceChangeHandler> handlers_;
  std::uint64_t next_ = 1;
};

// One connection to the sound server on a mainloop of the calling thread's own, run until the
// connection fails or ends: `ctx` holds the context for that time (nullptr after), and
// `on_state` is its state callback (where a session subscribes once the context is ready).
// True when the server answered (the context was ready at some point).
bool run_pulse_session(const char* client_name, pa_context*& ctx, pa_context_notify_cb_t on_state, void* userdata);

// The pause of a session thread before it connects again: short while the server has been
// away less than kShortAbsence (a restarted server is found soon after its return), then
// kLongPause, so that a process without a server does not knock several times a second.
class ServerAbsence {
 public:
  static constexpr std::chrono::milliseconds kShortPause{250};
  static constexpr std::chrono::milliseconds kLongPause{1000};
  static constexpr std::chrono::seconds kShortAbsence{5};
  // After a session; `reached`: the server had answered in it.
  std::chrono::milliseconds pause(bool reached,
                                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    if (reached || !since_) since_ = now;
    return now - *since_ < kShortAbsence ? kShortPause : kLongPause;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> since_;  // the server away since
};

// A watch on the sound server's devices: one thread and connection for the process, started
// by the first watch, connecting again after the server went away.
std::unique_ptr<DeviceWatch> watch_pulse_devices(DeviceChangeHandler on_change);

}  // namespace vorlix::platform
