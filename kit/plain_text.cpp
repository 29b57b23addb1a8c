/*
 * Passes text through visible_text, then sets it on a label with parsing off or HTML-escapes it
 * for markup.
 */
#include "kit/plain_text.h"

#include <QLabel>

#include "common/qt_text.h"

namespace vorlix::kit {

QLabel* set_plain_text(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(common::visible_text(text));
  return label;
}

QString markup_escaped(const QString& outside) { return common::visible_text(outside).toHtmlEscaped(); }

}  // namespace vorlix::kit
