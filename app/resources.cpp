#include "app/resources.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "common/pyformat.h"
#include "platform/program_resources.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;

namespace {

std::mutex g_override_mutex;
std::optional<fs::path> g_override;

fs::path current_resources_folder() {
  {
    std::lock_guard<std::mutex> lk(g_override_mutex);
    if (g_override) return *g_override;
  }
  return platform::program_resources_folder();
}

}  // namespace

QString resource_path(const QString& rel) {
  // Without a folder of its own the program has no such file: a relative path would name
  // one in the working folder.
  const fs::path folder = current_resources_folder();
  const fs::path file = rel.toStdString();
  if (folder.empty() && !file.is_absolute()) return QString();
  return QString::fromStdString((folder / file).string());
}

void set_resources_folder_for_tests(const QString& folder) {
  std::lock_guard<std::mutex> lk(g_override_mutex);
  if (folder.isEmpty())
    g_override.reset();
  else
    g_override = fs::path(folder.toStdString());
}

QString format_uptime(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  auto whole = [](double v) { return common::trunc_to_int(v).value_or(0); };
  long long years = whole(common::floordiv(seconds, 31536000.0));
  long long days = whole(common::floordiv(common::floormod(seconds, 31536000.0), 86400.0));
  long long hours = whole(common::floordiv(common::floormod(seconds, 86400.0), 3600.0));
  long long minutes = whole(common::floordiv(common::floormod(seconds, 3600.0), 60.0));
  if (years > 0) return QStringLiteral("%1y %2d %3h").arg(years).arg(days).arg(hours);
  if (days > 0) return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);
  if (hours > 0) return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
  return QStringLiteral("%1m").arg(minutes);
}

}  // namespace vorlix::vorlix_gui_qt
