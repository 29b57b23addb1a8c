// Start at login, optionally minimised: an autostart entry named "Vorlix" in the user's
// autostart folder, whose command line is this program in double quotes, followed by
// " --minimized" when the program is to start minimised. An installed copy names itself by
// its installed path; a program run from its build folder names that one.
#pragma once

#include <utility>

#include <QString>

namespace vorlix::vorlix_gui_qt {

// Writes (enable) or deletes (disable; a missing entry counts as deleted) the entry.
// True when the entry now is what was asked; false, silently, when any step failed.
bool startup_set(bool enable, bool minimized = false);

// (enabled, minimized): whether an active entry exists and whether its command line holds
// "--minimized". A missing entry gives (false, false) silently; an unusable one gives
// (false, false) and "[STARTUP] Error checking startup: ..." on standard output.
std::pair<bool, bool> startup_get();

// The Settings row's tool tip: which program the entry starts at login, the installed one or
// the one in its build folder, with its path.
QString startup_tool_tip();

}  // namespace vorlix::vorlix_gui_qt
