// The full backup: export into one ".vorlix" archive.
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include <QFileDialog>
#include <QFileInfo>

#include "app/config.h"
#include "app/main_script.h"
#include "main_window/console/backup_archive.h"
#include "kit/notices.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_export_profiles() {
  namespace ba = backup_archive;
  const QString picked = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export All Profiles"), QString::fromStdString(ba::suggested_name(std::time(nullptr))),
      QStringLiteral("Vorlix Backup (*.vorlix);;All Files (*.*)"));
  if (picked.isEmpty()) return;
  const std::string path = ba::with_extension(picked.toStdString());
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  std::optional<std::string> error;
  try {
    const std::optional<std::filesystem::path> appdir = platform::app_data_dir();
    if (!appdir) throw std::runtime_error("the data folder cannot be found");
    cfg->flush();  // the archive takes config.json as it is on disk
    const auto members = ba::collect_members(*appdir, [](int n) { return get_profile_path(n); });
    error = ba::write_archive(path, ba::metadata_json(std::chrono::system_clock::now(), APP_VERSION), members,
                              ba::stats_json());
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (error) {
    const QString why = QString::fromStdString(*error);
    show_critical_dialog(this, QStringLiteral("Export Error"), QStringLiteral("Export failed:\n") + why);
    console_log(QStringLiteral("[ERROR] Export failed: ") + why);
    return;
  }
  show_info_dialog(this, QStringLiteral("Export Complete"),
                   QStringLiteral("Backup created successfully!\n\n%1\n\nAll profiles, recordings, favorites, and "
                                  "settings have been exported.")
                       .arg(name));
  console_log(QStringLiteral("[EXPORT] Backup created: ") + name);
}

}  // namespace vorlix::vorlix_gui_qt
