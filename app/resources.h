// Files that come with the program, and the uptime text.
#pragma once

#include <QString>

namespace vorlix::vorlix_gui_qt {

// Full path of a resource that comes with the program, such as "fonts/Orbitron-Medium.ttf".
// The resources folder is platform::program_resources_folder(): the installed one, one
// beside the executable, or for a program run from its build the source tree's; never the
// working folder (an empty text when the executable cannot be found). An absolute `rel` is
// returned as it is. Whether the file itself exists is not tested.
QString resource_path(const QString& rel);

// For tests: `folder` serves as the resources folder from now on; an empty text goes back to
// the folder chosen as above.
void set_resources_folder_for_tests(const QString& folder);

// "Ny Nd Nh", "Nd Nh Nm", "Nh Nm" or "Nm" by the largest unit present (years of 365 days;
// seconds are never shown). Negative or non-finite input reads as 0.
QString format_uptime(double seconds);

}  // namespace vorlix::vorlix_gui_qt
