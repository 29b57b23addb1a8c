// Small helpers of the dialog tests: waiting with events processed, and a widget's label texts.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vorlix::testing {

// Waits (events processed) until `cond` holds; false after `ms`.
template <class F>
bool wait_for(F cond, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}

// The texts of the labels inside `w`, in creation order.
inline QStringList label_texts(const QWidget* w) {
  QStringList out;
  for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  return out;
}

}  // namespace vorlix::testing
