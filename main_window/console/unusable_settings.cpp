#include "main_window/console/unusable_settings.h"

#include <optional>
#include <system_error>

#include "common/json_file.h"

namespace vorlix::unusable_settings {

namespace fs = std::filesystem;

namespace {

// Why no reader can take `file`; nothing when it is within the bounds (or damaged otherwise).
std::optional<std::string> unusable(const fs::path& file) {
  std::string error;
  const std::optional<std::string> text = common::read_file(file, &error, common::kMaxSettingsFileBytes);
  std::error_code ec;
  if (!text) {
    // Counted while read as well: only a file that is there and too large is this one's.
    if (fs::file_size(file, ec) > common::kMaxSettingsFileBytes && !ec)
      return "it is larger than " + std::to_string(common::kMaxSettingsFileBytes >> 20) + " MB";
    return std::nullopt;
  }
  try {
    common::parse_json_bounded(*text);
  } catch (const common::JsonTooDeep& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> keep_aside(const fs::path& appdir) {
  // Listed first, moved after: a folder is not changed while it is read.
  std::vector<fs::path> files;
  for (const fs::path& folder : {appdir, appdir / "profiles"}) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code type_ec;
      if (!name.empty() && name[0] != '.' && it->path().extension() == ".json" && it->is_regular_file(type_ec))
        files.push_back(it->path());
    }
  }
  std::vector<std::string> lines;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::optional<std::string> why = unusable(file);
    if (!why) continue;
    std::string error;
    const auto kept = common::keep_aside_as_bad(file, &error);
    lines.push_back(kept ? "[DATA] " + name + " could not be read (" + *why + "); kept it as " +
                               kept->filename().string() + " and using the defaults"
                         : "[DATA] " + name + " could not be read (" + *why + ") and could not be kept aside (" +
                               error + "); using the defaults");
  }
  return lines;
}

}  // namespace vorlix::unusable_settings
