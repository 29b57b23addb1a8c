// The File menu's backup import: the archive and the mode asked for, the archive brought in
// (checked whole first, swapped in with a way back) on a thread of its own while the window
// keeps answering, then the window renewed from it.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QFileDialog>
#include <QFileInfo>

#include "app/config.h"
#include "common/qt_text.h"
#include "common/threads.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/slots/slots.h"
#include "main_window/console/backup_import.h"
#include "main_window/glass/choice_row.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_import_profiles() {
  namespace ba = backup_archive;
  // Asked before anything else: the running work would only refuse this one at its end.
  if (const auto running = file_work_running()) {
    show_warning_dialog(this, QStringLiteral("Import Not Started"), file_work_busy_text(*running));
    return;
  }
  const QString picked =
      QFileDialog::getOpenFileName(this, QStringLiteral("Select backup file to import"), QString(),
                                   QStringLiteral("Vorlix Backup (*.vorlix);;All Files (*.*)"));
  if (picked.isEmpty() || !QFileInfo::exists(picked)) return;
  const popup_kit::SelectResult choice = show_choice_dialog(
      this, QStringLiteral("Import Mode"), QStringLiteral("How should the backup be added to your current data?"),
      {{QStringLiteral("merge"), QStringLiteral("Merge"),
        QStringLiteral("Keeps existing data and adds new content from the backup.")},
       {QStringLiteral("overwrite"), QStringLiteral("Overwrite"),
        QStringLiteral("Replaces all current profiles and recordings.")}},
      {.ok_text = QStringLiteral("Import")});
  const QString* key = std::get_if<QString>(&choice);
  if (!key) return;
  const bool overwrite = *key == QStringLiteral("overwrite");

  // The reason may name the backup's members, whose names the backup's maker chose.
  auto fail = [this](const QString& reason) {
    const QString why = common::visible_text(reason);
    show_critical_dialog(this, QStringLiteral("Import Error"), QStringLiteral("Import failed:\n") + why);
    console_log(QStringLiteral("[ERROR] Import failed: ") + why);
  };
  const std::optional<std::filesystem::path> appdir = platform::app_data_dir();
  if (!appdir) return fail(QStringLiteral("the data folder cannot be found"));
  // Captures by hotkey write into the engine's profile folder while the import runs.
  std::optional<std::filesystem::path> capture_folder;
  try {
    capture_folder = engine_running.load() ? vorlix_engine_embeddable::active_slot_files(0).bank_dir()
                                           : get_profiles_directory() /
                                                 ("profile_" + std::to_string(current_profile.load()) + "_data");
  } catch (...) {
    capture_folder = get_profiles_directory() / ("profile_" + std::to_string(current_profile.load()) + "_data");
  }
  // Reading, checking, staging and the swap touch no widget; the window paints and answers
  // meanwhile, and its end runs when the worker ends, whatever dialog is open then.
  const std::filesystem::path archive(picked.toStdString());
  const ba::ImportMode mode = overwrite ? ba::ImportMode::Overwrite : ba::ImportMode::Merge;
  auto outcome = std::make_shared<std::variant<ba::ImportResult, std::string>>();
  _hold_lifetime_stats();
  try {
    start_file_work(
        FileWork::Import, "backup import",
        [outcome, archive, dir = *appdir, mode, capture_folder] {
          *outcome = ba::import_archive(archive, dir, mode, {}, capture_folder);
        },
        this,
        [this, outcome, overwrite, fail](std::exception_ptr failed) -> std::function<void()> {
          QString why;
          try {
            if (failed) std::rethrow_exception(failed);
            if (const std::string* refused = std::get_if<std::string>(outcome.get()))
              why = QString::fromStdString(*refused);
          } catch (...) {
            why = QString::fromStdString(common::current_exception_message());
          }
          if (!why.isEmpty()) {
            _release_lifetime_stats(false);
            return [this, fail, why] {
              fail(why);
              _run_held_key_presses();
            };
          }
          const ba::ImportResult result = std::get<ba::ImportResult>(*outcome);
          const bool restart = engine_running.load();
          if (restart) {
            // From here until the restart's start, the engine's keys are held, not lost: the
            // presses are done on the imported state once the engine runs on it.
            vorlix_engine_embeddable::hold_hotkey_presses();
            _presses_held_for_restart = true;
          }
          bool renewed = false;
          try {
            _refresh_from_data_folder(result.stats_restored);
            renewed = true;
          } catch (...) {
            if (_lifetime_stats_held.load()) _release_lifetime_stats(result.stats_restored);
            console_log(QStringLiteral("[ERROR] The window could not be renewed after the import: ") +
                        QString::fromStdString(common::current_exception_message()));
          }
          // After the refresh, so that what their closing does runs on the new state; and
          // also when the refresh failed, since their copies are older still than the store's.
          try {
            _closed_windows_notice = _close_windows_with_old_copies();
          } catch (...) {
            console_log(QStringLiteral("[ERROR] The windows open before the import could not all be closed: ") +
                        QString::fromStdString(common::current_exception_message()));
          }
          bool restarting = false;
          try {
            if (restart && renewed) {
              console_log(QStringLiteral("[IMPORT] Restarting engine to load imported files..."));
              _restart_engine();
              restarting = true;
            }
          } catch (...) {
            console_log(QStringLiteral("[ERROR] The window could not be renewed after the import: ") +
                        QString::fromStdString(common::current_exception_message()));
          }
          // No restart under way (the refresh failed, or the restart could not begin): the
          // held presses are done on the engine as it runs.
          if (_presses_held_for_restart && !restarting) _run_presses_held_for_restart();
          return [this, result, overwrite, restarted = restart && renewed] {
            _tell_import_done(result, overwrite, restarted);
          };
        });
  } catch (...) {
    _release_lifetime_stats(false);
    return fail(QString::fromStdString(common::current_exception_message()));
  }
}

