// The notices a test left open (OPEN_POPUPS): read by title, then closed.
#pragma once

#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QStringList>

#include "app/main_script.h"
#include "dialogs/support/widget_waits.h"

namespace vorlix::testing {

// The label texts of each open notice titled `title`, joined by " ".
inline QStringList open_notices(const QString& title) {
  QCoreApplication::processEvents();
  QStringList out;
  for (QDialog* d : vorlix_gui_qt::detail::OPEN_POPUPS())
    if (d->windowTitle() == title) out << label_texts(d).join(' ');
  return out;
}

inline void close_open_notices() {
  auto& popups = vorlix_gui_qt::detail::OPEN_POPUPS();
  for (QDialog* d : std::vector<QDialog*>(popups)) d->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  popups.clear();
}

}  // namespace vorlix::testing
