#include "platform/shell.h"

#include <QDesktopServices>

namespace vorlix::platform {

bool open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace vorlix::platform
