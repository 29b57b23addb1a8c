// Console and activity logging.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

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

// The console view and the activity feed join with the tabs; until then lines have nowhere
// to go on screen.
void MainWindow::_write_console_line(const QString&, const std::optional<QString>&) {}

void MainWindow::_append_activity_log(const QString&) {}

}  // namespace vorlix::vorlix_gui_qt
