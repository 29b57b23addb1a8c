// Deleting a profile's recordings from its button's context menu: the slot recordings (and
// the trim editor's backups) and the slot gain files go; favorites and the profile file stay.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "app/main_script.h"
#include "engine/slots/slot_files.h"
#include "main_window/controls/animated_profile_button.h"
#include "main_window/glass/glass_styles.h"
#include "kit/notices.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

// The files of `dir` (one level) whose names begin with "slot" and end with `ending`, in
// the folder's order. Folders are never listed, so nothing but files is ever deleted.
std::vector<fs::path> slot_files(const fs::path& dir, std::string_view ending) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 4 + ending.size() || !name.starts_with("slot") || !name.ends_with(ending)) continue;
    std::error_code sec;
    if (fs::is_directory(it->symlink_status(sec))) continue;
    out.push_back(it->path());
  }
  return out;
}

}  // namespace

void MainWindow::_on_profile_button_right_click(int profile_num) {
  if (_refused_while_importing()) return;
  QMenu menu(this);
  menu.setStyleSheet(_menu_qss());
  menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  menu.setAttribute(Qt::WA_TranslucentBackground, true);
  QAction* remove = menu.addAction(QStringLiteral("Delete recordings in Profile %1").arg(profile_num));
  // Below the button's bottom-left corner; at the pointer while the grid has no button.
  const auto found = profile_buttons.find(profile_num);
  QWidget* button = found != profile_buttons.end() ? found->second : nullptr;
  const QPoint at = button ? button->mapToGlobal(button->rect().bottomLeft()) : QCursor::pos();
  if (menu.exec(at) != remove) return;

  if (!show_question_dialog(this, QStringLiteral("Delete Recordings"),
                            QStringLiteral("Delete recordings in all slots for Profile %1?\n\nThis will not affect your favorites.")
                                .arg(profile_num))) {
    return;
  }
  int deleted = 0;
  try {
    const fs::path dir = get_profiles_directory() / ("profile_" + std::to_string(profile_num) + "_data");
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
      std::vector<fs::path> files = slot_files(dir, SlotFiles::kRecordingEnding);
      for (fs::path& p : slot_files(dir, SlotFiles::kGainEnding)) files.push_back(std::move(p));
      for (const fs::path& p : files) {
        std::error_code rec;
        if (fs::remove(p, rec)) ++deleted;
      }
    }
  } catch (const std::exception&) {
    // No data folder: nothing to delete.
  }
  if (profile_num == current_profile.load() && ENGINE_AVAILABLE.load() && engine_running.load()) {
    try {
      reload_engine_slots();
    } catch (...) {
    }
  }
  update_storage_stats();
  console_log(QStringLiteral("[DELETE] Deleted %1 file(s) from Profile %2").arg(deleted).arg(profile_num));
}

}  // namespace vorlix::vorlix_gui_qt
