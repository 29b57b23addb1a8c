/*
 * Renders the text into a pixmap sized from the font's metrics and leaves showing it to QLabel;
 * until setFont has supplied a font there is no picture.
 */
#include "dialogs/gradient_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorlix::document_files {

namespace {
constexpr int LEFT_MARGIN = 2;
constexpr int RIGHT_MARGIN = 15;
}  // namespace

GradientLabel::GradientLabel(const QString& text, QWidget* parent) : QLabel(parent), _text(text) {}

void GradientLabel::setFont(const QFont& font) {
  _font = font;
  QLabel::setFont(font);
  _render_gradient_text();
}

// A quarter of the height, but at least 3: a height of 20 gives 5, a height of 10 gives 3.
int GradientLabel::vertical_margin(int text_height) { return std::max(3, static_cast<int>(text_height * 0.25)); }

void GradientLabel::_render_gradient_text() {
  // Returning early leaves the label's current picture in place.
  if (_text.isEmpty() || !_font) return;
  const QFontMetrics fm(*_font);
  const int text_w = fm.horizontalAdvance(_text);
  const int text_h = fm.height();
  if (text_w <= 0 || text_h <= 0) return;
  const int margin = vertical_margin(text_h);
  const int w = text_w + LEFT_MARGIN + RIGHT_MARGIN;
  const int h = text_h + 2 * margin;

  QPixmap pix(w, h);  // device-pixel ratio 1 whatever the screen's
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient band(0, 0, w, 0);
  band.setColorAt(0.0, QColor(0, 0, 0, 80));
  band.setColorAt(0.5, QColor(0, 0, 0, 35));
  band.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.fillRect(0, 0, w, h, band);

  QLinearGradient glyphs(0, 0, text_w, 0);
  glyphs.setColorAt(0.0, QColor(20, 140, 20));
  glyphs.setColorAt(0.5, QColor(50, 220, 50));
  glyphs.setColorAt(1.0, QColor(90, 255, 70));
  QPainterPath path;
  // addText takes the baseline, hence the ascent added to the top margin.
  path.addText(LEFT_MARGIN, margin + fm.ascent(), *_font, _text);
  p.setPen(Qt::NoPen);
  p.setBrush(glyphs);
  p.drawPath(path);
  // The painter must let go of the pixmap before it is handed to the label.
  p.end();
  setPixmap(pix);
}

}  // namespace vorlix::document_files
