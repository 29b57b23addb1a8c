// Handing an address to the desktop: the web browser for "https://" addresses, the mail
// program for "mailto:" ones. Nothing else is handed on, so a link in a document can never
// start a program or open a local file.
#pragma once

#include <functional>

#include <QString>

namespace vorlix::platform::shell {

// Whether `url` is an address this layer hands on: it starts with "https://" (with a host)
// or "mailto:" (with an address), in any letter case.
bool is_openable_url(const QString& url);

// Hands an openable `url` to the desktop; false, without doing anything, for any other text
// or when the desktop refuses it.
bool open_url(const QString& url);

// Replaces what open_url does with an openable address (tests); empty restores the desktop.
void set_opener_for_testing(std::function<bool(const QString&)> opener);

}  // namespace vorlix::platform::shell
