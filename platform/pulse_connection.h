// One blocking connection to the sound server (PulseAudio, or PipeWire's pulse server) for
// short queries and commands: the mainloop runs only while a call drives it, and every wait
// has a deadline. Shared by the system-audio layer and the virtual-cable layer.
#pragma once

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/system_audio.h"

namespace vorlix::platform::pulse {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline std::string pa_text(int err) {
  const char* t = pa_strerror(err);
  return t ? std::string(t) : std::string("unknown error");
}

// One connection to the sound server on a mainloop that only runs while we drive it, so
// every wait has a deadline and nothing runs behind the caller's back.
class PulseConnection {
 public:
  PulseConnection(double timeout_s, const char* client_name, const char* server = nullptr) : timeout_(timeout_s) {
    loop_ = pa_mainloop_new();
    if (!loop_) throw SoundServerUnavailable("Could not reach the sound server: out of memory");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vorlix");
    // An id of its own, which the PULSE_PROP a playback stream of ours may hold while it opens
    // never replaces: what a session manager remembers of this connection's recording stream
    // stays apart from our other streams.
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "vorlix");
    ctx_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), client_name, props);
    pa_proplist_free(props);
    if (!ctx_) {
      pa_mainloop_free(loop_);
      throw SoundServerUnavailable("Could not reach the sound server: out of memory");
    }
    // Never start a server of our own: the user's session runs one, or there is none.
    if (pa_context_connect(ctx_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      std::string why = pa_text(pa_context_errno(ctx_));
      release();
      throw SoundServerUnavailable("Could not reach the sound server: " + why);
    }
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(timeout_));
    pa_context_state_t st = PA_CONTEXT_UNCONNECTED;
    while (true) {
      st = pa_context_get_state(ctx_);
      if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st)) break;
      if (!iterate(deadline)) break;
    }
    if (st != PA_CONTEXT_READY) {
      std::string why = PA_CONTEXT_IS_GOOD(st) ? std::string("timed out") : pa_text(pa_context_errno(ctx_));
      release();
      throw SoundServerUnavailable("Could not reach the sound server: " + why);
    }
  }

  ~PulseConnection() { release(); }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_context* ctx() const { return ctx_; }

  // One round of the mainloop, polling at most until `deadline`; false once it has passed.
  bool iterate(Clock::time_point deadline) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    if (pa_mainloop_prepare(loop_, static_cast<int>(std::min<long long>(us, 1000000))) < 0 ||
        pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
      throw SystemAudioError("Lost the sound server: mainloop failed");
    }
    return true;
  }

  // Dispatches what the server has sent already, without waiting for more.
  void dispatch_ready() {
    // Each pass reads what one wake-up of the connection brings; a backlog takes a few.
    for (int i = 0; i < 64; ++i) {
      const int dispatched = pa_mainloop_iterate(loop_, 0, nullptr);
      if (dispatched < 0) throw SystemAudioError("Lost the sound server: mainloop failed");
      if (dispatched == 0) return;
    }
  }

  void check_context() const {
    pa_context_state_t st = pa_context_get_state(ctx_);
    if (!PA_CONTEXT_IS_GOOD(st)) {
      throw SystemAudioError("Lost the sound server: " + pa_text(pa_context_errno(ctx_)));
    }
  }

  // Runs `op` to its end within the timeout.
  void wait(pa_operation* op, const char* what) {
    if (!op) throw SystemAudioError(std::string("Could not ") + what + ": " + pa_text(pa_context_errno(ctx_)));
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(timeout_));
    bool timed_out = false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_))) break;
      if (!iterate(deadline)) {
        timed_out = true;
        break;
      }
    }
    bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (timed_out) throw SystemAudioError(std::string("Could not ") + what + ": timed out");
    if (!done) throw SystemAudioError(std::string("Could not ") + what + ": " + pa_text(pa_context_errno(ctx_)));
  }

  double timeout() const { return timeout_; }

 private:
  void release() {
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
      ctx_ = nullptr;
    }
    if (loop_) {
      pa_mainloop_free(loop_);
      loop_ = nullptr;
    }
  }

  double timeout_;
  pa_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
};

inline std::string text_or_empty(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace vorlix::platform::pulse
