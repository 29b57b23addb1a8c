// Profiles and their hotkeys.
#include <stdexcept>
#include <string>
#include <system_error>

#include "main_window/main_window.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_gui_qt {

std::filesystem::path MainWindow::get_profiles_directory() {
  const std::optional<std::filesystem::path> data = platform::app_data_dir();
  if (!data) throw std::runtime_error("the data folder cannot be found");
  return *data / "profiles";
}

std::filesystem::path MainWindow::get_profile_path(int n) {
  const std::filesystem::path dir = get_profiles_directory();
  const std::filesystem::path fallback = dir / ("profile_" + std::to_string(n) + "_new.json");
  std::error_code ec;
  if (std::filesystem::exists(fallback, ec)) return fallback;
  return dir / ("profile_" + std::to_string(n) + ".json");
}

// No profile hotkeys yet, and so none of their timers.
void MainWindow::_register_profile_hotkeys() {}

}  // namespace vorlix::vorlix_gui_qt
