#include "common/private_files.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlix::common {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int e) { return {e, std::generic_category()}; }

// A number nobody can tell in advance, so that a name cannot be taken before it is used.
std::uint64_t random_number() {
  std::uint64_t n = 0;
  if (::getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
  static thread_local std::mt19937_64 fallback{std::random_device{}()};
  return fallback();
}

}  // namespace

bool create_private_folders(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  fs::path p = dir.lexically_normal();
  if (p.filename().empty() && p.has_relative_path()) p = p.parent_path();  // "a/b/" is "a/b"
  // The missing folders, from `dir` up to the first one there.
  std::vector<fs::path> missing;
  for (;;) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(missing.empty() ? std::errc::file_exists : std::errc::not_a_directory);
        return false;
      }
      break;
    }
    if (errno != ENOENT) {
      ec = errno_code(errno);
      return false;
    }
    missing.push_back(p);
    const fs::path up = p.parent_path();
    if (up.empty() || up == p) break;
    p = up;
  }
  bool made = false;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    made = ::mkdir(it->c_str(), kPrivateFolderMode) == 0;
    if (made) continue;
    // Made by someone else meanwhile: what counts is that a folder is there.
    struct stat st {};
    const int e = errno;
    if (e != EEXIST || ::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      ec = errno_code(e);
      return false;
    }
  }
  return made;
}

bool create_private_folders(const fs::path& dir) {
  std::error_code ec;
  const bool made = create_private_folders(dir, ec);
  if (ec) throw fs::filesystem_error("cannot create directories", dir, ec);
  return made;
}

int open_private_file(const fs::path& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
}

NewFile create_unique_file(const fs::path& folder, std::string_view before, std::string_view after, int flags,
                           mode_t mode) {
  const std::string lead = std::string(before) + std::to_string(::getpid()) + "_";
  // A name already taken is almost never met twice; the bound only keeps a folder full of
  // someone's links from holding the writer forever.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path name = folder / (lead + std::to_string(random_number()) + std::string(after));
    const int fd = open_private_file(name, flags | O_EXCL, mode);
    if (fd >= 0) return {fd, std::move(name)};
    if (const int e = errno; e != EEXIST) {
      errno = e;
      return {};
    }
  }
  errno = EEXIST;
  return {};
}

bool keep_mode_of(const fs::path& existing, int fd) {
  struct stat old {};
  if (::stat(existing.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace vorlix::common
