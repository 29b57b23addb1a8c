// Text rules that need Unicode case tables (Qt Core's), shared by the engine and the user
// interface.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vorlix::common {

// Title case: a cased letter that follows a cased letter is lower-cased, every other
// character is title-cased ("YOU'RE SET" -> "You'Re Set", "MP3 FILES" -> "Mp3 Files").
QString py_title(const QString& s);

// All capitals: at least one cased character, and no cased character that is not upper case.
bool py_isupper(const QString& s);

// Text from outside the program (a file or backup member name, a device's name, a reader's
// words about a file) as a notice, a label or a console line may show it: line breaks, the
// other control characters and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069, U+2028, U+2029) are written as visible escapes ("\n",
// "\u202E"), so that such text can neither start a line or a paragraph of its own nor turn
// round what is drawn after it. Everything else stays as it is.
QString visible_text(const QString& text);
std::string visible_text(std::string_view utf8);

// Outside text as a tooltip: visible_text, shown as it stands. Qt draws a tooltip that looks
// like markup as markup, so such text is escaped inside a rich-text wrapper; any other text
// is the tooltip as it is.
QString plain_tool_tip(const QString& text);

}  // namespace vorlix::common
