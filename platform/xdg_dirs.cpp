/*
 * Works out the user's base folders from the environment, with the password database as the last
 * source for the home folder. The three folder functions share base_dir, which asks for the home
 * folder only when the variable gives no absolute path, so a missing home matters only then.
 */
#include "platform/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vorlix::platform::xdg {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> base_dir(const char* var, const fs::path& below_home) {
  std::string dir = env(var);
  if (!dir.empty() && dir[0] == '/') return fs::path(dir);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / below_home;
}

}  // namespace

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::optional<fs::path> home_dir() {
  std::string home = env("HOME");
  if (home.empty() || home[0] != '/') {
    // Drops a relative HOME, so that it is not returned when the lookup below finds nothing.
    home.clear();
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty()) return std::nullopt;
  return fs::path(home);
}

std::optional<fs::path> config_home() { return base_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> data_home() { return base_dir("XDG_DATA_HOME", fs::path(".local") / "share"); }
std::optional<fs::path> cache_home() { return base_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace vorlix::platform::xdg
