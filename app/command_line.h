// The command line as a command-line program reads it: --help and --version print and end
// the program before anything starts, and an option the program does not know is refused on
// standard error with a non-zero exit. The options that start the program (--minimized) or
// that have a handler of their own (--remove-cables) pass through, and so do the options of
// the Qt application object (-platform NAME, -display NAME, -style NAME, -session ID, ...),
// which a desktop session or a user may hand to any Qt program.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::vorlix_gui_qt {

// The text of --help, naming `data_folder` as the data folder (or saying that none can be
// derived when it is empty).
std::string command_line_help(const std::string& data_folder);

// The text of --version.
std::string command_line_version();

// Reads the arguments after the program name, in order. Returns the exit code when the
// program is to end here: 0 after --help or --version was printed to `out`, 2 after an
// unknown option or an unexpected argument was reported to `err`. nullopt when the program
// starts as usual.
std::optional<int> handle_command_line(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// Why no window can be opened, as the line to print (ending in a line end): the Qt platform
// these arguments and `env` (an environment lookup, null for unset) choose needs a display
// server (X11 or Wayland, the default) and none is named. nullopt when a start may try.
std::optional<std::string> missing_display(const std::vector<std::string>& args,
                                           const std::function<const char*(const char*)>& env);
// The line printed when a named display cannot be reached.
std::string unreachable_display_text();

// handle_command_line() for main()'s arguments, printing to stdout and stderr.
std::optional<int> handle_command_line(int argc, char** argv);

}  // namespace vorlix::vorlix_gui_qt
