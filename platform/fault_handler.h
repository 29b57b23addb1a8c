// The process's fatal-fault handler. On SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it
// writes a report to a file descriptor: the kind of fault, then the stack of the thread
// that faulted and of every other thread of the process (a thread that does not answer
// within a moment, for instance one that blocks signals, is listed without its stack).
// Then the signal's default action is restored and the signal raised again, so the fault
// takes its normal course and the process ends.
//
// The handler runs on an alternate signal stack, so that a stack overflow is reported too:
// the thread that calls enable() and every thread that common::start_thread() starts
// afterwards get one (threads started otherwise, by libraries, do not).
//
// The report is written with async-signal-safe calls only (write, backtrace_symbols_fd).
// There is one target per process; set_fd() moves it at any time, from any thread.
#pragma once

#include <string>

namespace vorlix::platform::fault_handler {

// Installs the handlers (remembering the ones they replace) and sends reports to `fd`.
// The descriptor stays owned by the caller and must stay open while it is the target.
// Calling it again only changes the target. False, with the reason in `error`, when the
// handlers could not be installed.
bool enable(int fd, std::string* error = nullptr);

// Sends later reports to `fd`; a negative descriptor writes none (the signal still takes
// its course).
void set_fd(int fd);

// The current target; -1 when none.
int fd();

// Puts back the handlers that enable() replaced.
void disable();

bool is_enabled();

}  // namespace vorlix::platform::fault_handler
