// A title label that shows its title as a picture rendered once per font: a slanted neon
// mark standing on the baseline, then the text filled with a light grey-green gradient.
#pragma once

#include <array>
#include <optional>

#include <QFont>
#include <QLabel>
#include <QPolygon>
#include <QSize>
#include <QString>

namespace vorlix::vorlix_gui_qt {

// The integer font metrics that the title picture is laid out from.
struct GradientTextMetrics {
  int cap_height = 0;
  int ascent = 0;
  int height = 0;
  int advance = 0;  // horizontal advance of the text
};

// Where the mark and the text go in the title picture.
struct GradientTextGeometry {
  int mark_h = 0;
  int mark_w = 0;
  int lean = 0;
  int gap = 0;
  int left = 0;   // x of the text
  int vspace = 0;  // space above and below the text
  QSize pixmap;
  int baseline = 0;
  int mark_top = 0;
  QPolygon mark;  // top-left, top-right, bottom-right, bottom-left
};

// The layout for these metrics; nothing when the text has no width or height.
std::optional<GradientTextGeometry> gradient_text_geometry(const GradientTextMetrics& m);

class GradientLabel : public QLabel {
  Q_OBJECT
 public:
  explicit GradientLabel(const QString& text, QWidget* parent = nullptr);

  // The label's font setter: stores the font, applies it and renders the title picture.
  // Only this call renders; a font that reaches the label otherwise (from its parent, a
  // style sheet, QWidget::setFont) leaves the picture as it is.
  void setFont(const QFont& font);

  void _render_gradient_text();

 private:
  QString _text;
  std::optional<QFont> _font;
  std::array<int, 3> _rgb{57, 255, 20};
};

}  // namespace vorlix::vorlix_gui_qt
