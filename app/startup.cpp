#include "app/startup.h"

#include <cstdio>
#include <string>

#include "platform/autostart.h"

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr const char* kEntryName = "Vorlix";
}

bool startup_set(bool enable, bool minimized) {
  if (!enable) return platform::remove_autostart_entry(kEntryName);
  auto program = platform::own_program_path();
  if (program.empty()) return false;
  auto exec = platform::desktop_exec_quote(program.string());
  if (!exec) return false;
  if (minimized) *exec += " --minimized";
  return platform::write_autostart_entry(kEntryName, *exec);
}

std::pair<bool, bool> startup_get() {
  platform::AutostartEntry entry = platform::read_autostart_entry(kEntryName);
  if (!entry.exists) return {false, false};
  if (!entry.error.empty()) {
    std::printf("[STARTUP] Error checking startup: %s\n", entry.error.c_str());
    std::fflush(stdout);
    return {false, false};
  }
  // A desktop session skips an entry marked hidden or disabled: it does not start us.
  if (entry.disabled) return {false, false};
  return {true, entry.exec->find("--minimized") != std::string::npos};
}

}  // namespace vorlix::vorlix_gui_qt
