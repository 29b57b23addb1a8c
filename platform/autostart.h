// Start at login through an XDG autostart entry: the file
// $XDG_CONFIG_HOME/autostart/<name>.desktop (default ~/.config/autostart), which desktop
// sessions read at login and whose Exec line they run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::platform {

// Path of the entry called `name`; nullopt when no configuration folder can be derived.
std::optional<std::filesystem::path> autostart_entry_path(const std::string& name);

// One Exec argument in double quotes, escaped as the Desktop Entry rules ask: inside the
// quotes '"', '`', '$' and '\' take a backslash, '%' is doubled, and then the string
// escape of the file doubles every backslash once more. nullopt for text that an Exec
// line cannot hold (control characters such as a line break).
std::optional<std::string> desktop_exec_quote(std::string_view arg);

// Writes (atomically) the entry `name` that runs `exec_line` (an Exec value, already
// quoted) at login; creates the autostart folder when it is missing. `program` (the
// executable the Exec line starts) is its TryExec: once that file is gone (the program was
// removed) the session skips the entry instead of failing at every login. False, writing
// nothing, for a program path that a desktop file cannot hold (a control character).
bool write_autostart_entry(const std::string& name, const std::string& exec_line, const std::filesystem::path& program,
                           std::string* error = nullptr);

// Deletes the entry; an entry that does not exist counts as deleted.
bool remove_autostart_entry(const std::string& name, std::string* error = nullptr);

struct AutostartEntry {
  bool exists = false;              // the file exists
  std::optional<std::string> exec;  // the Exec value of [Desktop Entry], string escapes undone
  bool disabled = false;            // Hidden=true or X-GNOME-Autostart-enabled=false
  std::string error;                // set when the file exists but is unusable
};

// Reads the entry back. A missing file gives exists=false and no error; a file that cannot
// be read, or that holds no Exec value in its [Desktop Entry] group, gives an error.
AutostartEntry read_autostart_entry(const std::string& name);

// The path this program was started with (its first argument) made absolute against the
// current folder, when it names this program's executable file; otherwise the path of
// the running executable itself. Empty when neither is known.
std::filesystem::path own_program_path();

// The program an autostart entry is to start.
struct ProgramLocation {
  std::filesystem::path path;  // empty when none is known
  bool installed = false;      // an installed copy rather than the program of a build folder
};

// An installed copy is an executable in <prefix>/bin beside <prefix>/share/vorlix/resources
// (the layout of `cmake --install` and of the package; the resources are found there too):
// it is named by that path. Anything else is a program in its build folder, named as
// `started_as` gives it (own_program_path()).
ProgramLocation program_location(const std::filesystem::path& executable, const std::filesystem::path& started_as);

// program_location() of the running program.
ProgramLocation autostart_program();

}  // namespace vorlix::platform
