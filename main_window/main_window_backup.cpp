// The full backup: export into one ".vorlix" archive, read and written on a thread of its own
// while the window keeps answering.
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QFileDialog>
#include <QFileInfo>

#include "app/config.h"
#include "app/main_script.h"
#include "common/data_folder_state.h"
#include "common/print_line.h"
#include "common/threads.h"
#include "main_window/console/backup_archive.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_export_profiles() {
  namespace ba = backup_archive;
  // Asked before anything else: the running work would only refuse this one at its end.
  if (const auto running = file_work_running()) {
    show_warning_dialog(this, QStringLiteral("Export Not Started"), file_work_busy_text(*running));
    return;
  }
  const QString picked = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export All Profiles"), QString::fromStdString(ba::suggested_name(std::time(nullptr))),
      QStringLiteral("Vorlix Backup (*.vorlix);;All Files (*.*)"));
  if (picked.isEmpty()) return;
  const std::string path = ba::with_extension(picked.toStdString());
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  auto fail = [this](const QString& why) {
    show_critical_dialog(this, QStringLiteral("Export Error"), QStringLiteral("Export failed:\n") + why);
    console_log(QStringLiteral("[ERROR] Export failed: ") + why);
  };
  const std::optional<std::filesystem::path> appdir = platform::app_data_dir();
  if (!appdir) return fail(QStringLiteral("the data folder cannot be found"));
  try {
    cfg->flush();  // the archive takes config.json as it is on disk
  } catch (...) {
    return fail(QString::fromStdString(common::current_exception_message()));
  }
  const std::string metadata = ba::metadata_json(std::chrono::system_clock::now(), APP_VERSION);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto error = std::make_shared<std::optional<std::string>>();
  try {
    start_file_work(
        FileWork::Export, "backup export",
        [stop, error, target = std::filesystem::path(path), dir = *appdir, metadata] {
          namespace folder = common::data_folder;
          // Held for the whole read: no change of the whole folder (an import's swap, a reset)
          // begins until the archive is written, so it holds one state of the folder; single
          // files are replaced whole by their writers, so each is read as one version.
          const folder::WriteLease whole(folder::generation());
          if (!whole.ok()) {
            *error = "the data folder is being replaced; try again once that is done";
            return;
          }
          const auto members = ba::collect_members(dir, [](int n) { return get_profile_path(n); });
          *error = ba::write_archive(target, metadata, members, ba::stats_json(), stop.get());
        },
        this,
        [this, error, name, fail](std::exception_ptr failed) -> std::function<void()> {
          QString why;
          try {
            if (failed) std::rethrow_exception(failed);
            if (*error) why = QString::fromStdString(**error);
          } catch (...) {
            why = QString::fromStdString(common::current_exception_message());
          }
          if (!why.isEmpty()) return [fail, why] { fail(why); };
          return [this, name] {
            show_info_dialog(this, QStringLiteral("Export Complete"),
                             QStringLiteral("Backup created successfully!\n\n%1\n\nAll profiles, recordings, "
                                            "favorites, and settings have been exported.")
                                 .arg(name));
            console_log(QStringLiteral("[EXPORT] Backup created: ") + name);
          };
        },
        [stop, name] {
          // The program is quitting: no notice could say that the archive was made, so none is
          // made, and no part of one is left under the chosen name.
          stop->store(true);
          common::print_line("[EXPORT] The program is quitting: the export to " + name.toStdString() +
                             " stops, and an archive not yet complete is not kept");
        });
  } catch (const FileWorkBusy& busy) {
    show_warning_dialog(this, QStringLiteral("Export Not Started"), QString::fromUtf8(busy.what()));
  } catch (...) {
    fail(QString::fromStdString(common::current_exception_message()));
  }
}

}  // namespace vorlix::vorlix_gui_qt
