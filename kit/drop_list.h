// What the two drop-downs share: the face button, their own list window below it (the
// toolkit's combo-box pop-up is not used), and the filter on the whole application that
// closes that list on a press outside it or when the user switches to another program.
#pragma once

#include <functional>
#include <optional>

#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

class QEvent;

namespace vorlix::vorlix_gui_qt::detail {

// The control's face: a push button with `text` and the style sheet `qss`, alone in a
// vertical box layout with zero margins on the control, filling the control's height.
QPushButton* make_face_button(QWidget* control, const QString& text, const QString& qss);

class DropList;

// Installed on the whole application while a list is open. It never consumes an event
// and looks at two kinds only: mouse presses (any button, any window of the application)
// and the application leaving the active state.
class AppFilter final : public QObject {
 public:
  AppFilter(QObject* parent, DropList& owner) : QObject(parent), owner_(owner) {}
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  DropList& owner_;
};

// The opening and closing of a drop-down's list. A new list window and a new filter are
// made at every opening and discarded at every closing; the control holds one DropList
// and forwards its clicks and closings to it.
class DropList {
 public:
  struct Look {
    const char* item_padding;  // padding of the row rule
    int max_rows;              // > 0: rows shown at once, the toolkit's vertical scroll bar
                               // beyond; 0: every row, no scroll bars
  };
  // What the control adds; each may be empty.
  struct Hooks {
    std::function<void()> before_open;    // runs first at an opening; may change the entries
    std::function<void()> about_to_show;  // the list is built and placed, not yet shown
    std::function<void()> closed;         // close() closed a list (also one whose window is gone)
    std::function<void(int row, const QString& text)> picked;  // a row was clicked
  };

  // `items` and `current` are the control's entries and current index, read at each
  // opening; the list and the filter belong to `control`'s top-level window and to
  // `control`.
  DropList(QWidget* control, QPushButton* button, Look look, const QStringList& items,
           const int& current, Hooks hooks);
  // Takes an open list window along (it belongs to the top-level window and would stay);
  // the control is not told.
  ~DropList();
  DropList(const DropList&) = delete;
  DropList& operator=(const DropList&) = delete;

  // A click on the face: completes a press that closed the list, or closes an open list,
  // or opens a new one.
  void click();
  // Forgets the list, hides and discards its window when it still exists, removes the
  // filter; then `closed` when there was a list. Nothing when none is open.
  void close();

 private:
  friend class AppFilter;
  void open();
  void on_press(const QPoint& at);
  void forget();
  bool discard();

  QWidget* control_;
  QPushButton* button_;
  Look look_;
  const QStringList& items_;
  const int& current_;
  Hooks hooks_;

  // The open list window: nullopt while closed. A window destroyed without the control
  // closing it (the window system closed it, or its parent window went) leaves an empty
  // pointer: the control still counts as open until it notices.
  std::optional<QPointer<QListWidget>> _list_widget;
  AppFilter* _app_filter = nullptr;
  // A press on the face just closed the list: the click it completes must not reopen it.
  bool _suppress_next_click = false;
};

}  // namespace vorlix::vorlix_gui_qt::detail
