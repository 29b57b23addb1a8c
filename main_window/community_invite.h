// The community invite of the Socials menu: the current address is read from a one-line
// text file on the static file host; a built-in invite serves when that fails. Both are build
// settings (web_addresses); without either the menu offers no entry.
#pragma once

#include <QString>

namespace vorlix::vorlix_gui_qt::community_invite {

// The invite file, and the invite that serves when the file cannot be used ("" when the
// build gives none).
QString LIVE_URL();
QString fallback();
// The whole wait for the file, and the largest file that is read.
inline constexpr int TIMEOUT_MS = 4000;
inline constexpr qint64 MAX_BYTES = 64 * 1024;

// The address the file at `url` holds: its text as strict UTF-8, trimmed, when that begins
// with "https://"; fallback() when it does not, or when the fetch fails (no answer within
// `timeout_ms`, an error status, a redirect to plain http, a body over MAX_BYTES, bytes
// that are not UTF-8). Waits in a local event loop: GUI thread, with an application object.
QString fetch_invite(const QString& url, int timeout_ms = TIMEOUT_MS);

}  // namespace vorlix::vorlix_gui_qt::community_invite
