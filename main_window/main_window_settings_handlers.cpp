// The Settings page's preference handlers: each row's change is stored and takes effect at
// once. A box that a handler changes (put back, or unticked by an excluding row) is changed
// with its signals blocked, so that its own handler does not run and nothing is stored twice.
#include <QCheckBox>
#include <QSystemTrayIcon>

#include "app/config.h"
#include "app/main_script.h"
#include "app/startup.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "dialogs/presence/discord_presence.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/popup_kit.h"
#include "kit/engine_toggle_switch.h"
#include "kit/notices.h"
#include "main_window/main_window.h"
#include "overlay/overlay_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

namespace engine = vorlix_engine_embeddable;

const QString kNeedsStartWithWindows = QStringLiteral("Enable 'Start at login' to use this option");
const QString kFailureColour = QStringLiteral("#FF4444");
const QString kPresenceTitle = QStringLiteral("Discord Rich Presence");

bool on(int state) { return state == Qt::Checked; }
QString word(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

void set_quietly(QAbstractButton* box, bool checked) {
  if (!box) return;
  const bool was = box->blockSignals(true);
  box->setChecked(checked);
  box->blockSignals(was);
}

// The two rows that only mean something while the program starts at login.
void set_login_dependents(QCheckBox* a, QCheckBox* b, bool at_login) {
  for (QCheckBox* box : {a, b}) {
    if (!box) continue;
    box->setEnabled(at_login);
    box->setToolTip(at_login ? QString() : kNeedsStartWithWindows);
  }
}

// Writes the login entry and logs the outcome in `w`'s console; false when it could not be
// changed.
bool write_login_entry(MainWindow& w, bool enabled, bool minimized) {
  if (startup_set(enabled, minimized)) {
    w.console_log(QStringLiteral("[SETTINGS] Start at login: ") +
                  (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    return true;
  }
  w.console_log(QStringLiteral("[SETTINGS] Failed to update startup registry"), kFailureColour);
  return false;
}

// Runs an engine call while the engine runs; a failure is ignored.
template <class F>
void while_running(const MainWindow& w, F&& fn) {
  if (!ENGINE_AVAILABLE.load() || !w.engine_running.load()) return;
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace

void MainWindow::_on_start_windows_changed(int state) {
  const bool enabled = on(state);
  const bool minimized = startup_get().second;
  set_login_dependents(cb_start_minimized, cb_start_tray, enabled);
  if (write_login_entry(*this, enabled, minimized)) return;
  set_quietly(cb_start_windows, !enabled);
  set_login_dependents(cb_start_minimized, cb_start_tray, !enabled);
}

bool MainWindow::_sync_start_at_login() {
  if (!cb_start_windows) return true;
  const bool enabled = cb_start_windows->isChecked();
  const bool minimized = cb_start_minimized && cb_start_minimized->isChecked();
  const std::pair<bool, bool> entry = startup_get();
  bool ok = true;
  if (entry.first != enabled || (enabled && entry.second != minimized)) {
    ok = write_login_entry(*this, enabled, minimized);
    if (!ok) set_quietly(cb_start_windows, startup_get().first);
  }
  set_login_dependents(cb_start_minimized, cb_start_tray, cb_start_windows->isChecked());
  return ok;
}

void MainWindow::_on_start_minimized_changed(int state) {
  const bool value = on(state);
  cfg->set("start_minimized", value);
  if (value && cb_start_tray && cb_start_tray->isChecked()) {
    set_quietly(cb_start_tray, false);
    cfg->set("start_in_tray", false);
  }
  if (startup_get().first && !startup_set(true, value))
    console_log(QStringLiteral("[SETTINGS] Failed to update startup registry with minimized flag"), kFailureColour);
  console_log(QStringLiteral("[SETTINGS] Start minimized: ") + word(value));
}

void MainWindow::_on_start_tray_changed(int state) {
  const bool value = on(state);
  cfg->set("start_in_tray", value);
  if (value && cb_start_minimized && cb_start_minimized->isChecked()) {
    set_quietly(cb_start_minimized, false);
    cfg->set("start_minimized", false);
  }
  _follow_tray_settings();
  console_log(QStringLiteral("[SETTINGS] Start in system tray: ") + word(value));
}

void MainWindow::_on_close_tray_changed(int state) {
  cfg->set("close_to_tray", on(state));
  console_log(QStringLiteral("[SETTINGS] Close to system tray: ") + word(on(state)));
}

void MainWindow::_on_start_engine_changed(int state) {
  cfg->set("start_engine_on_startup", on(state));
  console_log(QStringLiteral("[SETTINGS] Start engine on launch: ") + word(on(state)));
}

void MainWindow::_on_profile_switch_sound_changed(int state) {
  cfg->set("profile_switch_sound", on(state));
  console_log(QStringLiteral("[SETTINGS] Profile switch sound: ") + word(on(state)));
}

void MainWindow::_on_remind_off_changed(int state) {
  cfg->set("remind_when_off", on(state));
  try {
    if (engine_toggle_btn) engine_toggle_btn->set_attention(on(state) && !engine_running.load());
  } catch (...) {
  }
}

void MainWindow::_on_reduce_anim_changed(int state) {
  cfg->set("reduce_animations", on(state));
  popup_kit::set_reduce_motion(on(state));
  try {
    if (engine_toggle_btn) engine_toggle_btn->update();
  } catch (...) {
  }
}

void MainWindow::_on_capture_own_changed(int state) {
  cfg->set("capture_self_audio", on(state));
  while_running(*this, [&] { engine::set_capture_self_audio(on(state)); });
  console_log(QStringLiteral("[SETTINGS] Capture own audio: ") + word(on(state)));
}

void MainWindow::_on_capture_notification_changed(int state) {
  cfg->set("capture_notification", on(state));
  // The engine's re-read keeps the pass-through gain at 0.0 while the pass-through is off.
  while_running(*this, [&] { engine_calls.reload_config(); });
  console_log(QStringLiteral("[SETTINGS] Capture notification sound: ") + word(on(state)));
}

void MainWindow::_on_passthrough_changed(int state) {
  const bool value = on(state);
  if (value && audio_method::is_ab() && !ab_ok) {
    set_quietly(cb_passthrough, false);
    return;
  }
  cfg->set("mic_passthrough", value);
  if (ENGINE_AVAILABLE.load() && engine_running.load()) {
    try {
      double volume = 1.0;
      const common::json v = cfg->get("mic_volume", 1.0);
      if (v.is_number()) volume = v.get<double>();
      engine::set_passthrough_volume(value ? volume : 0.0);
      if (value) engine::turn_passthrough_on();
    } catch (...) {
      console_log(QStringLiteral("[ERROR] Failed to update passthrough: ") +
                  QString::fromStdString(common::current_exception_message()));
    }
  }
  mic_test_dialog::update_passthrough_state_all(open_dialogs, value);
  console_log(QStringLiteral("[SETTINGS] Mic passthrough: ") + word(value));
  if (save_current_profile) save_current_profile();
}

void MainWindow::_follow_presence_setting() {
  if (!discord_presence) return;
  if (!common::truthy(cfg->get("discord_presence_enabled", false))) return discord_presence->stop();
  const common::json text = cfg->get("discord_presence_text", "Vorlix");
  discord_presence->start(text.is_string() ? text.get<std::string>() : std::string("Vorlix"));
}

void MainWindow::_on_discord_presence_changed(int state) {
  cfg->set("discord_presence_enabled", on(state));
  _follow_presence_setting();
  if (!on(state)) return;
  // An open dialog of the same title is raised instead, and counts as "No".
  if (_is_dialog_open(kPresenceTitle)) return;
  if (show_question_dialog(this, kPresenceTitle,
                           QStringLiteral("Discord Rich Presence has been enabled.\nWould you like to customize it now?")))
    _open_discord_presence_settings();
}

void MainWindow::_on_discord_presence_text_changed(const QString& text) {
  if (!common::truthy(cfg->get("discord_presence_enabled", false))) return;
  if (discord_presence) discord_presence->update_text(text.toStdString());
}

void MainWindow::_on_overlay_enabled_changed(int state) {
  cfg->set("overlay_enabled", on(state));
  _follow_overlay_setting();
}

void MainWindow::_follow_overlay_setting() {
  if (common::truthy(cfg->get("overlay_enabled", false))) {
    if (!overlay_window) _create_overlay();
    if (!overlay_window) return;
    if (auto* ov = qobject_cast<overlay_ui::OverlayWindow*>(overlay_window.data()))
      ov->show();
    else
      overlay_window->show();
  } else if (overlay_window) {
    if (auto* ov = qobject_cast<overlay_ui::OverlayWindow*>(overlay_window.data()))
      ov->hide();
    else
      overlay_window->hide();
  }
}

}  // namespace vorlix::vorlix_gui_qt
