/*
 * Qt keeps URL handlers per scheme for the whole process, which is why unregister can be static
 * and the destructor merely calls it; requests arrive through the slot named "open".
 */
#include "dialogs/support/url_opener.h"

#include <QDesktopServices>

namespace vorlix::testing {

UrlOpener::UrlOpener(QStringList* log) : log_(log) {
  QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

UrlOpener::~UrlOpener() { unregister(); }

void UrlOpener::unregister() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void UrlOpener::open(const QUrl& url) { log_->append(QStringLiteral("open ") + url.toString()); }

}  // namespace vorlix::testing
