#include "common/qt_text.h"

#include <QChar>
#include <QList>

namespace vorlix::common {

namespace {

bool is_cased(char32_t c) {
  auto cat = QChar::category(c);
  return cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase;
}

QString from_cp(char32_t c) { return QString::fromUcs4(&c, 1); }

}  // namespace

QString py_title(const QString& s) {
  QString out;
  bool prev_cased = false;
  for (uint u : s.toUcs4()) {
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

}  // namespace vorlix::common
