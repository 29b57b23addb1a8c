// The line writer.
#include "common/print_line.h"

#include <cstdio>
#include <string>

#include <QByteArray>
#include <QString>

namespace vorlix::common {

void print_line(std::string_view line) {
  std::string out(line);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void print_line(const QString& line) {
  QByteArray utf8 = line.toUtf8();
  utf8.append('\n');
  std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
  std::fflush(stdout);
}

}  // namespace vorlix::common
