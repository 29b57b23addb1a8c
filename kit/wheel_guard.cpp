// The wheel guard: an event filter on the guarded control that knows whether the user gave
// it the focus, and hands unchosen wheel turns to the scroll area around the control.
#include "kit/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWheelEvent>
#include <QWidget>

namespace vorlix::popup_kit {

namespace {

// The nearest scroll area whose scrolled content holds `w`, within w's window.
QAbstractScrollArea* enclosing_area(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w)) return area;
    if (p->isWindow()) break;
  }
  return nullptr;
}

bool chosen_by_user(Qt::FocusReason reason) {
  return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason;
}

// The focus coming back to the control that had it: its own list closed, or its window is
// in front again. Code that moves the focus itself is no choice of the user's.
bool coming_back(Qt::FocusReason reason) {
  return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

}  // namespace

WheelGuard::WheelGuard(QWidget* control) : QObject(control), _control(control) {
  control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(this);
}

bool WheelGuard::chosen() const { return _by_user && _control->hasFocus(); }

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _control) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A click chooses the control also where the focus it gives arrives only with its
      // window becoming active.
      _by_user = true;
      return false;
    case QEvent::FocusIn: {
      // How the focus came decides; focus that comes back keeps how it came before.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (!coming_back(reason)) _by_user = chosen_by_user(reason);
      return false;
    }
    case QEvent::Wheel: {
      if (chosen()) return false;
      QAbstractScrollArea* area = enclosing_area(_control);
      if (!area) return false;
      auto* wheel = static_cast<QWheelEvent*>(event);
      QWidget* viewport = area->viewport();
      QWheelEvent turn(_control->mapTo(viewport, wheel->position()), wheel->globalPosition(), wheel->pixelDelta(),
                       wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                       wheel->source(), wheel->pointingDevice());
      turn.setTimestamp(wheel->timestamp());
      QCoreApplication::sendEvent(viewport, &turn);
      // Where the area cannot scroll further, the turn goes on to the areas around it as any
      // wheel turn that nobody took; the control never sees it.
      event->setAccepted(turn.isAccepted());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorlix::popup_kit
