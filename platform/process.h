// Process identity on Linux: reading a process id from text, telling whether a process
// still runs, and closing another instance of this program. A process id that comes from
// a file is outside input: it is trusted only after /proc shows that it is this program,
// run by this user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vorlix::platform {

// A process id written as decimal digits, white space around them allowed. Anything
// else (a sign, other characters, 0, a number beyond the range of process ids): nullopt.
std::optional<pid_t> parse_pid(std::string_view text);

// True while a process with this id exists and has not ended: a zombie (ended, not yet
// collected by its parent) counts as ended. Ids <= 0 are never alive.
bool pid_alive(pid_t pid);

// True when `pid` runs the same executable file as this process and belongs to the same
// real user. False for ended processes, for this process itself and for ids <= 0.
bool is_own_program(pid_t pid);

enum class ForceCloseResult {
  killed,       // the process was this program of this user and was sent SIGKILL
  not_running,  // no such process (or a zombie): nothing to close
  refused,      // the id is not another instance of this program run by this user
  failed,       // sending the signal failed
};

// Closes another instance of this program at once (SIGKILL), after checking its identity.
// The id is pinned with a process file descriptor where the kernel offers one, so that an
// id reused between the check and the signal cannot be hit.
ForceCloseResult force_close_own_instance(pid_t pid, std::string* error = nullptr);

}  // namespace vorlix::platform
