// The modes of what the program keeps: a umask for the test's time, a file's mode, and the
// entries of a folder that are not the user's only.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vorlix::testing {

// Sets the umask until the end of the scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits of `p` itself (a link is not followed); 07777 when it is not there.
inline mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// `root` and everything below it that is not the user's only, as "<path>: <mode>": a folder
// other than 0700, a file other than 0600. Names in `except` (relative to `root`) are left
// out: files a test made itself.
inline std::vector<std::string> not_private(const std::filesystem::path& root,
                                            const std::vector<std::filesystem::path>& except = {}) {
  std::vector<std::string> out;
  const auto check = [&](const std::filesystem::path& p) {
    for (const auto& e : except)
      if (p.lexically_relative(root) == e) return;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
    if ((st.st_mode & 07777) == want) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    out.push_back(p.string() + ": " + mode);
  };
  check(root);
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    check(it->path());
  return out;
}

}  // namespace vorlix::testing
