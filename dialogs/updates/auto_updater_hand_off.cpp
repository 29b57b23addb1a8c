// The hand-over of a verified package to the desktop's package installer: the desktop's
// default program for the package's type, started from its desktop entry.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "dialogs/updates/auto_updater.h"
#include "dialogs/web_addresses.h"
#include "platform/process_start.h"
#include "platform/xdg_dirs.h"

namespace vorlix::auto_updater {

namespace fs = std::filesystem;

namespace {

using detail::log_line;

[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }

std::mutex& opener_mutex() {
  static std::mutex mu;
  return mu;
}
std::function<PackageHandOff(const QString&)>& opener_override() {
  static std::function<PackageHandOff(const QString&)> f;
  return f;
}

// A path as one shell word, for the steps the user may type.
QString shell_word(const QString& path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
  if (plain.match(path).hasMatch()) return path;
  QString quoted = path;
  quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// What the user can do with the package when no program here takes it.
QString manual_steps(const fs::path& package) {
  const QString path = shell_word(QString::fromStdString(package.string()));
  const std::string ext = package.extension().string();
  if (ext == ".deb")
    return QStringLiteral("Install the update in a terminal with: sudo apt install %1 - then start Vorlix again.").arg(path);
  if (ext == ".rpm")
    return QStringLiteral("Install the update with your package manager, for example: sudo dnf install %1 - then start Vorlix again.")
        .arg(path);
  const QString site = web_addresses::website_domain();
  if (site.isEmpty()) return QStringLiteral("The update is saved as %1; install it yourself, then start Vorlix again.").arg(path);
  return QStringLiteral("The update is saved as %1; install it yourself, or get it from %2, then start Vorlix again.")
      .arg(path, site);
}

bool is_system_package(const fs::path& package) {
  const std::string ext = package.extension().string();
  return ext == ".deb" || ext == ".rpm";
}

// "No program on this system installs .deb packages." and the like.
QString nobody_takes(const fs::path& package) {
  const std::string ext = package.extension().string();
  if (ext == ".deb") return QStringLiteral("No program on this system installs .deb packages. ");
  if (ext == ".rpm") return QStringLiteral("No program on this system installs .rpm packages. ");
  if (ext == ".AppImage") return QStringLiteral("No program on this system opens AppImage files. ");
  return QStringLiteral("No program on this system opens this kind of file. ");
}


// One line of a tool's output, or empty: the tool must end within `ms`.
QString run_for_line(const QString& program, const QStringList& args, int ms) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(ms)) return {};
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

struct DesktopEntry {
  fs::path file;
  QString name;
  QString exec;
  QString icon;
  QStringList categories;
  bool terminal = false;
  bool usable = true;  // an application entry that is not hidden
};

// The string escapes of a desktop entry value undone (\s \n \t \r \\).
QString unescape(const QString& v) {
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
      const QChar n = v[i + 1];
      const QChar r = n == QLatin1Char('s')   ? QLatin1Char(' ')
                      : n == QLatin1Char('n') ? QLatin1Char('\n')
                      : n == QLatin1Char('t') ? QLatin1Char('\t')
                      : n == QLatin1Char('r') ? QLatin1Char('\r')
                      : n == QLatin1Char('\\') ? QLatin1Char('\\')
                                               : QChar();
      if (!r.isNull()) {
        out += r;
        ++i;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

std::optional<DesktopEntry> read_entry(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  DesktopEntry e;
  e.file = file;
  std::string raw;
  bool main_group = false;
  QString type;
  while (std::getline(in, raw)) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      main_group = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!main_group) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = unescape(line.mid(eq + 1).trimmed());
    if (key == QLatin1String("Name")) e.name = value;
    else if (key == QLatin1String("Exec")) e.exec = value;
    else if (key == QLatin1String("Icon")) e.icon = value;
    else if (key == QLatin1String("Categories")) e.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    else if (key == QLatin1String("Type")) type = value;
    else if (key == QLatin1String("Terminal")) e.terminal = value == QLatin1String("true");
    else if (key == QLatin1String("Hidden") && value == QLatin1String("true")) e.usable = false;
  }
  if (type != QLatin1String("Application") || e.exec.isEmpty()) e.usable = false;
  return e;
}

// A package of the system goes only to a package installer (its entry is filed under System
// or PackageManager), never to, say, an archive viewer that would only show its contents.
bool can_install(const DesktopEntry& e, const fs::path& package) {
  if (!is_system_package(package)) return true;
  return e.categories.contains(QStringLiteral("PackageManager")) || e.categories.contains(QStringLiteral("System"));
}

// The folders that hold desktop entries, the user's first.
std::vector<fs::path> application_dirs() {
  std::vector<fs::path> dirs;
  if (const auto home = platform::xdg::data_home()) dirs.push_back(*home / "applications");
  std::string system = platform::xdg::env("XDG_DATA_DIRS");
  if (system.empty()) system = "/usr/local/share/:/usr/share/";
  std::stringstream parts(system);
  std::string dir;
  while (std::getline(parts, dir, ':'))
    if (!dir.empty() && dir.front() == '/') dirs.push_back(fs::path(dir) / "applications");
  return dirs;
}

// The entry of desktop file id `id` ("gdebi.desktop"; an entry in a subfolder has the
// folder's name and a dash in front), the first in the order of the folders.
std::optional<DesktopEntry> find_entry(const QString& id) {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9._-]+\\.desktop$"));
  if (!valid.match(id).hasMatch()) return std::nullopt;
  const std::string wanted = id.toStdString();
  for (const fs::path& dir : application_dirs()) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    if (fs::is_regular_file(dir / wanted, ec)) return read_entry(dir / wanted);
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string rel = fs::relative(it->path(), dir, ec).string();
      std::replace(rel.begin(), rel.end(), '/', '-');
      if (rel == wanted) return read_entry(it->path());
    }
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

// The program and its arguments from an entry's Exec value, by the desktop entry rules: blanks
// part the arguments, double quotes hold one with its \" \` \$ \\ escapes; %f %F %u %U become
// the package's path, %i the icon option, %c the name, %k the entry's file, %% a percent
// sign; the old codes are dropped. The path is added at the end when no code asks for it.
// Nothing for a value that breaks the rules.
std::optional<QStringList> exec_arguments(const QString& exec, const QString& file, const QString& name,
                                          const QString& icon, const QString& entry_file) {
  QStringList args;
  QString cur;
  bool have = false;  // `cur` is an argument (it may be empty: "")
  bool file_used = false;
  auto finish = [&] {
    if (have) args << cur;
    cur.clear();
    have = false;
  };
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      finish();
      continue;
    }
    if (c == QLatin1Char('"')) {
      have = true;
      bool closed = false;
      for (++i; i < exec.size(); ++i) {
        const QChar q = exec[i];
        if (q == QLatin1Char('\\') && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
          cur += exec[++i];
        } else if (q == QLatin1Char('"')) {
          closed = true;
          break;
        } else {
          cur += q;
        }
      }
      if (!closed) return std::nullopt;
      continue;
    }
    if (c == QLatin1Char('%')) {
      if (i + 1 >= exec.size()) return std::nullopt;
      const QChar code = exec[++i];
      switch (code.toLatin1()) {
        case 'f': case 'F': case 'u': case 'U':
          cur += file;
          have = true;
          file_used = true;
          break;
        case 'i':
          if (!icon.isEmpty()) {
            finish();
            args << QStringLiteral("--icon") << icon;
          }
          break;
        case 'c': cur += name; have = true; break;
        case 'k': cur += entry_file; have = true; break;
        case '%': cur += QLatin1Char('%'); have = true; break;
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
        default: return std::nullopt;
      }
      continue;
    }
    cur += c;
    have = true;
  }
  finish();
  if (args.isEmpty() || args.front().isEmpty()) return std::nullopt;
  if (!file_used) args << file;
  return args;
}

}  // namespace detail

