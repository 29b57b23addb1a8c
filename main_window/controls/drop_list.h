// What the two drop-downs share: their own list window below the control's button (the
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

// The list window of a drop-down: nullopt while the list is closed. A window destroyed
// without the control closing it (the window system closed it, or its parent window went)
// leaves an empty pointer: the control still counts as open until it notices.
using OpenList = std::optional<QPointer<QListWidget>>;

// The control's face: a push button with `text` and the style sheet `qss`, alone in a
// vertical box layout with zero margins on the control, filling the control's height.
QPushButton* make_face_button(QWidget* control, const QString& text, const QString& qss);

// A new list window for `items` with row `current` selected (no row when it is outside
// the entries), parented to the control's top-level window, as wide as `button` and
// placed on the button's last pixel row, not yet shown. `item_padding` goes into the row
// rule; `max_rows` > 0 caps the rows shown at once and leaves the vertical scroll bar to
// the toolkit, 0 shows every row without scroll bars.
QListWidget* build_drop_list(QPushButton* button, const QStringList& items, int current,
                             const char* item_padding, int max_rows);

// Raises the list, shows it and gives it the keyboard focus.
void show_drop_list(QListWidget* list);

// The closing steps: forgets the list and hides and discards its window (when it still
// exists), then removes and discards the filter. True when there was a list.
bool discard_drop_list(OpenList& list, QObject*& filter);

// The filter a drop-down installs on the whole application while its list is open. It
// never consumes an event and looks at two kinds only. A mouse press (any button, any
// window of the application) outside the list closes it; a press on the control's own
// button also sets the control's flag that keeps the click this press completes from
// reopening the list; and when the list window is found gone, the filter only forgets it
// and removes itself, without the closing steps. The application leaving the active state
// closes the list. The filter works on the control's fields: it is a child of the
// control, and the control discards it before those fields go.
class AppFilter final : public QObject {
 public:
  AppFilter(QWidget* control, QPushButton* button, OpenList& list, QObject*& app_filter,
            bool& suppress_next_click, std::function<void()> close_popup);

  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void on_press(const QPoint& at);
  void forget();

  QPushButton* button_;
  OpenList& list_;
  QObject*& app_filter_;
  bool& suppress_next_click_;
  std::function<void()> close_popup_;
};

// Creates an AppFilter for the control, installs it on the application and returns it.
AppFilter* install_app_filter(QWidget* control, QPushButton* button, OpenList& list,
                              QObject*& app_filter, bool& suppress_next_click,
                              std::function<void()> close_popup);

}  // namespace vorlix::vorlix_gui_qt::detail
