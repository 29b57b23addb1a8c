// Console and activity logging: the two entry points, the console view's line writer, the
// activity feed's receiver and the daily log file with its once-a-run sweep of old files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <QCoreApplication>
#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QThread>

#include "app/activity_signals.h"
#include "common/clock.h"
#include "common/private_files.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "common/print_line.h"
#include "common/qt_text.h"

namespace vorlix::vorlix_gui_qt {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStampColour = "#555555";
constexpr const char* kMessageColour = "#b4bdb4";
constexpr double kLogRetentionSeconds = 604800.0;  // 7 days

// The local calendar time of a wall-clock reading.
std::tm local_time(double wall) {
  const std::time_t t = static_cast<std::time_t>(std::floor(wall));
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

QString clock_text(const std::tm& t, bool with_seconds) {
  char buf[48];
  if (with_seconds)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour, t.tm_min);
  return QString::fromLatin1(buf);
}

std::string log_file_name(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "console_%04d-%02d-%02d.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

// Appends the bytes with one write on a file opened for appending, so lines written by
// several threads (or processes) at once never interleave. False on any failure.
bool append_line(const fs::path& file, const std::string& bytes) {
  const int fd = common::open_private_file(file, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const bool closed = ::close(fd) == 0;
  return closed && n == static_cast<ssize_t>(bytes.size());
}

// Deletes the log files last modified before `cutoff` (wall-clock seconds). Only regular
// files named "console_*.log" are looked at; one that cannot be inspected or deleted is
// left and the sweep goes on.
void remove_old_logs(const fs::path& folder, double cutoff) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("console_") || !name.ends_with(".log")) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    if (mtime < cutoff) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

}  // namespace

double MainWindow::_wall_now() const { return wall_clock ? wall_clock() : common::wall_time(); }

// Every sink below shows a message through one rule (common::visible_text): a name from
// outside inside a message never breaks its line or carries a terminal command. A message of
// several lines is logged a line a call.
void MainWindow::log(const QString& message) {
  const QString shown = common::visible_text(message);
  const QString stamp = clock_text(local_time(_wall_now()), false);
  emit activity_signals->log_message(QLatin1Char('[') + stamp + QStringLiteral("] ") + shown);
  _write_console_line(shown);
}

void MainWindow::console_log(const QString& message, const std::optional<QString>& color) {
  const double now = _wall_now();
  const std::tm local = local_time(now);
  const QString shown = common::visible_text(message);
  const std::string formatted = (QLatin1Char('[') + clock_text(local, true) + QStringLiteral("] ") + shown).toStdString();
  _write_console_line(shown, color);
  common::print_line(formatted);

  // The file comes last and fails silently: the line has reached the view and the output.
  try {
    const std::optional<fs::path> data = platform::app_data_dir();
    if (!data) return;
    const fs::path folder = *data / "logs";
    std::error_code ec;
    common::create_private_folders(folder, ec);
    if (ec) return;
    if (!append_line(folder / log_file_name(local), formatted + "\r\n")) return;
    if (!_log_cleanup_done.exchange(true)) remove_old_logs(folder, now - kLogRetentionSeconds);
  } catch (const std::exception&) {
  }
}

void MainWindow::_write_console_line(const QString& message, const std::optional<QString>& color) {
  // `console` is put in place while the window is built, before any other thread logs.
  if (!console) return;
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() != app->thread()) {
    emit activity_signals->console_line(message, color);
    return;
  }

  const QString shown = common::visible_text(message);  // a line from another thread comes here first
  const QString stamp = clock_text(local_time(_wall_now()), true);
  std::optional<QString> colour = color ? color : _console_tag_color(shown);
  QColor fg(colour && !colour->isEmpty() ? *colour : QString::fromLatin1(kMessageColour));
  if (!fg.isValid()) fg = QColor(QString::fromLatin1(kMessageColour));

  QScrollBar* bar = console->verticalScrollBar();
  const int kept = bar->value();
  QTextCursor cursor = console->textCursor();
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat stamp_format;
  stamp_format.setForeground(QColor(QString::fromLatin1(kStampColour)));
  cursor.insertText(QLatin1Char('[') + stamp + QStringLiteral("] "), stamp_format);
  QTextCharFormat message_format;
  message_format.setForeground(fg);
  cursor.insertText(shown + QLatin1Char('\n'), message_format);

  if (_console_autoscroll) {
    console->setTextCursor(cursor);
    bar->setValue(bar->maximum());
  } else {
    bar->setValue(kept);
  }

  ++_console_line_count;
  if (console_line_count_lbl) console_line_count_lbl->setText(QStringLiteral("Lines: ") + QString::number(_console_line_count));
}

void MainWindow::_append_activity_log(const QString& line) {
  if (activity_log) activity_log->add_message(line);
}

std::optional<QString> MainWindow::_console_tag_color(const QString& message) {
  if (!message.startsWith(QLatin1Char('['))) return std::nullopt;
  const qsizetype close = message.indexOf(QLatin1Char(']'), 1);
  if (close <= 1) return std::nullopt;
  const QString tag = message.mid(1, close - 1);
  for (const QChar c : tag)
    if (c.category() != QChar::Letter_Uppercase) return std::nullopt;
  for (const auto& [name, colour] : _CONSOLE_TAG_COLORS)
    if (tag == QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
      return QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size()));
  return std::nullopt;
}

}  // namespace vorlix::vorlix_gui_qt
