// An overlay window over a real settings store in the private data folder, fed by a state
// producer the test controls.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/config.h"
#include "app/main_script.h"
#include "overlay/overlay_window.h"

namespace vorlix::testing {

struct WindowRig {
  std::unique_ptr<vorlix_gui_qt::Config> cfg;
  overlay_ui::OverlayState st = overlay_ui::empty_state();
  bool fail = false;
  int polls = 0;
  int settings_opened = 0;
  std::optional<double> last_cap, last_play;  // the main window's times at construction

  // A store with nothing but `stored` in it.
  explicit WindowRig(const common::json& stored = common::json::object()) {
    std::error_code ec;
    std::filesystem::remove_all(vorlix_gui_qt::CFG_FILE(), ec);
    cfg = std::make_unique<vorlix_gui_qt::Config>();
    cfg->set_data(stored);
  }

  overlay_ui::OverlayWindowHost host() {
    overlay_ui::OverlayWindowHost h;
    h.cfg = cfg.get();
    h.last_capture_time = [this] { return last_cap; };
    h.last_playback_time = [this] { return last_play; };
    h.overlay_state = [this] {
      ++polls;
      if (fail) throw std::runtime_error("state lost");
      return st;
    };
    h.open_overlay_config = [this] { ++settings_opened; };
    return h;
  }
};

}  // namespace vorlix::testing
