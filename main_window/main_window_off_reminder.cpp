// The reminder shown when a capture or play hotkey is pressed while the engine is off: a key
// watch on the keyboard hook kept in step with the engine every 1.5 s, and a tray balloon
// once per off period.
#include <exception>
#include <string>

#include <QTimer>

#include "common/pyformat.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {
namespace hook = platform::keyboard_hook;
constexpr int kWatchInterval = 1500;
}  // namespace

void MainWindow::_start_off_hotkey_watch() {
  _off_watch.clear();
  _off_toast_shown = false;
  connect(this, &MainWindow::_off_pressed, this, &MainWindow::_show_off_toast);
  _off_timer = new QTimer(this);
  connect(_off_timer, &QTimer::timeout, this, &MainWindow::_sync_off_hotkey_watch);
  _off_timer->start(kWatchInterval);
}

void MainWindow::_sync_off_hotkey_watch() {
  bool running = engine_running;
  if (running) _off_toast_shown = false;
  try {
    if (engine_toggle_btn) engine_toggle_btn->set_attention(running ? false : _off_reminder_wanted());
  } catch (...) {
  }
  if (!_off_reminder_wanted()) running = true;

  if (running && !_off_watch.empty()) {
    for (const hook::Handle& h : _off_watch) {
      try {
        h.remove();
      } catch (...) {
      }
    }
    _off_watch.clear();
  } else if (!running && _off_watch.empty()) {
    common::json map;
    try {
      map = hotkey_config::load_hotkeys();
    } catch (...) {
      return;
    }
    for (const char* action : {"capture", "play"}) {
      const common::json key = map.is_object() ? map.value(action, common::json()) : common::json();
      if (!key.is_string()) continue;
      const std::string name = common::ascii_lower(common::strip(key.get<std::string>()));
      if (name.empty()) continue;
      try {
        _off_watch.push_back(hook::add_hotkey(name + "+1", [this] { emit _off_pressed(); }, false));
      } catch (...) {
      }
    }
  }
}

void MainWindow::_show_off_toast() {
  if (engine_running || !_off_reminder_wanted()) return;
  if (_off_toast_shown) return;
  _off_toast_shown = true;
  if (!tray_icon) return;
  try {
    const bool was_visible = tray_icon->isVisible();
    if (!was_visible) tray_icon->show();
    _show_tray_message(QStringLiteral("Vorlix is off"),
                       QStringLiteral("Turn it on in the app to use your hotkeys. You can switch this reminder off in "
                                      "Settings."),
                       std::nullopt, 5000);
    if (!was_visible) {
      QTimer::singleShot(off_icon_hide_delay, this, [this] {
        // Hidden only while the window is there to come back to: never neither of the two.
        if (tray_icon && !engine_running && isVisible()) tray_icon->hide();
      });
    }
  } catch (...) {
  }
}

}  // namespace vorlix::vorlix_gui_qt
