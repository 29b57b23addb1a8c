// Answering modal dialogs from inside their own loop.
#pragma once

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "app/support/test_scope.h"

namespace vorlix::testing {

// Runs `act` on the next modal dialog (other than `skip`) once it is up; gives up after 5 s
// or when the test ends.
inline void when_modal(std::function<void(QDialog*)> act, QDialog* skip = nullptr) {
  auto* t = new QTimer(test_scope());
  int left = 500;
  QObject::connect(t, &QTimer::timeout, [t, act, skip, left]() mutable {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if ((d && d != skip && d->isVisible()) || --left <= 0) {
      t->stop();
      t->deleteLater();
      if (d && d != skip) act(d);
    }
  });
  t->start(10);
}

}  // namespace vorlix::testing
