// Test programs point the data, runtime, configuration and cache folders at a private
// temporary folder, so no test reads or writes the user's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/streams/pa_stream.h"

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

// Removes the folder that use_private_folders made, once no sound-server client of the program
// is left to write into it: a client that connects makes a cookie in the configuration folder
// where it finds none, and one that connected after the folder had gone made the folder anew
// and left it behind. The audio library's start in the background (the engine's load begins
// one) is waited for, and the library is ended, before the folder goes.
inline void remove_private_folders(const std::filesystem::path& root) {
  (void)vorlix::pa::initialized();  // waits for a start in the background
  (void)vorlix::pa::terminate();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace vorlix::testing
