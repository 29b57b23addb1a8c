#include "kit/seen_watch.h"

#include <memory>

#include <QEvent>
#include <QTimer>

namespace vorlix::vorlix_gui_qt {

SeenWatch::SeenWatch(QWidget* widget, std::function<void(bool)> changed)
    : QObject(widget), widget_(widget), changed_(std::move(changed)) {
  widget_->installEventFilter(this);
  _follow_window();
  seen_ = can_be_seen(widget_);
}

bool SeenWatch::can_be_seen(const QWidget* widget) {
  if (!widget) return false;
  const QWidget* top = widget->window();
  const QWindow* handle = top->windowHandle();
  // A window never shown has no place on the screen yet: its widgets count as seen, so that
  // what they start runs as started until the window first shows or hides.
  if (!handle) return true;
  if (!widget->isVisible() || top->isMinimized()) return false;
  return handle->isExposed();
}

void SeenWatch::_follow_window() {
  QWidget* top = widget_->window();
  if (top != top_) {
    if (top_ && top_ != widget_) top_->removeEventFilter(this);
    top_ = top;
    if (top_ != widget_) top_->installEventFilter(this);
  }
  QWindow* handle = top_->windowHandle();
  if (handle != handle_) {
    if (handle_) handle_->removeEventFilter(this);
    handle_ = handle;
    if (handle_) handle_->installEventFilter(this);
  }
}

bool SeenWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
    case QEvent::PlatformSurface:
      _follow_window();
      _reconsider();
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
      _reconsider();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void SeenWatch::_reconsider() {
  // The window's handle appears with the first show.
  if (!handle_ && top_ && top_->windowHandle()) _follow_window();
  bool now = can_be_seen(widget_);
  if (handle_ && handle_->isExposed()) exposed_once_ = true;
  // Until its window first reaches the screen (unless it starts minimised) the widget counts
  // as seen, as before its window exists: the window is coming up, not going away, so what
  // runs keeps running and nothing is refreshed as if it came back.
  if (!now && !exposed_once_ && !(top_ && top_->isMinimized())) now = true;
  if (now == seen_) return;
  seen_ = now;
  if (changed_) changed_(now);
}

void pause_while_unseen(QWidget* widget, QTimer* timer) {
  auto paused = std::make_shared<bool>(false);
  new SeenWatch(widget, [timer = QPointer<QTimer>(timer), paused](bool seen) {
    if (!timer) return;  // a member timer goes before its widget's children
    if (!seen) {
      if (timer->isActive()) {
        *paused = true;
        timer->stop();
      }
    } else if (*paused) {
      *paused = false;
      timer->start();
    }
  });
}

}  // namespace vorlix::vorlix_gui_qt
