#include "app/single_instance.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "common/json_file.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;

namespace {

constexpr int kRetries = 10;
constexpr double kRetryWait = 0.2;

struct GuardState {
  std::mutex mu;
  std::unique_ptr<platform::InstanceLock> _mutex_handle;
  bool holds = false;  // passed the guard (with or without a lock handle)
  fs::path lock_file;
  bool cleanup_registered = false;
  std::function<void(double)> retry_wait;
};

// Never destroyed: the exit handler runs after static destructors may have begun.
GuardState& state() {
  static auto* s = new GuardState();
  return *s;
}

void wait_before_retry() {
  std::function<void(double)> wait;
  {
    std::lock_guard<std::mutex> lock(state().mu);
    wait = state().retry_wait;
  }
  if (wait) {
    wait(kRetryWait);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(kRetryWait));
  }
}

void exit_handler() { cleanup(); }

InstanceCheck run(platform::InstanceLock::Attempt attempt, const fs::path& lock_file) {
  GuardState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // A lock that could not be taken for another reason than an owner counts as free: the
  // program then runs without the guard rather than not at all.
  s._mutex_handle = std::move(attempt.lock);
  s.holds = true;
  s.lock_file = lock_file;
  common::write_file_atomic(lock_file, std::to_string(::getpid()));
  if (!s.cleanup_registered) {
    std::atexit(exit_handler);
    s.cleanup_registered = true;
  }
  return {true, lock_file};
}

}  // namespace

fs::path runtime_file(const char* name) { return platform::runtime_dir() / name; }

InstanceCheck check_single_instance() {
  const fs::path lock_file = runtime_file("vorlix.lock");
  const std::string mutex_name = "VorlixMutex_" + platform::login_name();
  {
    GuardState& s = state();
    std::unique_lock<std::mutex> lock(s.mu);
    if (s.holds) {
      common::write_file_atomic(lock_file, std::to_string(::getpid()));
      return {true, lock_file};
    }
  }

  auto attempt = platform::InstanceLock::try_acquire(mutex_name);
  if (attempt.outcome != platform::InstanceLock::Outcome::taken) return run(std::move(attempt), lock_file);

  // Someone holds the guard. A live owner named in the lock file turns this start away at
  // once; otherwise the holder may be an instance that has not written its id yet, or one
  // on its way out: try again for about two seconds.
  try {
    std::error_code ec;
    if (fs::exists(lock_file, ec)) {
      auto text = common::read_file(lock_file);
      if (!text) return {false, lock_file};
      auto pid = platform::parse_pid(*text);
      if (!pid) return {false, lock_file};
      if (platform::pid_alive(*pid)) return {false, lock_file};
    }
    for (int i = 0; i < kRetries; ++i) {
      wait_before_retry();
      auto again = platform::InstanceLock::try_acquire(mutex_name);
      if (again.outcome != platform::InstanceLock::Outcome::taken) return run(std::move(again), lock_file);
    }
  } catch (...) {
  }
  return {false, lock_file};
}

namespace {

// Deletes the lock file when it holds exactly this process's id; `s.mu` is held.
void remove_own_lock_file(const GuardState& s) {
  try {
    std::error_code ec;
    if (fs::exists(s.lock_file, ec)) {
      auto text = common::read_file(s.lock_file);
      if (text && *text == std::to_string(::getpid())) fs::remove(s.lock_file, ec);
    }
  } catch (...) {
  }
}

}  // namespace

void cleanup() {
  GuardState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.holds) return;
  remove_own_lock_file(s);
  s._mutex_handle.reset();
  s.holds = false;
}

void remove_lock_file() {
  GuardState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.holds) remove_own_lock_file(s);
}

bool kill_instance_by_pid(long long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  std::string error;
  switch (platform::force_close_own_instance(static_cast<pid_t>(pid), &error)) {
    case platform::ForceCloseResult::killed:
    case platform::ForceCloseResult::not_running:
      return true;
    case platform::ForceCloseResult::refused:
      common::print_line("[INSTANCE] Not closing process " + std::to_string(pid) + ": it is not Vorlix run by this user");
      return false;
    case platform::ForceCloseResult::failed:
      common::print_line("[INSTANCE] Could not close process " + std::to_string(pid) + ": " + error);
      return false;
  }
  return false;
}

namespace detail {
void set_guard_retry_wait(std::function<void(double)> wait) {
  std::lock_guard<std::mutex> lock(state().mu);
  state().retry_wait = std::move(wait);
}
}  // namespace detail

}  // namespace vorlix::vorlix_gui_qt
