// The console view's lines without their "[HH:MM:SS] " stamps, after pending events ran.
#pragma once

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>

namespace vorlix::testing {

inline QStringList console_lines(QPlainTextEdit* console) {
  QCoreApplication::processEvents();
  QStringList out;
  for (QTextBlock b = console->document()->begin(); b.isValid(); b = b.next())
    if (!b.text().isEmpty()) out << b.text().mid(11);
  return out;
}

}  // namespace vorlix::testing
