#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace vorlix::platform {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string proc_path(pid_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process state letter from /proc/<pid>/stat ("R", "S", "Z", ...); nullopt when it
// cannot be read. The command name in parentheses may itself hold ')' and blanks.
std::optional<char> proc_state(pid_t pid) {
  auto stat = read_small_file(proc_path(pid, "stat"));
  if (!stat) return std::nullopt;
  auto close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return std::nullopt;
  return (*stat)[close + 2];
}

std::optional<uid_t> proc_real_uid(pid_t pid) {
  std::ifstream in(proc_path(pid, "status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      unsigned long real = 0;
      if (fields >> real) return static_cast<uid_t>(real);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Target of an /proc/.../exe link, without the " (deleted)" mark that the kernel adds when
// the file was replaced (an instance still running the previous build of the program).
std::optional<std::string> exe_of(const std::string& link) {
  char buf[PATH_MAX + 32];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  std::string target(buf, static_cast<size_t>(n));
  static const std::string deleted = " (deleted)";
  if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
    target.resize(target.size() - deleted.size());
  return target;
}

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

int pidfd_kill(int fd) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0));
#else
  (void)fd;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

std::optional<pid_t> parse_pid(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  if (value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool pid_alive(pid_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  auto state = proc_state(pid);
  if (state && (*state == 'Z' || *state == 'X')) return false;
  return true;
}

bool is_own_program(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  if (!pid_alive(pid)) return false;
  auto uid = proc_real_uid(pid);
  if (!uid || *uid != ::getuid()) return false;
  auto mine = exe_of("/proc/self/exe");
  auto theirs = exe_of(proc_path(pid, "exe"));
  return mine && theirs && *mine == *theirs;
}

ForceCloseResult force_close_own_instance(pid_t pid, std::string* error) {
  if (pid <= 0 || pid == ::getpid()) return ForceCloseResult::refused;
  // Pin the process first: whatever the checks below see, the signal goes to the process
  // that held this id when it was opened, or to nobody.
  int fd = pidfd_open(pid);
  if (fd < 0 && errno == ESRCH) return ForceCloseResult::not_running;
  bool pinned = fd >= 0;
  auto finish = [&](ForceCloseResult r) {
    if (pinned) ::close(fd);
    return r;
  };
  if (!pid_alive(pid)) return finish(ForceCloseResult::not_running);
  if (!is_own_program(pid)) return finish(ForceCloseResult::refused);
  int rc = pinned ? pidfd_kill(fd) : ::kill(pid, SIGKILL);
  if (rc != 0) {
    if (errno == ESRCH) return finish(ForceCloseResult::not_running);
    if (error) *error = std::strerror(errno);
    return finish(ForceCloseResult::failed);
  }
  return finish(ForceCloseResult::killed);
}

}  // namespace vorlix::platform
