// Update checks: the silent one after start-up and the one the Info menu asks for, each on a
// worker of its own, their messages handed to the GUI thread, and the dialogs they open.
#include <exception>
#include <string>

#include "app/activity_signals.h"
#include "app/main_script.h"
#include "common/threads.h"
#include "dialogs/updates/auto_updater.h"
#include "dialogs/updates/update_dialog.h"
#include "kit/notices.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

QString latest_version_of(const nlohmann::ordered_json& info) {
  const auto it = info.find("latest_version");
  if (it == info.end() || !it->is_string()) return QString();
  return QString::fromStdString(it->get<std::string>());
}

auto_updater::FetchOptions fetch_options(const QString& url) {
  auto_updater::FetchOptions opts;
  if (!url.isEmpty()) opts.url = url;
  return opts;
}

}  // namespace

void MainWindow::_check_for_updates_on_startup() {
  const WorkerGate::Pass pass = update_gate_.pass();
  const auto opts = fetch_options(update_manifest_url);
  // A build that names no manifest checks nothing.
  if (opts.url.isEmpty()) return;
  common::start_thread("update-startup", [this, pass, opts] {
    const auto info = auto_updater::fetch_version_info(opts);
    if (!info || info->empty()) return;
    // The fetch hands back only objects; anything else ends the check without a word to the
    // user.
    if (!info->is_object()) {
      auto_updater::detail::log_line(QStringLiteral("[UPDATER] Startup check error: manifest is not an object"));
      return;
    }
    if (!auto_updater::compare_versions(QString::fromLatin1(APP_VERSION), latest_version_of(*info))) return;
    pass.run([&] {
      {
        std::lock_guard<std::mutex> lock(pending_update_mutex_);
        _pending_update_info = *info;
      }
      emit activity_signals->update_check_result(QStringLiteral("update_available_startup"));
    });
  });
}

void MainWindow::_check_for_updates_manual() {
  const WorkerGate::Pass pass = update_gate_.pass();
  const auto opts = fetch_options(update_manifest_url);
  common::start_thread("update-manual", [this, pass, opts] {
    // A check that could not read the manifest says so, rather than claiming the program is
    // up to date.
    QString message = QStringLiteral("check_failed");
    std::optional<nlohmann::ordered_json> info;
    try {
      info = auto_updater::fetch_version_info(opts);
      if (info && info->is_object()) {
        message = auto_updater::compare_versions(QString::fromLatin1(APP_VERSION), latest_version_of(*info))
                      ? QStringLiteral("update_available")
                      : QStringLiteral("no_update");
      }
    } catch (const std::exception& e) {
      auto_updater::detail::log_line(QStringLiteral("[UPDATER] Manual check error: ") + QString::fromUtf8(e.what()));
      message = QStringLiteral("check_failed");
    } catch (...) {
      auto_updater::detail::log_line(QStringLiteral("[UPDATER] Manual check error: unknown error"));
      message = QStringLiteral("check_failed");
    }
    pass.run([&] {
      if (message == QLatin1String("update_available")) {
        std::lock_guard<std::mutex> lock(pending_update_mutex_);
        _pending_update_info = *info;
      }
      emit activity_signals->update_check_result(message);
    });
  });
}

void MainWindow::_handle_update_signal(const QString& msg) {
  if (msg == QLatin1String("update_available"))
    _show_update_dialog_manual();
  else if (msg == QLatin1String("update_available_startup"))
    _show_update_dialog_startup();
  else if (msg == QLatin1String("no_update"))
    _show_no_update_dialog();
  else if (msg == QLatin1String("check_failed"))
    _show_update_failed_dialog();
}

void MainWindow::_show_update_dialog_startup() {
  nlohmann::ordered_json info;
  {
    std::lock_guard<std::mutex> lock(pending_update_mutex_);
    info = _pending_update_info;
  }
  update_dialog::UpdateDialog dlg(std::move(info), this);
  dlg.exec();
}

void MainWindow::_show_update_dialog_manual() { _show_update_dialog_startup(); }

void MainWindow::_show_no_update_dialog() {
  update_dialog::NoUpdateDialog dlg(QString::fromLatin1(APP_VERSION), this);
  dlg.exec();
}

void MainWindow::_show_update_failed_dialog() {
  show_warning_dialog(this, QStringLiteral("Update Check Failed"),
                      QStringLiteral("Could not check for updates. Check your internet connection and try again."));
}


}  // namespace vorlix::vorlix_gui_qt
