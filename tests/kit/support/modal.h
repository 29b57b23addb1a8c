// Answering modal dialogs from tests: the next dialog of a type that runs modally is handed
// to a function from the event loop, and mouse gestures are sent as the window system sends
// them.
#pragma once

#include <functional>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "app/support/test_scope.h"

namespace vorlix::testing {

// Runs `act` on the next visible modal dialog of type D (polled every 5 ms) that comes up
// before the test ends.
template <class D>
void answer_next_modal(std::function<void(D*)> act) {
  auto* poll = new QTimer(test_scope());
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(dlg);
  });
  poll->start();
}

inline void send_mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPointF pos = {5, 5}) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A press and its release.
inline void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPointF pos = {5, 5}) {
  send_mouse(w, QEvent::MouseButtonPress, button, pos);
  send_mouse(w, QEvent::MouseButtonRelease, button, pos);
}

// What a double click delivers: press, release, the double click in place of the second
// press, release.
inline void double_click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPointF pos = {5, 5}) {
  click(w, button, pos);
  send_mouse(w, QEvent::MouseButtonDblClick, button, pos);
  send_mouse(w, QEvent::MouseButtonRelease, button, pos);
}

}  // namespace vorlix::testing
