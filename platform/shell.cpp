#include "platform/shell.h"

#include <utility>

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/process_start.h"

namespace vorlix::platform {

// The desktop's opener, started through Qt, inherits the process's environment as it stands,
// and a stream of ours that is opening holds its id in PULSE_PROP for that moment: so Qt opens
// the address while no open can change the variable. When one is under way right now, the
// opener that Qt would start outside a sandbox (xdg-open) is started here with the user's
// environment instead of waiting for the open; a sandbox opens through its portal, which
// starts nothing from this process.
bool open_url(const QUrl& url) {
  std::unique_lock<std::mutex> lk(pulse_prop_lock(), std::try_to_lock);
  if (lk.owns_lock()) return QDesktopServices::openUrl(url);
  const bool sandboxed = QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
  const QString opener = sandboxed ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty()) return start_detached(opener.toStdString(), {url.toString(QUrl::FullyEncoded).toStdString()});
  lk.lock();
  return QDesktopServices::openUrl(url);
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
