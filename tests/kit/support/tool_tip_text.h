// What Qt's tooltip draws for a widget's tooltip: text that looks like markup is taken as
// markup (its plain text is what shows), any other text shows as it is.
#pragma once

#include <QString>
#include <QTextDocument>

namespace vorlix::testing {

inline QString tool_tip_text(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

}  // namespace vorlix::testing
