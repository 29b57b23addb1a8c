/*
 * Replaces a file's contents through a finished temporary copy and hands system call failures back
 * as error codes. write_profile_file turns JSON into text for write_with_retries, which repeats
 * write_whole; that fills the copy with write_temp_beside and moves it into place with
 * rename_over. Each step first asks the shared hook in file_fault, and an error from it ends the
 * step before the file system is touched.
 */
#include "main_window/profiles/profile_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/private_files.h"

namespace vorlix::vorlix_gui_qt::profiles {

namespace fs = std::filesystem;

namespace {

constexpr int kPlainAttempts = 3;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

std::error_code injected(FileStep step, const fs::path& path) {
  const FileFault& fault = file_fault();
  return fault ? fault(step, path) : std::error_code();
}

// Call it straight after the failed call, before another one can overwrite errno.
std::error_code last_errno() { return {errno, std::generic_category()}; }

}  // namespace

FileFault& file_fault() {
  static FileFault fault;
  return fault;
}

bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

std::optional<fs::path> write_temp_beside(const fs::path& target, std::string_view data, std::error_code& ec) {
  ec = injected(FileStep::write_temp, target.parent_path());
  if (ec) return std::nullopt;
  // The same folder keeps both names on one file system, which rename needs.
  const common::NewFile made = common::create_unique_file(target.parent_path(), target.filename().string() + ".", ".tmp");
  if (made.fd < 0) {
    ec = last_errno();
    return std::nullopt;
  }
  const int fd = made.fd;
  const std::string name = made.path.string();
  // The user's only, like everything the program keeps, unless it replaces a file whose
  // mode its owner chose.
  if (!common::keep_mode_of(target, fd)) ec = last_errno();
  const char* p = data.data();
  size_t left = data.size();
  // A write may take only part: if 4 of 10 bytes go out, p moves on 4 and left becomes 6. Empty
  // data skips the loop and gives an empty file.
  while (!ec && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a full disk, since trying again could loop forever.
    if (n <= 0) {
      ec = n < 0 ? last_errno() : std::make_error_code(std::errc::no_space_on_device);
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Flushed before the caller renames it, so the target's name does not reach contents still
  // unwritten.
  if (!ec && ::fsync(fd) != 0) ec = last_errno();
  // Closes after a failure too, but the earlier error is the one kept.
  if (::close(fd) != 0 && !ec) ec = last_errno();
  if (ec) {
    ::unlink(name.c_str());
    return std::nullopt;
  }
  return fs::path(name);
}

std::error_code rename_over(FileStep step, const fs::path& from, const fs::path& to) {
  if (std::error_code ec = injected(step, step == FileStep::move_aside ? from : to)) return ec;
  if (::rename(from.c_str(), to.c_str()) != 0) return last_errno();
  return {};
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (std::error_code ec = injected(FileStep::create, to)) return ec;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return last_errno();
  return {};
}

std::error_code remove_file(const fs::path& path) {
  if (std::error_code ec = injected(FileStep::remove, path)) return ec;
  if (::unlink(path.c_str()) != 0) return last_errno();
  return {};
}

std::error_code write_whole(const fs::path& file, std::string_view data) {
  std::error_code ec;
  const std::optional<fs::path> temp = write_temp_beside(file, data, ec);
  if (!temp) return ec;
  ec = rename_over(FileStep::replace, *temp, file);
  // The unlink result is ignored, so ec still holds the rename's error.
  if (ec) ::unlink(temp->c_str());
  return ec;
}

std::error_code write_with_retries(const fs::path& file, std::string_view data) {
  std::error_code ec;
  for (int attempt = 1; attempt <= kPlainAttempts; ++attempt) {
    ec = write_whole(file, data);
    // Only permission errors are worth another try; a full disk, say, returns at once.
    if (!ec || !is_permission_error(ec)) return ec;
    if (attempt < kPlainAttempts) std::this_thread::sleep_for(kRetryPause);
  }
  return ec;
}

bool write_profile_file(const fs::path& file, const common::json& profile, std::string* error) {
  const std::error_code ec = write_with_retries(file, common::dump_settings_style(profile));
  if (ec && error) *error = ec.message();
  return !ec;
}

}  // namespace vorlix::vorlix_gui_qt::profiles
