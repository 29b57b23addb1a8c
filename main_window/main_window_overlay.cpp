// The main window's side of the in-game overlay: the state record it polls, its creation and
// its settings dialog.
#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <QPointer>

#include "app/config.h"
#include "app/main_script.h"
#include "common/truthy.h"
#include "engine/slots/slots.h"
#include "main_window/main_window.h"
#include "overlay/overlay_settings.h"
#include "overlay/overlay_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

using common::json;

// The replay volume as a whole percentage, the fraction dropped; a value that is not a
// number cannot be shown and is an error.
long long whole_percent(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(LLONG_MAX)) throw std::range_error("replay_volume is out of range");
    return static_cast<long long>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw std::range_error("replay_volume is out of range");
    return static_cast<long long>(d);
  }
  throw std::invalid_argument("replay_volume is not a number: " + v.dump());
}

// The clip length as stored; anything but a number reads as the default 3.
std::variant<long long, double> stored_length(const json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned() || v.is_number_float()) return v.get<double>();
  return 3LL;
}

}  // namespace

overlay_ui::OverlayState MainWindow::_overlay_state() {
  std::vector<bool> filled(10, false);
  try {
    std::vector<bool> found(10, false);
    if (ENGINE_AVAILABLE.load() && engine_running.load()) {
      const std::array<bool, 10> held = vorlix_engine_embeddable::slots_held();
      for (std::size_t i = 0; i < held.size(); ++i) found[i] = held[i];
    } else {
      const std::filesystem::path bank = get_active_profile_bank_dir();
      for (int i = 0; i < 10; ++i) {
        std::string name = "slot";
        name += std::to_string(i);
        name += ".wav";
        std::error_code ec;
        found[static_cast<std::size_t>(i)] = std::filesystem::exists(bank / name, ec);
        if (ec) throw std::filesystem::filesystem_error("slot check", ec);
      }
    }
    filled = std::move(found);
  } catch (...) {
    // A slot table that cannot be read shows ten empty slots.
  }

  long long uptime = 0;
  const std::optional<double> started = engine_start_time;
  if (engine_running.load() && started && *started != 0.0) {
    const double seconds = _wall_now() - *started;
    if (std::isfinite(seconds)) uptime = static_cast<long long>(seconds);
  }

  const LastEvents events = last_events();
  overlay_ui::OverlayState st;
  st.running = engine_running.load();
  st.profile = static_cast<long long>(current_profile.load());
  st.cap_time = events.capture_time;
  st.cap_slot = events.capture_slot;
  st.cap_silent = events.capture_silent;
  st.cap_kept = events.capture_kept;
  st.play_time = events.playback_time;
  st.play_slot = events.playback_slot;
  st.play_effect = QString::fromStdString(events.playback_effect);
  st.uptime = uptime;
  st.slots_ = std::move(filled);
  st.volume = whole_percent(cfg->get("replay_volume", 100));
  st.buffer = stored_length(cfg->get("record_length", 3));
  return st;
}

void MainWindow::_create_overlay() {
  overlay_ui::OverlayWindowHost host;
  host.cfg = cfg.get();
  // The overlay may outlive a call into the window only by a tick; each call checks first.
  QPointer<MainWindow> self(this);
  host.last_capture_time = [self]() -> std::optional<double> {
    return self ? self->last_capture_time() : std::nullopt;
  };
  host.last_playback_time = [self]() -> std::optional<double> {
    return self ? self->last_playback_time() : std::nullopt;
  };
  host.overlay_state = [self] {
    if (!self) throw std::runtime_error("the main window is gone");
    return self->_overlay_state();
  };
  host.open_overlay_config = [self] {
    if (self) self->_open_overlay_config();
  };
  auto* overlay = new overlay_ui::OverlayWindow(std::move(host));
  overlay_window = overlay;
  // A top-level window of its own: it goes with the main window, before the event loop could
  // let it read the window's settings store again.
  connect(this, &QObject::destroyed, [guard = QPointer<overlay_ui::OverlayWindow>(overlay)] { delete guard.data(); });
  if (common::truthy(cfg->get("overlay_enabled", false))) overlay->show();
}

void MainWindow::_open_overlay_config() {
  overlay_ui::OverlaySettingsHost host;
  host.parent = this;
  host.cfg = cfg.get();
  host.overlay_window = [this]() -> overlay_ui::LiveOverlay* {
    return qobject_cast<overlay_ui::OverlayWindow*>(overlay_window.data());
  };
  host.cb_overlay_enabled = [this] { return cb_overlay_enabled; };
  host.create_overlay = [this] {
    if (!overlay_window) _create_overlay();
  };
  host.opened = [this](QDialog* dlg) { _hold_data_copy(dlg, QStringLiteral("Overlay Settings")); };
  overlay_ui::open_overlay_settings(std::move(host));
}

}  // namespace vorlix::vorlix_gui_qt
