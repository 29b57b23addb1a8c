// Starting a program as a new, detached process, and the hand-over of a self-restart: the
// restarting instance names itself to its successor in the environment, and the successor
// waits for it to end before it asks for the single-instance guard.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace vorlix::platform {

// The user's own PULSE_PROP, as the process found it before main (nullopt: not set). While a
// stream of ours opens, the variable holds that stream's id on the sound server as well; no
// program this one starts may inherit that, nor take it for the user's.
const std::optional<std::string>& users_pulse_properties();

// The environment for a program this one starts, as NAME=value entries: the process's own,
// with PULSE_PROP as the user had it (left out when the user had none).
std::vector<std::string> user_environment();

// Held while PULSE_PROP holds more than the user's value (a stream of ours opening), and by a
// start that inherits the process's environment as it stands (the desktop's opener through
// Qt), so that such a start never sees a stream's id. Held briefly; nothing else is taken
// under it.
std::mutex& pulse_prop_lock();

// Starts `program` with `arguments` as a new process that this one does not wait for, never
// through a shell: the arguments reach the program as given. It inherits the working folder
// and the user's environment (user_environment()), with `extra_env` (name, value) set on top.
// False, with `error` set, when it could not be started.
bool start_detached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& extra_env = {},
                    std::string* error = nullptr);

// The environment variable through which a restarting instance hands its process id to the
// instance it starts.
inline constexpr const char* RESTARTED_FROM_VARIABLE = "VORLIX_RESTARTED_FROM";

// Waits while `pid` is this program run by this user (checked anew on every poll, so a
// reused id ends the wait), at most `timeout`. True when it is not (or no longer) such a
// process, false when the time ran out.
bool wait_for_own_program_end(pid_t pid, std::chrono::milliseconds timeout,
                              std::chrono::milliseconds poll = std::chrono::milliseconds(50));

// For a start made by a self-restart: when RESTARTED_FROM_VARIABLE names a process, waits up
// to `timeout` for it to end as above, then removes the variable so that nothing started
// from here inherits it. Does nothing without the variable. Call it before any thread runs.
void wait_for_restarted_predecessor(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace vorlix::platform