void MainWindow::_tell_import_done(const backup_archive::ImportResult& result, bool overwrite, bool restarted) {
  QString text = QStringLiteral("Import successful! (%1)\n\nProfiles: %2\nRecordings: %3\nFavorites: %4")
                     .arg(overwrite ? QStringLiteral("overwritten") : QStringLiteral("merged"))
                     .arg(result.profiles)
                     .arg(result.recordings)
                     .arg(result.favorites);
  if (result.skipped > 0) text += QStringLiteral("\nSkipped: %1").arg(result.skipped);
  text += QStringLiteral("\n\nBackup Date: ") + common::visible_text(QString::fromStdString(result.date));
  if (!result.kept_captures.empty()) {
    QStringList numbers;
    for (const int s : result.kept_captures) numbers << QString::number(s);
    const bool one = numbers.size() == 1;
    const QString kept =
        (one ? QStringLiteral("Profile %1, Slot %2 was recorded during the import and is kept as recorded; the backup's "
                              "recording for it was not brought in.")
             : QStringLiteral("Profile %1, Slots %2 were recorded during the import and are kept as recorded; the "
                              "backup's recordings for them were not brought in."))
            .arg(current_profile.load())
            .arg(numbers.join(QStringLiteral(", ")));
    text += QStringLiteral("\n\n") + kept;
    console_log(QStringLiteral("[IMPORT] ") + kept);
  }
  if (const QString closed = std::exchange(_closed_windows_notice, {}); !closed.isEmpty())
    text += QStringLiteral("\n\n") + closed;
  if (restarted) text += QStringLiteral("\n\nEngine restarted to load new files.");
  show_info_dialog(this, QStringLiteral("Import Complete"), text);
  console_log(QStringLiteral("[IMPORT] Backup imported: %1 profiles, %2 recordings, %3 favorites")
                  .arg(result.profiles)
                  .arg(result.recordings)
                  .arg(result.favorites));
  _run_held_key_presses();
}

void MainWindow::_run_held_key_presses() {
  for (const int slot : std::exchange(_held_favorite_saves, {})) _save_favorite_from_hotkey(slot);
  _check_profile_switch_queue();
}

void MainWindow::_report_import_recovery(bool completed, const std::filesystem::path& trouble,
                                         const std::string& damaged, const std::filesystem::path& journal_kept) {
  if (!damaged.empty()) {
    // Nothing was done from it, so there is nothing to undo or finish: a line says why.
    console_log(QStringLiteral("[IMPORT] The journal of an earlier backup import could not be used (%1); it is kept "
                               "as %2 and nothing it names was touched")
                    .arg(QString::fromStdString(damaged), QString::fromStdString(journal_kept.filename().string())));
    return;
  }
  QString text = completed ? QStringLiteral("The backup import that was running when Vorlix last closed had already "
                                            "replaced your data; it has now been finished.")
                           : QStringLiteral("The backup import that was running when Vorlix last closed was not "
                                            "finished, so it has been undone: your profiles and recordings are as they "
                                            "were before it. Import the backup again to bring it in.");
  if (!trouble.empty())
    text += QStringLiteral("\n\nSome files could not be put back; they are kept in ") +
            QString::fromStdString(trouble.string());
  console_log(QStringLiteral("[IMPORT] ") + text.section(QLatin1Char('\n'), 0, 0));
  if (trouble.empty())
    show_info_dialog(this, completed ? QStringLiteral("Import Completed") : QStringLiteral("Import Undone"), text);
  else
    show_warning_dialog(this, QStringLiteral("Import Undone"), text);
}

}  // namespace vorlix::vorlix_gui_qt
