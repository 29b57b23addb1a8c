// A label that shows one line of text as a picture: the glyphs filled with a left-to-right
// green gradient over a dark band that fades out to the right. The picture is drawn at one
// pixel per unit (a scaled screen enlarges it) and again only when a font is set.
#pragma once

#include <optional>

#include <QFont>
#include <QLabel>
#include <QString>

namespace vorlix::document_files {

class GradientLabel : public QLabel {
 public:
  explicit GradientLabel(const QString& text, QWidget* parent = nullptr);

  // Keeps the font, hands it to the label and draws the picture again. (It hides the
  // label's own setFont; a font reaching the label otherwise does not redraw.)
  void setFont(const QFont& font);

  void _render_gradient_text();

  // The space above and below the glyphs for a text of `text_height`.
  static int vertical_margin(int text_height);

  const QString _text;
  std::optional<QFont> _font;
};

}  // namespace vorlix::document_files
