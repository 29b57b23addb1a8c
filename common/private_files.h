// What the program keeps for the user is the user's only: every folder it makes is 0700 and
// every file 0600, whatever the umask, and a folder or file that is there already keeps the
// mode it has (its owner may have chosen it). Every writer into the data folder makes its
// folders and files through here.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vorlix::common {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;
// A file meant for other programs of the desktop as well (an autostart entry, a sound
// system's configuration): readable by all, as such files usually are (less the umask).
inline constexpr mode_t kSharedFileMode = 0644;

// Creates `dir` and every missing folder above it, each 0700; folders that exist are left as
// they are. Like std::filesystem::create_directories: true when `dir` was made here, false
// when it was a folder already; on failure false with the reason in `ec` (the throwing form
// throws std::filesystem::filesystem_error).
bool create_private_folders(const std::filesystem::path& dir, std::error_code& ec);
bool create_private_folders(const std::filesystem::path& dir);

// Opens `path` with `flags` (O_WRONLY, O_RDWR, O_APPEND, O_TRUNC, O_EXCL ...) and O_CREAT,
// O_NOFOLLOW and O_CLOEXEC: a missing file is made with `mode` (less the umask), one that is
// there keeps its mode, and a link in its place is never followed (ELOOP). -1 with errno.
int open_private_file(const std::filesystem::path& path, int flags, mode_t mode = kPrivateFileMode);

// A file made here and now for writing, with a name that nothing in `folder` had:
// `before` + the process id + "_" + a random number + `after`, drawn anew while the name is
// taken (by a file, a folder or a link, which is never followed). Opened with `flags` and
// O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, mode `mode` less the umask. fd is -1 (errno set) when
// no file could be made; the path is then empty.
struct NewFile {
  int fd = -1;
  std::filesystem::path path;
};
NewFile create_unique_file(const std::filesystem::path& folder, std::string_view before, std::string_view after = "",
                           int flags = O_WRONLY, mode_t mode = kPrivateFileMode);

// Gives the open file `fd` the permission bits of `existing` when that is a regular file, so
// that a file written anew in its place keeps the mode its owner gave it. True when there is
// nothing to keep or it was kept; false with errno set when the mode could not be set.
bool keep_mode_of(const std::filesystem::path& existing, int fd);

}  // namespace vorlix::common
