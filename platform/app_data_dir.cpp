#include "platform/app_data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vorlix::platform {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

std::optional<std::filesystem::path> app_data_dir() {
  std::string appdata = env("APPDATA");
  if (!appdata.empty()) return std::filesystem::path(appdata) / "Vorlix";
  std::string xdg = env("XDG_DATA_HOME");
  // A relative XDG path is invalid by the base-directory rules and is ignored.
  if (!xdg.empty() && xdg[0] == '/') return std::filesystem::path(xdg) / "Vorlix";
  std::string home = env("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty()) return std::nullopt;
  return std::filesystem::path(home) / ".local" / "share" / "Vorlix";
}

}  // namespace vorlix::platform
