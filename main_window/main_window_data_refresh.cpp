// The window after its data folder changed as a whole (a backup import, a reset): the store,
// the profile, the statistics and every view of them read again, and the rule that refuses
// what would write the data folder or the settings while a backup import runs.
#include <QCheckBox>
#include <QSignalBlocker>

#include "app/config.h"
#include "app/startup.h"
#include "common/truthy.h"
#include "kit/engine_toggle_switch.h"
#include "kit/notices.h"
#include "kit/popup_kit.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

void set_quietly(QAbstractButton* box, bool checked) {
  if (!box) return;
  const QSignalBlocker quiet(box);
  box->setChecked(checked);
}

}  // namespace

bool MainWindow::_refused_while_importing() {
  const std::optional<QString> why = import_refusal();
  if (!why) return false;
  show_warning_dialog(this, QStringLiteral("Import Running"), *why);
  return true;
}

bool MainWindow::_refused_while_exporting() {
  if (file_work_running() != FileWork::Export) return false;
  show_warning_dialog(this, QStringLiteral("Export Running"), file_work_busy_text(FileWork::Export));
  return true;
}

void MainWindow::_show_stored_settings() {
  const std::pair<QAbstractButton*, std::pair<const char*, bool>> boxes[] = {
      {cb_start_minimized, {"start_minimized", false}},
      {cb_start_tray, {"start_in_tray", false}},
      {cb_close_tray, {"close_to_tray", false}},
      {cb_start_engine, {"start_engine_on_startup", false}},
      {cb_remind_off, {"remind_when_off", true}},
      {cb_reduce_anim, {"reduce_animations", false}},
      {cb_passthrough, {"mic_passthrough", true}},
      {cb_capture_own, {"capture_self_audio", false}},
      {cb_capture_notification, {"capture_notification", false}},
      {cb_profile_switch_sound, {"profile_switch_sound", true}},
      {cb_auto_update, {"check_updates_automatically", true}},
      {cb_overlay_enabled, {"overlay_enabled", false}},
      {cb_discord_presence, {"discord_presence_enabled", false}},
  };
  for (const auto& [box, setting] : boxes) set_quietly(box, common::truthy(cfg->get(setting.first, setting.second)));
  // The login entry is the system's, not the store's: the switch shows whether it is there.
  if (cb_start_windows) {
    set_quietly(cb_start_windows, startup_get().first);
    for (QCheckBox* box : {cb_start_minimized, cb_start_tray})
      if (box) box->setEnabled(cb_start_windows->isChecked());
  }
  popup_kit::set_reduce_motion(common::truthy(cfg->get("reduce_animations", false)));
  _show_slider_values(cfg->data());
}

void MainWindow::_refresh_from_data_folder(bool stats_replaced) {
  const common::json before = cfg->data();
  cfg->set_data(cfg->load());
  // What this session counted while the import ran stays, on top of what it brought.
  _release_lifetime_stats(stats_replaced);
  if (stats_replaced) {
    // A running session adds its time to what the statistics held at its start: from now on
    // that is the restored total, less the time this session has already run.
    if (engine_running.load() && engine_start_time)
      session_start_lifetime = lifetime_engine_uptime.load() - (_wall_now() - *engine_start_time);
  }
  _show_stored_settings();
  // What the switches did beyond the store follows them.
  if (engine_toggle_btn)
    engine_toggle_btn->set_attention(common::truthy(cfg->get("remind_when_off", true)) && !engine_running.load());
  // A window hidden to a tray that the new settings do not keep comes back.
  _follow_tray_settings();
  _show_settings_in_force(before);
  // The active profile reaches the sliders at once, saving nothing first, so that the old
  // values never overwrite what is on disk now.
  _load_profile_now(current_profile.load());
  _update_hotkeys_display();
  _update_fav_buttons();
  update_storage_stats();
  _update_uptime();
}

}  // namespace vorlix::vorlix_gui_qt
