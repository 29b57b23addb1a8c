// Handing a web address, a mail link or a file to the desktop's associated program.
#pragma once

#include <QUrl>

namespace vorlix::platform {

// Asks the desktop to open `url` with its associated program (the default browser for a web
// address). True when the desktop accepted the request; it does not wait for the program.
// GUI thread only: it needs the application object.
bool open_url(const QUrl& url);

}  // namespace vorlix::platform
