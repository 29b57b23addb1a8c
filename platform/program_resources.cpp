/*
 * Turns an executable's path into candidate folders and picks the first that exists, the
 * no-argument overload doing so once for the running process.
 */
#include "platform/program_resources.h"

#include <climits>
#include <optional>
#include <string>
#include <system_error>

#include "common/json_file.h"

namespace vorlix::platform {

namespace fs = std::filesystem;

namespace {

// The resources folder a build marker in `folder` or above names; empty when none is found.
fs::path build_tree_resources(fs::path folder) {
  std::error_code ec;
  while (!folder.empty()) {
    const fs::path marker = folder / BUILD_RESOURCES_MARKER;
    if (fs::is_regular_file(marker, ec)) {
      // One folder's name: no longer than a path may be.
      const std::optional<std::string> text = common::read_file(marker, nullptr, PATH_MAX);
      // An unreadable or overlong marker ends the search; markers further up are not tried.
      if (!text) return {};
      // Without a newline, find gives npos and the whole text is taken.
      return fs::path(text->substr(0, text->find('\n')));
    }
    // The root is its own parent, so without this stop the loop would never end.
    if (folder == folder.root_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  return {};
}

}  // namespace

fs::path program_resources_folder(const fs::path& executable) {
  if (executable.empty()) return {};
  const fs::path exe_dir = executable.lexically_normal().parent_path();
  const fs::path installed = (exe_dir / ".." / "share" / "vorlix" / "resources").lexically_normal();
  std::error_code ec;
  for (const fs::path& candidate : {installed, exe_dir / "resources", build_tree_resources(exe_dir)}) {
    // Skips a relative marker line, which would otherwise depend on the working directory.
    if (!candidate.empty() && candidate.is_absolute() && fs::is_directory(candidate, ec)) return candidate;
  }
  return installed;
}

const fs::path& program_resources_folder() {
  // Initialised once, even with concurrent first callers; an empty result after a failed link read
  // is kept too.
  static const fs::path folder = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program_resources_folder(exe);
  }();
  return folder;
}

}  // namespace vorlix::platform
