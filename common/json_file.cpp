#include "common/json_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vorlix::common {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::string("cannot open ") + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  return ss.str();
}

bool write_file_atomic(const fs::path& path, std::string_view data, std::string* error) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + path.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::string("cannot write ") + path.string() + ": " + std::strerror(errno);
    return false;
  }
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return fail("cannot write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    errno = e;
    return fail("cannot flush");
  }
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  return true;
}

std::string dump_settings_style(const json& value) {
  return value.dump(2, ' ', true, json::error_handler_t::replace);
}

JsonReadResult read_json_file(const fs::path& path, bool allow_bom) {
  JsonReadResult r;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    r.missing = true;
    r.error = "No such file or directory: " + path.string();
    return r;
  }
  std::string err;
  auto bytes = read_file(path, &err);
  if (!bytes) {
    r.error = err;
    return r;
  }
  std::string_view text = *bytes;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    if (!allow_bom) {
      r.error = "Unexpected UTF-8 BOM (decode using utf-8-sig)";
      return r;
    }
    text.remove_prefix(3);
  }
  try {
    r.value = json::parse(text);
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

bool write_json_file(const fs::path& path, const json& value, std::string* error, std::string_view trailing) {
  std::string text = dump_settings_style(value);
  text += trailing;
  return write_file_atomic(path, text, error);
}

}  // namespace vorlix::common
