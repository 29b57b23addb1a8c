/*
 * Walks a fixed list of settings paths, tests each one and renames those that fail, collecting one
 * console line for each failure. The listing step only builds paths, so names with no file behind
 * them reach the test and pass it. The test returns its reason as optional text: having a reason
 * is what triggers the move, and the same text goes into the message.
 */
#include "main_window/console/unusable_settings.h"

#include <sys/stat.h>

#include <optional>

#include "common/json_file.h"
#include "main_window/console/backup_archive.h"

namespace vorlix::unusable_settings {

namespace fs = std::filesystem;

namespace {

// Why no reader can take `file`; nothing when it is within the bounds (or damaged otherwise,
// or not there). The entry itself is looked at, never what a link leads to.
std::optional<std::string> unusable(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return std::nullopt;
  // Must precede the read, because opening a named pipe that has no writer can block.
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (static_cast<std::uintmax_t>(st.st_size) > common::kMaxSettingsFileBytes)
    return "it is larger than " + std::to_string(common::kMaxSettingsFileBytes >> 20) + " MB";
  const std::optional<std::string> text = common::read_file(file, nullptr, common::kMaxSettingsFileBytes);
  if (!text) return std::nullopt;
  // Only the two limit exceptions yield a reason. Anything else thrown here falls through to
  // nullopt, so the file stays where it is.
  try {
    common::parse_json_bounded(*text);
  } catch (const common::JsonTooDeep& e) {
    return std::string(e.what());
  } catch (const common::JsonTooManyMembers& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::nullopt;
}

std::vector<fs::path> own_settings_files(const fs::path& appdir) {
  std::vector<fs::path> files;
  for (const char* name : {"config.json", "hotkeys.json", "hotkey_migrations.json", "keyboard_layout.json",
                           "rap_settings.json", "wobble_settings.json"})
    files.push_back(appdir / name);
  const fs::path profiles = appdir / "profiles";
  std::error_code ec;
  // With the error code passed in, a missing folder throws nothing and just adds no profile names.
  // For n = 1 the loop adds profile_1.json and profile_1_new.json.
  if (fs::symlink_status(profiles, ec).type() == fs::file_type::directory)
    for (int n = 1; n <= backup_archive::PROFILES_COUNT; ++n)
      for (const char* tail : {".json", "_new.json"}) files.push_back(profiles / ("profile_" + std::to_string(n) + tail));
  return files;
}

}  // namespace

std::vector<std::string> keep_aside(const fs::path& appdir) {
  std::vector<std::string> lines;
  for (const fs::path& file : own_settings_files(appdir)) {
    const std::string name = file.filename().string();
    const std::optional<std::string> why = unusable(file);
    if (!why) continue;
    std::string error;
    const auto kept = common::keep_aside_as_bad(file, &error);
    // A failed move is still reported, with `error` in place of the new name.
    lines.push_back(kept ? "[DATA] " + name + " could not be read (" + *why + "); kept it as " +
                               kept->filename().string() + " and using the defaults"
                         : "[DATA] " + name + " could not be read (" + *why + ") and could not be kept aside (" +
                               error + "); using the defaults");
  }
  return lines;
}

}  // namespace vorlix::unusable_settings
