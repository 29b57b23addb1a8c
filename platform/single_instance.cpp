/*
 * Finds a per-user folder for runtime files and takes exclusive file locks in it. A lock attempt
 * checks the name, resolves the folder, opens or creates the file there and asks the kernel for
 * the lock without blocking. Folder lookup reports problems by throwing, which the lock attempt
 * turns into an error text in its result.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/private_files.h"
#include "platform/xdg_dirs.h"

namespace vorlix::platform {

namespace fs = std::filesystem;

namespace {

// A folder that only this user can enter and change.
bool private_folder(const fs::path& dir, bool follow_links) {
  struct stat st {};
  int rc = follow_links ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

fs::path own_runtime_folder() {
  auto base = xdg::cache_home();
  if (!base) throw std::runtime_error("no home folder for the runtime folder");
  fs::path dir = *base / "Vorlix" / "run";
  // The error code is not read: if the parents are missing, mkdir below fails and throws.
  std::error_code ec;
  common::create_private_folders(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create the runtime folder " + dir.string() + ": " + std::strerror(errno));
  // An entry that already existed passes mkdir as EEXIST, so it is examined here; lstat makes a
  // symbolic link fail the folder test.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw std::runtime_error("the runtime folder " + dir.string() + " is not a folder of this user");
  // Mode 0755, for example, leaves 055 under the mask and is narrowed to 0700; 0700 leaves 0 and
  // skips chmod.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    throw std::runtime_error("cannot close the runtime folder " + dir.string() + " to other users");
  return dir;
}

// Accepts a single path component, so that joining it to a folder cannot lead out of that folder.
bool safe_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

fs::path runtime_dir() {
  std::string xdg = xdg::env("XDG_RUNTIME_DIR");
  if (!xdg.empty() && xdg[0] == '/' && private_folder(xdg, true)) return fs::path(xdg);
  return own_runtime_folder();
}

std::string login_name() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  for (const char* var : {"USER", "LOGNAME"}) {
    std::string v = xdg::env(var);
    if (safe_name(v)) return v;
  }
  throw std::runtime_error("the login name of user " + std::to_string(::getuid()) + " is unknown");
}

InstanceLock::Attempt InstanceLock::try_acquire(const std::string& name) {
  Attempt a;
  if (!safe_name(name)) {
    a.error = "invalid lock name: " + name;
    return a;
  }
  fs::path path;
  try {
    path = runtime_dir() / name;
  } catch (const std::exception& e) {
    a.error = e.what();
    return a;
  }
  // Close-on-exec: a program started from here must not inherit (and so keep) the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    a.error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return a;
  }
  int rc;
  do {
    // flock belongs to this open of the file, so a second attempt within the same process also
    // finds it taken.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    a.outcome = Outcome::acquired;
    a.lock.reset(new InstanceLock(fd));
    return a;
  }
  // Saved first, because close may overwrite errno.
  int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) {
    a.outcome = Outcome::taken;
  } else {
    a.error = "cannot lock " + path.string() + ": " + std::strerror(err);
  }
  return a;
}

InstanceLock::~InstanceLock() {
  // Closing the descriptor releases the lock; the file itself stays for the next attempt.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vorlix::platform
