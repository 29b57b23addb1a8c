// The smoked-glass look of the main window: the cut-corner card outline, the glass fill
// that shows the blurred backdrop lying behind a widget, the darker glass sheet behind a
// tab page, and the on/off pill. Called from paint handlers on the GUI thread, with a
// painter in the painted widget's own coordinates.
#pragma once

#include <array>

#include <QPainterPath>

#include "app/palette.h"

class QPainter;
class QPixmap;
class QWidget;

namespace vorlix::vorlix_gui_qt {

// What a top-level window offers the glass fill: a blurred copy of its painted backdrop,
// in the window's coordinates and of the window's size. A window without it (a dialog,
// any other window) gives its glass widgets a flat dark base.
class GlassBackdrop {
 public:
  virtual ~GlassBackdrop() = default;
  // Rebuilds the backdrop and its blurred copy when they are missing or no longer match
  // the window's size; costs nothing otherwise.
  virtual void _ensure_background_cache() = 0;
  // The blurred copy, or nullptr while there is none.
  virtual const QPixmap* glass_pixmap() const = 0;
};

// Red, green, blue, alpha, each 0 to 255.
using Rgba = std::array<int, 4>;

// The outline of the rectangle (x, y)-(x + w, y + h) with its corners cut at 45 degrees
// by `cut`; with `square_tl` the top-left corner stays square.
QPainterPath card_path(double w, double h, double cut = CARD_CUT, bool square_tl = false, double x = 0.5,
                       double y = 0.5);

// Fills `path` as smoked glass: the blurred backdrop behind `widget` (or a flat base),
// a pane from `top` to `bottom`, a sheen and a top-lit edge. Leaves the painter's state
// as it found it.
void paint_glass(QPainter& painter, QWidget* widget, const QPainterPath& path, const Rgba& top = {27, 29, 28, 178},
                 const Rgba& bottom = {12, 13, 12, 200});

// The glass sheet behind a whole tab page: square top-left corner, green accent line and
// glow under the tab row. Leaves its accent pen set; the caller ends the painter.
void paint_glass_container(QPainter& painter, QWidget* widget);

// The on/off pill of w x h pixels with its thumb at `t` (0 off, 1 on). Leaves the
// painter's state as it found it.
void paint_toggle(QPainter& p, double w, double h, double t, bool hovered = false, bool enabled = true);

}  // namespace vorlix::vorlix_gui_qt
