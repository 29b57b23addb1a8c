// Settings-style files that no reader can take: larger, nested deeper or with an object of
// more members than such a file may have, or not a regular file at all. Found at the start, before anything reads the data, and
// kept aside like any damaged file, so that every reader starts from its defaults and the
// user is told once. Nothing here touches a widget.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorlix::unusable_settings {

// The program's own settings files below `appdir`, by their names (the settings, the hotkey
// map and its migrations, the keyboard layout, the effect settings, and each profile and its
// pending copy in the profiles folder, that folder only when it is a folder of the data folder
// itself: a link out of it leads to files that are not the program's to move), each that is
// above common::kMaxSettingsFileBytes, nests deeper than common::kMaxJsonDepth, has an object
// of more than common::kMaxJsonMembers members, or is not a regular file (a named pipe, a device: moved, never
// opened) is moved to "<file>.bad" (or the next free "<file>.bad.N"). Gives one line for
// the console per file. A link is left to its readers, as is a file damaged in another way.
std::vector<std::string> keep_aside(const std::filesystem::path& appdir);

}  // namespace vorlix::unusable_settings
