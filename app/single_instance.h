// One instance per user. The authority is an exclusive lock on a file in the user's
// runtime folder (the kernel drops it however its holder ends); beside it, the lock file
// "vorlix.lock" holds the running instance's process id, so that a second start can tell
// a live owner from a dead one and can name and close the owner.
#pragma once

#include <filesystem>
#include <functional>

namespace vorlix::vorlix_gui_qt {

struct InstanceCheck {
  bool can_run = false;              // this process now holds the guard
  std::filesystem::path lock_file;   // vorlix.lock in the runtime folder, in both cases
};

// Called once at start, before any window exists. When it answers can_run, the lock file
// holds this process's id and cleanup() runs at normal exit. Called again in a process
// that already holds the guard, it answers can_run again (and rewrites the lock file).
// Throws std::runtime_error when the runtime folder or the login name is not available.
InstanceCheck check_single_instance();

// The exit handler that a successful guard registers: deletes the lock file when it still
// holds exactly this process's id, then releases the guard.
void cleanup();

// What the window does when the program ends: deletes the lock file when it still holds
// exactly this process's id (so a second start knows this instance is on its way out), and
// keeps the guard itself until the process ends, so that no second instance runs beside
// the engine's shutdown.
void remove_lock_file();

// Force-closes the instance with this id. True when it was closed or was not running any
// more; false when the id is not another instance of this program run by this user
// (nothing is done to such a process), or when closing it failed.
bool kill_instance_by_pid(long long pid);

// The runtime folder's file `name` (e.g. the flag file "vorlix_dialog.flag").
std::filesystem::path runtime_file(const char* name);

namespace detail {
// Replaces the 0.2-second wait between the guard's retries (tests); nullptr restores it.
void set_guard_retry_wait(std::function<void(double seconds)> wait);
}  // namespace detail

}  // namespace vorlix::vorlix_gui_qt
