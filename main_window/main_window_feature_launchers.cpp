// The menus' feature dialogs and viewers: the non-modal settings dialogs held by the window,
// the agreement viewers over the window's backdrop and the two-step audio setup.
#include <filesystem>
#include <string>

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QSignalBlocker>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "common/truthy.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/presence/discord_presence.h"
#include "dialogs/presence/discord_presence_dialog.h"
#include "dialogs/documents/eula_dialog.h"
#include "dialogs/documents/privacy_policy_dialog.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "editor/auto_trim_settings_qt.h"
#include "engine/setting_checks.h"
#include "kit/popup_kit.h"
#include "main_window/feature_dialog_launch.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "tour/gui_tour.h"

namespace vorlix::vorlix_gui_qt {

void show_feature_dialog(MainWindow& window, QDialog* dlg, const std::function<void(int)>& before_removal,
                         const std::function<void(int)>& after_removal) {
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  const QPointer<QWidget> backdrop = popup_kit::_create_blur_overlay(&window);
  // Qt runs the connections in the order they were made.
  if (before_removal) QObject::connect(dlg, &QDialog::finished, &window, before_removal);
  QObject::connect(dlg, &QDialog::finished, &window, [backdrop](int) { popup_kit::_remove_overlay(backdrop); });
  if (after_removal) QObject::connect(dlg, &QDialog::finished, &window, after_removal);
  window.open_dialogs.emplace_back(dlg);
  // Each of them shows and saves a copy of the user's data read as it opens.
  window._hold_data_copy(dlg, dlg->windowTitle());
  dlg->show();
}

namespace {

// A modal viewer that lays no backdrop of its own runs over the window's; the backdrop goes
// however the viewer ends, a failure included.
void run_over_backdrop(MainWindow& window, const std::function<void(const std::filesystem::path&)>& viewer) {
  const std::filesystem::path appdir = APPDIR();
  struct Backdrop {
    QPointer<QWidget> overlay;
    ~Backdrop() { popup_kit::_remove_overlay(overlay); }
  } backdrop{popup_kit::_create_blur_overlay(&window)};
  viewer(appdir);
}

}  // namespace

void MainWindow::_open_discord_presence_settings() {
  const QString title = QStringLiteral("Discord Rich Presence");
  if (_is_dialog_open(title)) return;
  if (!common::truthy(cfg->get("discord_presence_enabled", false))) {
    if (!show_question_dialog(this, title,
                              QStringLiteral("Discord Rich Presence is currently disabled.\nWould you like to enable it?")))
      return;
    cfg->set("discord_presence_enabled", true);
    const common::json text = cfg->get("discord_presence_text", "Vorlix");
    if (discord_presence) discord_presence->start(text.is_string() ? text.get<std::string>() : std::string("Vorlix"));
    if (cb_discord_presence) {
      const QSignalBlocker quiet(cb_discord_presence);
      cb_discord_presence->setChecked(true);
    }
    save_current_profile();
  }
  QDialog* dlg = nullptr;
  if (feature_dialogs.discord_presence) {
    dlg = feature_dialogs.discord_presence();
  } else {
    // A saved text goes to the running presence at once.
    auto on_change = [this](const std::string& text) { _on_discord_presence_text_changed(QString::fromStdString(text)); };
    dlg = new discord_presence_dialog::DiscordPresenceDialog(*cfg, on_change, this);
  }
  if (dlg) show_feature_dialog(*this, dlg);
}

void MainWindow::_open_wobble_settings() {
  if (_is_dialog_open(QStringLiteral("Wobble Effect Settings"))) return;
  QDialog* dlg = feature_dialogs.wobble_settings ? feature_dialogs.wobble_settings()
                                                 : new wobble_settings_qt::WobbleSettingsDialog(this);
  if (dlg) show_feature_dialog(*this, dlg);
}

void MainWindow::_open_rap_settings() {
  if (_is_dialog_open(QStringLiteral("Beatloom Settings"))) return;
  QDialog* dlg = feature_dialogs.rap_settings ? feature_dialogs.rap_settings()
                                              : new beatloom_settings_qt::RapSettingsDialog(this);
  if (dlg) show_feature_dialog(*this, dlg);
}

void MainWindow::_open_auto_trim_settings() {
  if (_is_dialog_open(QStringLiteral("Auto-Trim Settings"))) return;
  cfg->flush();  // the dialog reads and rewrites the file itself
  QDialog* dlg = feature_dialogs.auto_trim_settings ? feature_dialogs.auto_trim_settings() : nullptr;
  if (!feature_dialogs.auto_trim_settings) {
    auto* own = new auto_trim_settings_qt::AutoTrimSettingsDialog(CFG_FILE(), this);
    own->save_refused = [this] {
      std::optional<QString> why = import_refusal();
      if (why) _note_refused_during_import(QStringLiteral("Auto-Trim settings"));
      return why;
    };
    dlg = own;
  }
  // The store is read again before the backdrop goes.
  if (dlg) show_feature_dialog(*this, dlg, [this](int result) { _on_auto_trim_settings_closed(result); });
}

void MainWindow::_on_auto_trim_settings_closed(int result) {
  if (result != 1) return;
  // The dialog wrote the file past the store. A file that no longer reads as a settings
  // object leaves the store as it is rather than resetting it to the defaults.
  common::JsonReadResult fresh = common::read_json_file(CFG_FILE());
  if (!fresh.value || !fresh.value->is_object()) return;
  for (const std::string& line : vorlix_engine_embeddable::hold_to_rules(*fresh.value, vorlix_engine_embeddable::settings_rules()))
    console_log(QString::fromStdString(line));
  cfg->set_data(*fresh.value);
  console_log(QStringLiteral("[AUTO-TRIM] Settings updated"));
}

void MainWindow::_view_eula() {
  run_over_backdrop(*this, feature_dialogs.eula ? feature_dialogs.eula
                                                : [](const std::filesystem::path& appdir) { eula_dialog::show_eula_dialog(appdir); });
}

void MainWindow::_view_privacy_policy() {
  run_over_backdrop(*this, feature_dialogs.privacy_policy ? feature_dialogs.privacy_policy
                                                          : [](const std::filesystem::path& appdir) {
                                                              privacy_policy_dialog::show_privacy_policy_dialog(appdir);
                                                            });
}

void MainWindow::_open_audio_setup() {
  try {
    _open_audio_method_dialog();
    // Whatever the method picker ended with, the device page follows.
    if (feature_dialogs.devices)
      feature_dialogs.devices();
    else
      audio_setup_wizard::run_devices(*this);
  } catch (...) {
    show_critical_dialog(this, QStringLiteral("Error"), QStringLiteral("Could not open audio setup:\n") + gui_tour::detail::error_text());
  }
}

}  // namespace vorlix::vorlix_gui_qt
