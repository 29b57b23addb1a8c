// The drop-down of the audio-device card (microphone, headphones): the upload drop-down's
// design, with the entries refreshed by the owner just before each opening, a choice
// reported only when it changes the current entry, the full entry text as the button's
// tooltip, at most eight rows shown at once, and hooks that tell the owner when the list
// opens and closes.
#pragma once

#include <functional>
#include <memory>

#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "kit/drop_list.h"

namespace vorlix::vorlix_gui_qt {

// The painted grey V; mouse events pass through to the button beneath.
class DropChevron : public QWidget {
  Q_OBJECT
 public:
  explicit DropChevron(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class DeviceDropDown : public QWidget {
  Q_OBJECT
 public:
  using ChangeCallback = std::function<void(int row, const QString& text)>;
  using Hook = std::function<void(DeviceDropDown*)>;

  // `on_change` gets the chosen row and its text; `before_open` runs first at each opening
  // and may call setItems.
  explicit DeviceDropDown(ChangeCallback on_change = {}, std::function<void()> before_open = {},
                          QWidget* parent = nullptr);
  explicit DeviceDropDown(QWidget* parent) : DeviceDropDown({}, {}, parent) {}

  // Replaces the entries with a copy of `items`; `current` outside them selects the first.
  // Calls nothing and leaves an open list alone.
  void setItems(const QStringList& items, int current = 0);
  int currentIndex() const { return _current; }
  // Empty when there are no entries.
  QString currentText() const;

  // Opens the list, or closes an open one; connected to the button's click.
  void _show_popup();
  void _close_popup();

  // Called with the drop-down just before the list shows, and after every closing of an
  // open list. Whatever they throw is ignored.
  Hook on_popup_open;
  Hook on_popup_close;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void on_select(int row, const QString& text);

  QStringList _items;
  int _current = 0;
  ChangeCallback _on_change;
  std::function<void()> _before_open;
  QPushButton* _btn;
  DropChevron* _arrow;
  // The list window, the filter and the flag that a press on the face closed the list.
  std::unique_ptr<detail::DropList> _popup;
};

}  // namespace vorlix::vorlix_gui_qt
