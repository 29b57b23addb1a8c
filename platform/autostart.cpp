#include "platform/autostart.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "common/json_file.h"
#include "platform/xdg_dirs.h"

namespace vorlix::platform {

namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Undoes the string escapes of a desktop file value (\s \n \t \r \\).
std::string unescape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char n = v[i + 1];
      char r = n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == '\\' ? '\\' : 0;
      if (r) {
        out += r;
        ++i;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

std::optional<std::string> read_link(const char* link) {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::optional<fs::path> autostart_entry_path(const std::string& name) {
  auto base = xdg::config_home();
  if (!base) return std::nullopt;
  return *base / "autostart" / (name + ".desktop");
}

std::optional<std::string> desktop_exec_quote(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The string escape of the file applies first when the value is read: every backslash
  // is written twice.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool write_autostart_entry(const std::string& name, const std::string& exec_line, const fs::path& program,
                           std::string* error) {
  // A plain string value: only the backslash needs its escape.
  std::string try_exec;
  for (char c : program.string()) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      if (error) *error = "the program path holds a control character";
      return false;
    }
    if (c == '\\') try_exec += '\\';
    try_exec += c;
  }
  auto path = autostart_entry_path(name);
  if (!path) {
    if (error) *error = "no configuration folder";
    return false;
  }
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) {
    if (error) *error = "cannot create " + path->parent_path().string() + ": " + ec.message();
    return false;
  }
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + name + "\n"
      "Exec=" + exec_line + "\n"
      "TryExec=" + try_exec + "\n"
      "Terminal=false\n";
  // A desktop entry like any other: the session reads it, and so may other users' tools.
  return common::write_file_atomic(*path, text, error, common::kSharedFileMode);
}

bool remove_autostart_entry(const std::string& name, std::string* error) {
  auto path = autostart_entry_path(name);
  if (!path) {
    if (error) *error = "no configuration folder";
    return false;
  }
  if (::unlink(path->c_str()) == 0 || errno == ENOENT) return true;
  if (error) *error = "cannot delete " + path->string() + ": " + std::strerror(errno);
  return false;
}

AutostartEntry read_autostart_entry(const std::string& name) {
  AutostartEntry e;
  auto path = autostart_entry_path(name);
  if (!path) return e;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*path, ec)) || ec) return e;
  e.exists = true;
  std::string err;
  auto text = common::read_file(*path, &err);
  if (!text) {
    e.error = err;
    return e;
  }
  std::istringstream in(*text);
  std::string raw;
  bool in_main_group = false;
  while (std::getline(in, raw)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string value = unescape_value(trim(line.substr(eq + 1)));
    if (key == "Exec") e.exec = value;
    if (key == "Hidden" && value == "true") e.disabled = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") e.disabled = true;
  }
  if (!e.exec) e.error = "no Exec line in " + path->string();
  return e;
}

fs::path own_program_path() {
  auto exe = read_link("/proc/self/exe");
  std::string argv0;
  if (auto cmdline = common::read_file("/proc/self/cmdline")) argv0 = cmdline->substr(0, cmdline->find('\0'));
  if (!argv0.empty() && argv0.find('/') != std::string::npos) {
    std::error_code ec;
    // A relative start is made absolute against the folder of this moment.
    fs::path abs = (fs::current_path(ec) / argv0).lexically_normal();
    // A link to the program (an installed command) is kept as it is, so the entry follows
    // the link when the program is updated behind it.
    if (exe && fs::equivalent(abs, *exe, ec)) return abs;
  }
  return exe ? fs::path(*exe) : fs::path();
}

ProgramLocation program_location(const fs::path& executable, const fs::path& started_as) {
  ProgramLocation where;
  std::error_code ec;
  const fs::path exe = executable.lexically_normal();
  const fs::path bin = exe.parent_path();
  if (exe.is_absolute() && bin.filename() == "bin" &&
      fs::is_directory(bin.parent_path() / "share" / "vorlix" / "resources", ec) && fs::is_regular_file(exe, ec)) {
    where.path = exe;
    where.installed = true;
    return where;
  }
  where.path = started_as;
  return where;
}

ProgramLocation autostart_program() {
  const auto exe = read_link("/proc/self/exe");
  return program_location(exe ? fs::path(*exe) : fs::path(), own_program_path());
}

}  // namespace vorlix::platform
