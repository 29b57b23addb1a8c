// Settings-style files that no reader can take: larger or nested deeper than such a file may
// be. Found at the start, before anything reads the data, and kept aside like any damaged
// file, so that every reader starts from its defaults and the user is told once. Nothing
// here touches a widget.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorlix::unusable_settings {

// Every "*.json" of `appdir` and of its profiles folder (the import's own hidden files left
// to the import) that is above common::kMaxSettingsFileBytes or nests deeper than
// common::kMaxJsonDepth is moved to "<file>.bad" (or the next free "<file>.bad.N"). Gives one
// line for the console per file. A file that is damaged in another way is left to its
// readers, as before.
std::vector<std::string> keep_aside(const std::filesystem::path& appdir);

}  // namespace vorlix::unusable_settings
