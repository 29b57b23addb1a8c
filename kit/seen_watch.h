// Whether a widget can be seen: it is visible, and its window is shown, not minimised and
// exposed (mapped on the screen). Animations and timers that only feed a picture stop while
// their widget cannot be seen and go on from where they stood once it can again.
//
// The watch follows the widget's show and hide events (a tab switched away, a window sent to
// the tray or minimised hides its children) and its window's state and exposure (a window
// unmapped or covered by the system, as a window manager's minimise does). A widget whose
// window has never been shown (it has no platform window yet) counts as seen, and so does one
// whose window has not yet been exposed once and is not minimised. `changed` is
// called with the new answer each time it changes, never for the first answer.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

class QTimer;

namespace vorlix::vorlix_gui_qt {

class SeenWatch : public QObject {
 public:
  SeenWatch(QWidget* widget, std::function<void(bool seen)> changed);

  // The answer as last worked out.
  bool seen() const { return seen_; }

  // Worked out now for any widget.
  static bool can_be_seen(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _follow_window();
  void _reconsider();

  QWidget* widget_;
  std::function<void(bool)> changed_;
  QPointer<QWidget> top_;
  QPointer<QWindow> handle_;
  bool seen_ = false;
  bool exposed_once_ = false;
};

// Stops `timer` while `widget` cannot be seen and, if it was running then, starts it again
// once the widget can be seen. Whatever the timer's ticks advance is left as it stood.
void pause_while_unseen(QWidget* widget, QTimer* timer);

}  // namespace vorlix::vorlix_gui_qt
