// Pop-up behaviours joined to any Qt window class: dragging a frameless window by its own
// surface, and the blurred backdrop laid over the parent while the pop-up is open. Each is a
// class template over the window's base class (list them before the base:
// `Draggable<Blurred<QDialog>>`); the work is done by the functions below, so a window that
// cannot take the template can call them itself.
#pragma once

#include <optional>

#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace vorlix::popup_kit::detail {

// Left press: remember the press point's offset from the window's frame corner.
void drag_press(QWidget* window, QMouseEvent* e, std::optional<QPoint>& drag_from);
// Move with the left button held during a drag: keep that spot under the pointer.
void drag_move(QWidget* window, QMouseEvent* e, const std::optional<QPoint>& drag_from);
// Lays the backdrop over `blur_parent` unless one is laid already, then raises `popup`.
// Absorbs every failure: the pop-up then opens without a backdrop.
void blur_show(QWidget* popup, QWidget* blur_parent, QPointer<QWidget>& overlay);
// Takes the backdrop away (if any) and forgets it.
void blur_drop(QPointer<QWidget>& overlay);

template <class Base>
class Draggable : public Base {
 public:
  using Base::Base;

  // Offset of the press point from the frame's top-left corner while a drag is under way.
  std::optional<QPoint> _drag_from;

 protected:
  void mousePressEvent(QMouseEvent* e) override { drag_press(this, e, _drag_from); }
  void mouseMoveEvent(QMouseEvent* e) override { drag_move(this, e, _drag_from); }
  void mouseReleaseEvent(QMouseEvent*) override { _drag_from.reset(); }
};

// The host sets `_blur_parent` in its constructor, calls `_blur_show` from its showEvent
// (after the base's) and `_blur_drop` from done and closeEvent (before the base's).
template <class Base>
class Blurred : public Base {
 public:
  using Base::Base;

  QPointer<QWidget> _blur_parent;  // the window to cover, or nothing
  QPointer<QWidget> _overlay;      // the backdrop now laid, or nothing

  void _blur_show() { blur_show(this, _blur_parent, _overlay); }
  void _blur_drop() { blur_drop(_overlay); }
};

}  // namespace vorlix::popup_kit::detail
