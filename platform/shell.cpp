#include "platform/shell.h"

#include <utility>

#include <QDesktopServices>

namespace vorlix::platform {

bool open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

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
