// A compact drop-down in the place of the toolkit's combo box, for choosing a target
// profile and slot: a styled push button showing the current entry, a green chevron near
// its right edge, and a list window of its own that opens below it. The choice is
// reported through the `on_change` member.
#pragma once

#include <functional>
#include <memory>

#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "kit/drop_list.h"

namespace vorlix::vorlix_gui_qt {

// The painted green V; mouse events pass through to the button beneath.
class UploadChevron : public QWidget {
  Q_OBJECT
 public:
  explicit UploadChevron(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class UploadDropDown : public QWidget {
  Q_OBJECT
 public:
  // `items` may be empty; entry 0 is current.
  explicit UploadDropDown(const QStringList& items, QWidget* parent = nullptr);

  int currentIndex() const { return _current; }
  // Stored as given. Only an index inside the entries changes the button's text.
  void setCurrentIndex(int idx);
  // Appends entries; the button text and the current index stay.
  void addItem(const QString& text);
  void addItems(const QStringList& texts);
  // No entries, index 0, an empty button.
  void clear();
  int count() const { return static_cast<int>(_items.size()); }
  // Empty for an index outside the entries.
  QString itemText(int idx) const;

  // Called without arguments after every choice from the list, also of the entry that was
  // already current, once the list has closed and the button shows the choice.
  std::function<void()> on_change;

  // Opens the list, or closes an open one; connected to the button's click.
  void _show_popup();
  void _close_popup();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void on_select(int row, const QString& text);

  QStringList _items;
  int _current = 0;
  QPushButton* _btn;
  UploadChevron* _chev;
  // The list window, the filter and the flag that a press on the face closed the list.
  std::unique_ptr<detail::DropList> _popup;
};

}  // namespace vorlix::vorlix_gui_qt
