/*
 * Applies case rules and visible escapes to text one code point at a time, so that characters
 * beyond 16 bits are judged whole. The QString form of visible_text holds the escaping rule; the
 * UTF-8 form and plain_tool_tip both go through it.
 */
#include "common/qt_text.h"

#include <QChar>
#include <QList>
#include <QTextDocument>

namespace vorlix::common {

namespace {

bool is_cased(char32_t c) {
  auto cat = QChar::category(c);
  return cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase;
}

QString from_cp(char32_t c) { return QString::fromUcs4(&c, 1); }

bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString py_title(const QString& s) {
  QString out;
  bool prev_cased = false;
  for (uint u : s.toUcs4()) {
    // In "YOU'RE" the apostrophe is not cased, so the R after it starts a new word.
    auto c = static_cast<char32_t>(u);
    out += from_cp(prev_cased ? QChar::toLower(c) : QChar::toTitleCase(c));
    prev_cased = is_cased(c);
  }
  return out;
}

bool py_isupper(const QString& s) {
  bool cased = false;
  for (uint u : s.toUcs4()) {
    auto c = static_cast<char32_t>(u);
    auto cat = QChar::category(c);
    if (cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase) return false;
    if (cat == QChar::Letter_Uppercase) cased = true;
  }
  return cased;
}

QString visible_text(const QString& text) {
  // Most lines need nothing: they are given back as they are, without a copy.
  bool clean = true;
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    // A quick test on UTF-16 units. Its last range is wider than needs_escape and takes in
    // characters such as U+2026; these cost the slow pass but come out unchanged. It must cover
    // whatever needs_escape covers, or that character would slip through.
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x061c || (u >= 0x200e && u <= 0x2069)) {
      clean = false;
      break;
    }
  }
  if (clean) return text;
  QString out;
  out.reserve(text.size());
  for (uint u : text.toUcs4()) {
    const auto c = static_cast<char32_t>(u);
    if (!needs_escape(c)) {
      out += from_cp(c);
    } else if (c == U'\n') {
      out += QLatin1String("\\n");
    } else if (c == U'\r') {
      out += QLatin1String("\\r");
    } else if (c == U'\t') {
      out += QLatin1String("\\t");
    } else {
      const QString hex = QString::number(static_cast<uint>(c), 16).toUpper();
      out += QLatin1String("\\u") + hex.rightJustified(4, QLatin1Char('0'));
    }
  }
  return out;
}

std::string visible_text(std::string_view utf8) {
  bool ascii = true;  // printable ASCII needs nothing
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(utf8);
  // Bytes that are not valid UTF-8 come out as the replacement character U+FFFD.
  return visible_text(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))).toStdString();
}

QString plain_tool_tip(const QString& text) {
  const QString shown = visible_text(text);
  // The test looks at the escaped text, as that is what Qt will be given.
  if (!Qt::mightBeRichText(shown)) return shown;
  return QStringLiteral("<qt>") + shown.toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace vorlix::common
