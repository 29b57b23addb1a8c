#include "app/startup.h"

#include <cstdio>
#include <string>

#include "platform/autostart.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr const char* kEntryName = "Vorlix";
}

bool startup_set(bool enable, bool minimized) {
  if (!enable) return platform::remove_autostart_entry(kEntryName);
  const auto program = platform::autostart_program().path;
  if (program.empty()) return false;
  auto exec = platform::desktop_exec_quote(program.string());
  if (!exec) return false;
  if (minimized) *exec += " --minimized";
  return platform::write_autostart_entry(kEntryName, *exec, program);
}

std::pair<bool, bool> startup_get() {
  platform::AutostartEntry entry = platform::read_autostart_entry(kEntryName);
  if (!entry.exists) return {false, false};
  if (!entry.error.empty()) {
    common::print_line("[STARTUP] Error checking startup: " + entry.error);
    return {false, false};
  }
  // A desktop session skips an entry marked hidden or disabled: it does not start us.
  if (entry.disabled) return {false, false};
  return {true, entry.exec->find("--minimized") != std::string::npos};
}

QString startup_tool_tip() {
  const platform::ProgramLocation where = platform::autostart_program();
  const QString path = QString::fromStdString(where.path.string());
  if (where.installed) return QStringLiteral("Starts the installed Vorlix (%1) when you log in").arg(path);
  if (path.isEmpty()) return QStringLiteral("Starts Vorlix when you log in");
  return QStringLiteral("Starts Vorlix from its build folder (%1) when you log in; it is not an installed copy").arg(path);
}

}  // namespace vorlix::vorlix_gui_qt
