// The line writers.
#include "common/print_line.h"

#include <string>

#include <QByteArray>
#include <QString>

#include "common/qt_text.h"

namespace vorlix::common {

namespace {

// Takes the finished text, so that its newline goes out in the same fwrite, and flushes so that
// nothing waits in the stream's buffer.
void write_all(std::FILE* to, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), to);
  std::fflush(to);
}

}  // namespace

void write_line(std::FILE* to, std::string_view line) {
  std::string out = visible_text(line);
  out += '\n';
  write_all(to, out);
}

void write_line(std::FILE* to, const QString& line) {
  QByteArray utf8 = visible_text(line).toUtf8();
  utf8.append('\n');
  std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), to);
  std::fflush(to);
}

// Splits before visible_text is called, so that it never gets the line breaks, which are put back
// as they were.
void write_lines(std::FILE* to, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out += visible_text(text.substr(0, end));
    // The last piece had no newline and gets none: "a\nb" ends after b, while "a\n" leaves the
    // text empty and ends the loop.
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  write_all(to, out);
}

void print_line(const QString& line) { write_line(stdout, line); }
void print_error_line(const QString& line) { write_line(stderr, line); }

}  // namespace vorlix::common
