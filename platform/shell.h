// Handing an address to the desktop's associated program: the web browser for a web
// address, the mail program for a "mailto:" link.
#pragma once

#include <functional>

#include <QString>
#include <QUrl>

namespace vorlix::platform {

// Asks the desktop to open `url` with its associated program. True when the desktop accepted
// the request; it does not wait for the program. Callers check the scheme first. GUI thread
// only: it needs the application object.
bool open_url(const QUrl& url);

namespace shell {

// Whether `url` is an address that links in documents may open: it starts with "https://"
// (with a host) or "mailto:" (with an address), in any letter case. Nothing else is handed
// on, so a link in a document can never start a program or open a local file.
bool is_openable_url(const QString& url);

// Hands an openable `url` to the desktop; false, without doing anything, for any other text
// or when the desktop refuses it.
bool open_url(const QString& url);

// Replaces what open_url does with an openable address (tests); empty restores the desktop.
void set_opener_for_testing(std::function<bool(const QString&)> opener);

}  // namespace shell

}  // namespace vorlix::platform
