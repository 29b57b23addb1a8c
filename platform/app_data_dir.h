// The program's data folder, the one place every part derives it from.
#pragma once

#include <filesystem>
#include <optional>

namespace vorlix::platform {

// $APPDATA/Vorlix when APPDATA is set and not empty, else $XDG_DATA_HOME/Vorlix, else
// ~/.local/share/Vorlix (HOME from the environment or the password database).
// nullopt when none of these can be derived. The folder is not created.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace vorlix::platform
