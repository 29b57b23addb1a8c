// The titled glass card of the main window's tabs: a soft drop shadow, the frosted glass
// fill with its cut-corner outline, an optional title and a thin divider under the header
// row.
#pragma once

#include <initializer_list>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>

namespace vorlix::vorlix_gui_qt {

class Panel : public QFrame {
  Q_OBJECT
 public:
  // A non-empty title becomes the card's heading and its header. `compact` is accepted
  // for callers written against it and changes nothing: the card has one set of margins.
  explicit Panel(const QString& title = QString(), bool compact = false);

  // The card's vertical box layout (the widget's own layout, typed).
  QVBoxLayout* layout() const { return layout_; }

  // The widgets of the header row, as a whole; none clears the header. The panel does not
  // own them (the caller places them, normally in layout()).
  void set_header(std::initializer_list<QWidget*> widgets);
  void set_header(const std::vector<QWidget*>& widgets);

  // y of the header divider, or 0 when there is none.
  int _header_bottom() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
  std::vector<QPointer<QWidget>> _header_widgets;
};

}  // namespace vorlix::vorlix_gui_qt
