// Two frames whose painting is replaced: the glass container of a tab page that joins the
// tab row, and a pill with an antialiased outline (a style-sheet border with a radius
// renders jagged).
#pragma once

#include <QFrame>

namespace vorlix::vorlix_gui_qt {

class CutCornerFrame : public QFrame {
  Q_OBJECT
 public:
  explicit CutCornerFrame(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

namespace detail {

// Constructed exactly like a QFrame; the caller gives it its size and content.
class PillFrame : public QFrame {
  Q_OBJECT
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace detail

}  // namespace vorlix::vorlix_gui_qt
