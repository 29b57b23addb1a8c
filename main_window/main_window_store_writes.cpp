// A change the user made that could not be written to its file: one notice per file and
// reason, so that a full disk does not bring up a notice at every click (the writers log
// each failed write with its reason). A write of the file that goes through again lets its
// next failure be told anew.
#include <algorithm>
#include <utility>

#include <QMetaObject>

#include "common/qt_text.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_store_write_result(const std::filesystem::path& file, const std::string& why) {
  const std::string prefix = file.string() + '\n';
  bool tell = false;
  {
    std::lock_guard<std::mutex> lock(_store_failures_mu);
    auto& told = _store_failures_told;
    if (why.empty()) {
      std::erase_if(told, [&](const std::string& entry) { return entry.starts_with(prefix); });
      return;
    }
    if (std::find(told.begin(), told.end(), prefix + why) == told.end()) {
      told.push_back(prefix + why);
      tell = true;
    }
  }
  if (!tell) return;
  const QString name = QString::fromStdString(file.filename().string());
  const QString reason = QString::fromStdString(why);
  // After the change in hand has finished, and on the GUI thread whichever thread wrote. While
  // a notice of another failure is open this one is not shown (only one notice of a title is
  // open at a time), so it counts as untold and a later failure brings it up.
  QMetaObject::invokeMethod(
      this,
      [this, name, reason, entry = prefix + why] {
        if (_popup_already_open(kNotSavedTitle)) {
          std::lock_guard<std::mutex> lock(_store_failures_mu);
          std::erase(_store_failures_told, entry);
          return;
        }
        show_settings_not_saved(this, name, reason);
      },
      Qt::QueuedConnection);
}

namespace {

// The user's name of a setting the settings store refused.
QString setting_name(const std::string& key) {
  static const std::pair<const char*, const char*> names[] = {
      {"auto_trim_enabled", "Auto-Trim"},
      {"input_device_name", "Microphone"},
      {"output_device_name", "Headphones"},
      {"overlay_x", "Overlay position"},
      {"overlay_y", "Overlay position"},
      {"discord_presence_text", "Chat presence text"},
  };
  for (const auto& [k, name] : names)
    if (key == k) return QString::fromLatin1(name);
  if (key.rfind("overlay_", 0) == 0) return QStringLiteral("Overlay settings");
  return QStringLiteral("Setting \u201c%1\u201d").arg(common::visible_text(QString::fromStdString(key)));
}

}  // namespace

void MainWindow::_store_write_refused(const std::string& why, const std::vector<std::string>& keys) {
  const QString reason = QString::fromStdString(why);
  // On the GUI thread, after the change in hand: its view shows what the store holds by then.
  QMetaObject::invokeMethod(
      this,
      [this, reason, keys] {
        console_log(QStringLiteral("[SETTINGS] Change not saved: ") + reason);
        // The import's own sentence, once at a time; a change made from settings read before
        // the folder was replaced is only logged (the window reads the new ones at once).
        if (reason != file_work_busy_text(FileWork::Import)) return;
        for (const std::string& key : keys) _note_refused_during_import(setting_name(key));
        if (!_popup_already_open(QStringLiteral("Import Running")))
          show_warning_dialog(this, QStringLiteral("Import Running"), reason);
      },
      Qt::QueuedConnection);
}

void MainWindow::_note_refused_during_import(const QString& what) {
  if (!_refused_during_import.contains(what)) _refused_during_import << what;
}

QString MainWindow::_take_refused_during_import() {
  const QStringList names = std::exchange(_refused_during_import, {});
  if (names.isEmpty()) return {};
  return QStringLiteral("Not saved while the import ran, as it would have been replaced: %1. Make these changes "
                        "again if you still want them.")
      .arg(names.join(QStringLiteral(", ")));
}

}  // namespace vorlix::vorlix_gui_qt
