// A change the user made that could not be written to its file: one notice per file and
// reason, so that a full disk does not bring up a notice at every click (the writers log
// each failed write with its reason). A write of the file that goes through again lets its
// next failure be told anew.
#include <algorithm>

#include <QMetaObject>

#include "kit/notices.h"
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

}  // namespace vorlix::vorlix_gui_qt
