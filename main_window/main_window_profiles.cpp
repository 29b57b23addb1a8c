// Profiles and their hotkeys.
#include <stdexcept>

#include "main_window/main_window.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_gui_qt {

std::filesystem::path MainWindow::get_profiles_directory() {
  const std::optional<std::filesystem::path> data = platform::app_data_dir();
  if (!data) throw std::runtime_error("the data folder cannot be found");
  return *data / "profiles";
}

// No profile hotkeys yet, and so none of their timers.
void MainWindow::_register_profile_hotkeys() {}

}  // namespace vorlix::vorlix_gui_qt
