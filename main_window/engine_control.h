// What the window's engine control stands on: the engine operations it calls (one seam, so
// tests can make a start or a stop fail while everything else is the real engine), its
// delays, and the gate that keeps the engine's callbacks out of a window that has gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QString>

#include "engine/vorlix_engine_embeddable.h"
#include "platform/virtual_cables.h"
#include "kit/notices.h"

namespace vorlix::vorlix_gui_qt {

struct EngineCalls {
  std::function<void()> load_record_length = [] { vorlix_engine_embeddable::load_record_length(); };
  std::function<vorlix_engine_embeddable::StartResult(std::optional<int>, std::optional<int>, std::optional<int>,
                                                      std::optional<int>)>
      init_engine = [](std::optional<int> vmic, std::optional<int> head, std::optional<int> mic,
                       std::optional<int> capture) { return vorlix_engine_embeddable::init_engine(vmic, head, mic, capture); };
  std::function<void()> shutdown_engine = [] { vorlix_engine_embeddable::shutdown_engine(); };
  std::function<void()> reload_config = [] { vorlix_engine_embeddable::reload_config(); };
  // The sound server's name of the default playback device; nothing when it cannot be read.
  std::function<std::optional<std::string>()> default_playback_name = [] {
    return audio_device_restore::_get_default_playback_device();
  };
  // Whether the running engine found the default output turned a cable.
  std::function<bool()> default_output_is_cable = [] { return vorlix_engine_embeddable::default_output_is_cable(); };
  // Whether the cable setup's loopback already plays the second cable (asked off the GUI thread).
  std::function<bool()> listen_loopback_present = [] { return platform::virtual_cables::listen_loopback_loaded(); };
};

// Milliseconds between the steps of a toggle, a restart and a start's follow-ups.
struct EngineDelays {
  int toggle = 640;
  int restart = 1500;
  int output_check = 300;
  int listen_reminder = 500;
  int post_start = 300;
  int hotkeys_after_stop = 500;
  int tray_refresh = 100;
  int tray_restart = 500;
  int tray_notice = 100;
  int output_restart = 1500;
  int config_push = 500;
};

// Calls that may come from any thread pass while the gate is open; closing it waits for the
// calls in progress and lets no new one in. Calls may overlap and nest.
class CallbackGate {
 public:
  CallbackGate() = default;
  CallbackGate(const CallbackGate&) = delete;
  CallbackGate& operator=(const CallbackGate&) = delete;

  template <class F>
  void run(F&& fn) {
    active_.fetch_add(1);
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { n.fetch_sub(1); }
    } leave{active_};
    if (open_.load()) std::forward<F>(fn)();
  }
  void close() {
    open_.store(false);
    while (active_.load() != 0) std::this_thread::yield();
  }

 private:
  std::atomic<bool> open_{true};
  std::atomic<int> active_{0};
};

// The window's share of a gate that the callbacks registered with the engine keep alive
// (the engine holds them for the rest of the process): closed when the window goes.
class EngineCallbackLink {
 public:
  EngineCallbackLink() = default;
  EngineCallbackLink(const EngineCallbackLink&) = delete;
  EngineCallbackLink& operator=(const EngineCallbackLink&) = delete;
  ~EngineCallbackLink() { gate_->close(); }
  std::shared_ptr<CallbackGate> gate() const { return gate_; }

 private:
  std::shared_ptr<CallbackGate> gate_ = std::make_shared<CallbackGate>();
};

// The notices of the engine start, built and not shown (the start runs the two driver
// notices modally and shows the others without blocking).
Notice vb_cable_required_notice(QWidget* parent);  // "Cancel", "Set Up Cable"
Notice cable_b_required_notice(QWidget* parent);   // "Cancel", "Set Up Cables"
inline const QString ENGINE_ERROR_TITLE = QStringLiteral("Engine Error");
inline const QString ENGINE_MISSING_TEXT = QStringLiteral("Engine module not found!");
inline const QString DEVICE_ERROR_TITLE = QStringLiteral("Device Error");
inline const QString DEVICE_ERROR_TEXT =
    QStringLiteral("Required audio devices not found.\n\nMake sure your microphone and headset are connected.");
// The warning that the default playback device is a virtual cable, naming `device`.
Notice output_warning_notice(QWidget* parent, const QString& device);  // "Stop Engine", "Check Again"
inline QString engine_failed_text(const QString& error) { return QStringLiteral("Failed to start engine:\n") + error; }

}  // namespace vorlix::vorlix_gui_qt
