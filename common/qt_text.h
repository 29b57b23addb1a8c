// Text rules that need Unicode case tables (Qt Core's), shared by the engine and the user
// interface.
#pragma once

#include <QString>

namespace vorlix::common {

// Title case: a cased letter that follows a cased letter is lower-cased, every other
// character is title-cased ("YOU'RE SET" -> "You'Re Set", "MP3 FILES" -> "Mp3 Files").
QString py_title(const QString& s);

// All capitals: at least one cased character, and no cased character that is not upper case.
bool py_isupper(const QString& s);

}  // namespace vorlix::common
