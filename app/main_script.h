// The program's start-up preparation and its module-wide names: product name and version,
// the data folder and the settings file, the crash log with the fatal-fault handler, and
// the availability flags of the optional engine and audio I/O library.
#pragma once

#include <atomic>
#include <filesystem>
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

namespace detail {
// Monotonic clock reading (seconds) taken at the end of load_main_script(): the launch.
double LAUNCH_T();

// Notices shown without blocking, kept here while they are open (GUI thread only).
std::vector<QDialog*>& OPEN_POPUPS();
}  // namespace detail

}  // namespace vorlix::vorlix_gui_qt
