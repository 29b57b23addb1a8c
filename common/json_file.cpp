#include "common/json_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix::common {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path, std::string* error, std::uintmax_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::string("cannot open ") + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  auto too_large = [&] {
    if (error) *error = path.string() + " is larger than " + std::to_string(max_bytes) + " bytes";
    return std::nullopt;
  };
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > max_bytes) return too_large();
  // Counted while reading as well: the file may grow after its size was taken.
  std::string out;
  char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > max_bytes - out.size()) return too_large();
    out.append(buf, got);
  }
  if (in.bad()) {
    if (error) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  return out;
}

namespace {

// Flushes the folder that holds `path`, so that a rename into it survives a power cut.
// File systems that cannot flush a folder (EINVAL) have nothing to flush.
bool flush_folder(const fs::path& path, std::string* error) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    if (error) *error = "cannot flush the folder of " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  int r = ::fsync(dfd);
  int e = errno;
  ::close(dfd);
  if (r != 0 && e != EINVAL) {
    if (error) *error = "cannot flush the folder of " + path.string() + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace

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
  auto fail_open = [&](const char* what) {
    int e = errno;
    ::close(fd);
    errno = e;
    return fail(what);
  };
  // The replaced file's permissions, set before any data is in the new one: a private
  // file never becomes readable to others through a rewrite.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
    return fail_open("cannot set the permissions of");
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_open("cannot write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return fail_open("cannot flush");
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  return flush_folder(path, error);
}

std::optional<fs::path> keep_aside_as_bad(const fs::path& file, std::string* error) {
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = file;
    aside += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
    // A rename that refuses to replace, so that two processes that find damage at the same
    // time never move over each other's copy.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without that rename: a hard link refuses to replace as well.
      if (::link(file.c_str(), aside.c_str()) == 0) {
        ::unlink(file.c_str());
        return aside;
      }
      if (errno == EEXIST) continue;
    }
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  if (error) *error = "too many earlier copies";
  return std::nullopt;
}

std::string dump_settings_style(const json& value) {
  return value.dump(2, ' ', true, json::error_handler_t::replace);
}

namespace {

void dump_compact(const json& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [name, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += json(name).dump(-1, ' ', true, json::error_handler_t::replace);
      out += ": ";
      dump_compact(member, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      dump_compact(value[i], out);
    }
    out += ']';
  } else {
    out += value.dump(-1, ' ', true, json::error_handler_t::replace);
  }
}

}  // namespace

std::string dump_compact_style(const json& value) {
  std::string out;
  dump_compact(value, out);
  return out;
}

JsonReadResult read_json_file(const fs::path& path, bool allow_bom, std::uintmax_t max_bytes) {
  JsonReadResult r;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    r.missing = true;
    r.error = "No such file or directory: " + path.string();
    return r;
  }
  std::string err;
  auto bytes = read_file(path, &err, max_bytes);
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
    r.value = parse_json_bounded(text);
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