QString package_mime_type(const fs::path& package) {
  const std::string name = package.filename().string();
  if (name.ends_with(".deb")) return QStringLiteral("application/vnd.debian.binary-package");
  if (name.ends_with(".rpm")) return QStringLiteral("application/x-rpm");
  if (name.ends_with(".AppImage")) return QStringLiteral("application/vnd.appimage");
  if (name.ends_with(".tar.gz")) return QStringLiteral("application/x-compressed-tar");
  return QStringLiteral("application/octet-stream");
}

void set_installer_opener_for_testing(std::function<PackageHandOff(const QString&)> opener) {
  std::lock_guard lock(opener_mutex());
  opener_override() = std::move(opener);
}

namespace {

// Starts `args` in a session of its own, its input from /dev/null, and watches it for `watch_ms`.
PackageHandOff start_and_watch(const QStringList& args, const QString& name, const fs::path& package, int watch_ms) {
  PackageHandOff out;
  out.program = name;
  std::vector<std::string> storage;
  for (const QString& a : args) storage.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The user's environment, never a stream's id that an open under way left in PULSE_PROP.
  std::vector<std::string> env_storage = platform::user_environment();
  std::vector<char*> envp;
  for (std::string& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    log_line(QStringLiteral("[UPDATER] Failed to launch installer: %1: %2").arg(args.front(), QString::fromLocal8Bit(std::strerror(rc))));
    out.failure = QStringLiteral("%1 could not be started to open the update. ").arg(name) + manual_steps(package);
    return out;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(watch_ms);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        out.started = true;
        return out;
      }
      const QString how = WIFEXITED(status) ? QStringLiteral("ended with code %1").arg(WEXITSTATUS(status))
                                            : QStringLiteral("was stopped by signal %1").arg(WTERMSIG(status));
      log_line(QStringLiteral("[UPDATER] Failed to launch installer: %1 %2").arg(args.front(), how));
      out.failure = QStringLiteral("%1 could not open the update. ").arg(name) + manual_steps(package);
      return out;
    }
    if (got < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Still running: it has the package. Its end is collected whenever it comes.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  out.started = true;
  return out;
}

}  // namespace

