// Per-user marks that keep the program to one instance: the user's private runtime folder
// (where the lock and flag files live, never in the shared temporary folder), the login
// name, and an exclusive lock held on a file, which takes the place of a named mutex: the
// kernel drops the lock when its holder ends in any way, so a lock is never left behind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace vorlix::platform {

// $XDG_RUNTIME_DIR when it is set, absolute, a folder owned by this user and closed to
// others; otherwise a folder of our own, $XDG_CACHE_HOME/Vorlix/run (default
// ~/.cache/Vorlix/run), created with mode 0700 and checked the same way.
// Throws std::runtime_error when neither can be used.
std::filesystem::path runtime_dir();

// The login name of the real user (password database; $USER or $LOGNAME only when the
// database has no entry). Throws std::runtime_error when there is none.
std::string login_name();

// An exclusive lock on the file `name` in runtime_dir(), held until the object is
// destroyed or the process ends.
class InstanceLock {
 public:
  enum class Outcome {
    acquired,  // this process now holds the lock
    taken,     // another process holds it
    failed,    // the lock file could not be opened or locked
  };
  struct Attempt {
    Outcome outcome = Outcome::failed;
    std::unique_ptr<InstanceLock> lock;  // set when acquired
    std::string error;                   // set when failed
  };

  // Never waits: the answer is immediate.
  static Attempt try_acquire(const std::string& name);

  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vorlix::platform
