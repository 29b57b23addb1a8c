// Writing a profile file: every write goes to a fresh temporary file beside the target
// that is then renamed into place, so a full disk or a crash never leaves half a file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/json_file.h"

namespace vorlix::vorlix_gui_qt::profiles {

// The file operations of a save and of the start-up clean-up.
enum class FileStep {
  write_temp,  // create and fill the temporary file (path: the temporary file's folder)
  replace,     // rename the temporary file over the target (path: the target)
  move_aside,  // rename a locked file to its "_locked_" name (path: the locked file)
  create,      // rename the temporary file to a target that must not exist (path: target)
  remove,      // delete a file (path: that file)
};

// Tests make any step fail: a non-empty hook is asked before each step, and an error it
// returns is taken as that step's outcome. Empty in the program.
using FileFault = std::function<std::error_code(FileStep step, const std::filesystem::path& path)>;
FileFault& file_fault();

// A locked or read-only file refused the operation (the case the recovery deals with).
bool is_permission_error(const std::error_code& ec);

// Creates a new, uniquely named "<name>.<pid>_<random>.tmp" beside `target` (mode 0600, or
// that of `target` when it exists), writes `data`, flushes it to disk and closes it.
// Returns its path; nullopt with the reason in `ec`.
std::optional<std::filesystem::path> write_temp_beside(const std::filesystem::path& target, std::string_view data,
                                                       std::error_code& ec);
// rename(2): replaces `to` when it exists.
std::error_code rename_over(FileStep step, const std::filesystem::path& from, const std::filesystem::path& to);
// renameat2 with RENAME_NOREPLACE: fails when `to` exists.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
std::error_code remove_file(const std::filesystem::path& path);

// One plain write: `data` into a temporary file beside `file`, renamed over it. The
// temporary file is gone again when this fails.
std::error_code write_whole(const std::filesystem::path& file, std::string_view data);

// Writes `profile` over `file` in the settings-file style (indent 2, non-ASCII escaped):
// up to three plain writes, 0.05 s apart while the file refuses with a permission error.
// False with the reason in `error` when none got through. The hotkey editor's
// ProfileStore::write_profile can be this function.
bool write_profile_file(const std::filesystem::path& file, const common::json& profile, std::string* error);
// The same for bytes already formatted; the last error is returned (none on success).
std::error_code write_with_retries(const std::filesystem::path& file, std::string_view data);

}  // namespace vorlix::vorlix_gui_qt::profiles
