// Test programs point the data, runtime, configuration and cache folders at a private
// temporary folder, so no test reads or writes the user's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vorlix::testing {

// Makes /tmp/<prefix>_XXXXXX with the four folders and sets APPDATA, XDG_RUNTIME_DIR (mode
// 0700), XDG_CONFIG_HOME and XDG_CACHE_HOME to them. Returns the root, or nothing when it
// cannot be made.
inline std::optional<std::filesystem::path> use_private_folders(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
  if (!::mkdtemp(tmpl.data())) return std::nullopt;
  const std::string base = tmpl;
  for (const char* sub : {"appdata", "runtime", "config", "cache"}) std::filesystem::create_directories(base + "/" + sub);
  std::filesystem::permissions(base + "/runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ::setenv("APPDATA", (base + "/appdata").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  return std::filesystem::path(base);
}

}  // namespace vorlix::testing
