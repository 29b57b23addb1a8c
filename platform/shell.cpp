#include "platform/shell.h"

#include <utility>

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/process_start.h"

namespace vorlix::platform {

// Outside a sandbox the desktop's opener is xdg-open, which Qt would start with the process's
// environment as it stands at that moment; started here it gets the user's (a stream of ours
// opening meanwhile leaves its id in PULSE_PROP for a moment). A sandbox opens through its
// portal, which starts nothing from this process.
bool open_url(const QUrl& url) {
  const bool sandboxed = QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
  const QString opener = sandboxed ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QDesktopServices::openUrl(url);
  return start_detached(opener.toStdString(), {url.toString(QUrl::FullyEncoded).toStdString()});
}

namespace shell {

namespace {
std::function<bool(const QString&)>& opener() {
  static std::function<bool(const QString&)> f;
  return f;
}
}  // namespace

bool is_openable_url(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid()) return false;
  const QString scheme = u.scheme().toLower();
  if (scheme == QLatin1String("https")) return !u.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !u.path().isEmpty();
  return false;
}

bool open_url(const QString& url) {
  if (!is_openable_url(url)) return false;
  if (opener()) return opener()(url);
  return platform::open_url(QUrl(url, QUrl::StrictMode));
}

void set_opener_for_testing(std::function<bool(const QString&)> opener_) { opener() = std::move(opener_); }

}  // namespace shell

}  // namespace vorlix::platform
