// The status drop-down of the chat-presence dialog: a flat dark button showing the current
// entry, which opens a frameless list window of its own right under itself. A click on a
// row picks it; a press anywhere outside the list, a switch to another program, or the
// list losing the focus or its activation closes the list without a change. It holds
// texts and an index only.
#pragma once

#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class QEvent;

namespace vorlix::discord_presence_dialog::detail {

class DropDown;

// Installed on the whole application while the list is open: closes it on a press outside
// it (any button, any window of the program) and when the program stops being the active
// one. Never consumes an event.
class AppFilter final : public QObject {
 public:
  explicit AppFilter(DropDown& owner);
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  DropDown& owner_;
};

// Installed on the list window: closes it when it loses the focus or its activation.
// Never consumes an event. It belongs to the list and goes with it; the list may outlive
// the drop-down by a turn of the event loop, so it holds the drop-down weakly.
class FocusOutFilter final : public QObject {
 public:
  FocusOutFilter(QObject* list, DropDown& owner);
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  QPointer<DropDown> owner_;
};

class DropDown : public QWidget {
  Q_OBJECT

 public:
  // The entries are copied and never change afterwards; the current index starts at 0.
  explicit DropDown(const QStringList& items, QWidget* parent = nullptr);
  // Takes an open list window along: it belongs to the top-level window and would stay.
  ~DropDown() override;

  int currentIndex() const { return _current; }
  // Stores `idx` whatever its value; the face shows the entry only for a valid index.
  // Emits nothing.
  void setCurrentIndex(int idx);
  int count() const { return static_cast<int>(_items.size()); }
  // The entry, or an empty text for an index outside the entries.
  QString itemText(int idx) const;

  // The face's click: completes a press that has just closed the list, closes an open
  // list, or opens a new one.
  void _show_popup();
  // Closes the list if one is open and takes the application filter off. Harmless when
  // nothing is open.
  void _close_popup();

  const QStringList _items;
  int _current = 0;
  QPushButton* const _btn;
  // The open list window; empty while closed, and also once the toolkit has destroyed it
  // (with its parent window, say), which counts as closed.
  QPointer<QListWidget> _list_widget;
  // A press on the face has just closed the list: the click it completes must not reopen it.
  bool _suppress_next_click = false;
  QPointer<FocusOutFilter> _focus_filter;  // of the latest opening
  QPointer<AppFilter> _app_filter;         // of the open list only

 signals:
  // The row the user picked, after the list has closed; also when it was already current.
  void currentIndexChanged(int index);

 private:
  friend class AppFilter;
  void on_select(QListWidget* list, QListWidgetItem* item);
  void on_press(const QPoint& global);
  // Takes the application filter off (when an application still exists) and drops it.
  void detach_app_filter();
};

}  // namespace vorlix::discord_presence_dialog::detail