PackageHandOff launch_installer(const fs::path& installer_path, int watch_ms) {
  PackageHandOff out;
  try {
    const fs::path dir = updates_dir();
    const fs::path path = installer_path.lexically_normal();
    const std::string file = path.filename().string();
    if (path.parent_path() != dir || !file.starts_with("Vorlix_Update_") || file.ends_with(".part"))
      fail(QStringLiteral("%1 is not a downloaded update").arg(QString::fromStdString(installer_path)));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      fail(QStringLiteral("%1 is not a file").arg(QString::fromStdString(installer_path)));
    const QString local = QString::fromStdString(path);
    {
      std::function<PackageHandOff(const QString&)> opener;
      {
        std::lock_guard lock(opener_mutex());
        opener = opener_override();
      }
      if (opener) return opener(local);
    }
    const QString mime = package_mime_type(path);
    const QString id = run_for_line(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime}, 5000);
    const auto entry = id.isEmpty() ? std::nullopt : find_entry(id);
    if (!entry || !entry->usable || entry->terminal || !can_install(*entry, path)) {
      log_line(entry && entry->usable ? QStringLiteral("[UPDATER] Failed to launch installer: %1 is no package installer").arg(id)
                                      : QStringLiteral("[UPDATER] Failed to launch installer: no program opens ") + mime);
      out.failure = nobody_takes(path) + manual_steps(path);
      return out;
    }
    const QString name = entry->name.isEmpty() ? id : entry->name;
    const auto args = detail::exec_arguments(entry->exec, local, name, entry->icon, QString::fromStdString(entry->file.string()));
    if (!args) {
      log_line(QStringLiteral("[UPDATER] Failed to launch installer: unusable Exec line in ") + QString::fromStdString(entry->file));
      out.program = name;
      out.failure = QStringLiteral("%1 could not be started to open the update. ").arg(name) + manual_steps(path);
      return out;
    }
    return start_and_watch(*args, name, path, watch_ms);
  } catch (...) {
    QString why = QStringLiteral("unknown error");
    try {
      throw;
    } catch (const std::exception& e) {
      why = QString::fromUtf8(e.what());
    } catch (...) {
    }
    log_line(QStringLiteral("[UPDATER] Failed to launch installer: ") + why);
    out.started = false;
    return out;
  }
}

}  // namespace vorlix::auto_updater
