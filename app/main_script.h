// The program's start-up preparation and its module-wide names: product name and version,
// the data folder and the settings file, the crash log with the fatal-fault handler, and
// the availability flags of the optional engine and audio I/O library.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/version.h"

class QDialog;

namespace vorlix::vorlix_gui_qt {

inline constexpr const char* APP_NAME = "Vorlix";
// The project version (CMakeLists.txt), the one the package carries.
inline constexpr const char* APP_VERSION = VORLIX_VERSION;

// The per-user data folder (platform::app_data_dir()), created with its parents on first
// use. Throws std::runtime_error when it cannot be derived or created.
const std::filesystem::path& APPDIR();

// APPDIR() / "config.json".
const std::filesystem::path& CFG_FILE();

// True once the engine was loaded / the audio I/O library is usable. Code that needs
// either tests the flag instead of failing.
inline std::atomic<bool> ENGINE_AVAILABLE{false};
inline std::atomic<bool> AUDIO_IO_AVAILABLE{false};

// The crash log: "crash.log" in the data folder, emptied at every start, with the
// process-wide fatal-fault handler writing into it until the engine redirects it.
const std::filesystem::path& _crash_log();

// Runs the start-up preparation once, in order: crash log and fault handler, the optional
// engine and audio library flags, the data folder and settings file, the launch time.
// Throws (and the program must end) when a mandatory step fails. Safe to call again:
// later calls do nothing.
void load_main_script();

// What load_main_script() throws when the data folder (or a file it must create there)
// cannot be written: the folder and the system's reason.
struct DataFolderError : std::runtime_error {
  DataFolderError(std::filesystem::path folder_, const std::string& reason_);
  std::filesystem::path folder;
  std::string reason;
};

// The text that tells the user why the start ended and what to do.
std::string start_failure_text(const std::exception& e);

// Reports a failure of load_main_script() where the user can see it: on standard error and,
// when a display can be reached, in a message box (an application object is made for it when
// none exists). Returns the exit code 1.
int report_start_failure(int argc, char** argv, const std::exception& e);

namespace detail {
// Monotonic clock reading (seconds) taken at the end of load_main_script(): the launch.
double LAUNCH_T();

// Notices shown without blocking, kept here while they are open (GUI thread only).
std::vector<QDialog*>& OPEN_POPUPS();
}  // namespace detail

}  // namespace vorlix::vorlix_gui_qt
