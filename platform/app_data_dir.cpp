#include "platform/app_data_dir.h"

#include <string>

#include "platform/xdg_dirs.h"

namespace vorlix::platform {

std::optional<std::filesystem::path> app_data_dir() {
  std::string appdata = xdg::env("APPDATA");
  if (!appdata.empty()) return std::filesystem::path(appdata) / "Vorlix";
  auto base = xdg::data_home();
  if (!base) return std::nullopt;
  return *base / "Vorlix";
}

}  // namespace vorlix::platform
