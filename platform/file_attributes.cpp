#include "platform/file_attributes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vorlix::platform {

bool set_file_attributes_normal(const std::filesystem::path& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = "cannot reach " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  if (st.st_mode & S_IWUSR) return true;
  if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
    if (error) *error = "cannot make " + path.string() + " writable: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vorlix::platform
