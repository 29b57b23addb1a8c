/*
 * Turns a label's text into a pixmap: a slanted accent mark with a faint halo, then the text
 * filled with a left-to-right gradient. The geometry function is plain arithmetic on font metrics;
 * the renderer measures the font, takes sizes and positions from it, paints and sets the pixmap.
 * The constructor only stores the text, and setFont triggers the rendering.
 */
#include "main_window/glass/gradient_label.h"

#include <algorithm>

#include <QColor>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "common/pyformat.h"

namespace vorlix::vorlix_gui_qt {

namespace {
int nearest(double v) { return static_cast<int>(common::round_half_even(v)); }
}  // namespace

std::optional<GradientTextGeometry> gradient_text_geometry(const GradientTextMetrics& m) {
  if (m.advance == 0 || m.height == 0) return std::nullopt;
  GradientTextGeometry g;
  // The mark scales with the capitals, with minimums for tiny fonts. A cap height of 20 gives
  // height 21, width 6, lean 8 and gap 13, so the text starts at 3 + 8 + 6 + 13 = 30.
  g.mark_h = std::max(7, nearest(m.cap_height * 1.05));
  g.mark_w = std::max(3, nearest(g.mark_h * 0.3));
  g.lean = std::max(2, nearest(g.mark_h * 0.38));
  g.gap = std::max(6, nearest(g.mark_h * 0.6));
  constexpr int glow = 3;
  constexpr int right = 6;
  g.left = glow + g.lean + g.mark_w + g.gap;
  g.vspace = std::max(3, static_cast<int>(m.height * 0.25));
  g.pixmap = QSize(m.advance + g.left + right, m.height + 2 * g.vspace);
  g.baseline = g.vspace + m.ascent;
  g.mark_top = g.baseline - g.mark_h;
  // A parallelogram standing on the baseline, its top edge shifted right by the lean.
  g.mark = QPolygon({QPoint(glow + g.lean, g.mark_top), QPoint(glow + g.lean + g.mark_w, g.mark_top),
                     QPoint(glow + g.mark_w, g.baseline), QPoint(glow, g.baseline)});
  return g;
}

GradientLabel::GradientLabel(const QString& text, QWidget* parent) : QLabel(parent), _text(text) {}

void GradientLabel::setFont(const QFont& font) {
  _font = font;
  QLabel::setFont(font);
  _render_gradient_text();
}

void GradientLabel::_render_gradient_text() {
  // Without text or a stored font the label keeps whatever it showed before.
  if (_text.isEmpty() || !_font) return;
  const QFontMetrics fm(*_font);
  const int advance = fm.horizontalAdvance(_text);
  const auto g = gradient_text_geometry({fm.capHeight(), fm.ascent(), fm.height(), advance});
  if (!g) return;

  QPixmap pixmap(g->pixmap);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor accent(_rgb[0], _rgb[1], _rgb[2]);

  QColor glow = accent;
  glow.setAlpha(55);
  // The halo goes first: the solid mark then covers its inner half, leaving about 1.5 pixels
  // outside.
  p.setPen(QPen(glow, 3.0));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(g->mark);

  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawPolygon(g->mark);

  QPainterPath text;
  text.addText(QPointF(g->left, g->baseline), *_font, _text);
  QLinearGradient fill(g->left, 0, g->left + advance, 0);
  fill.setColorAt(0.0, QColor(246, 248, 246));
  fill.setColorAt(1.0, QColor(196, 201, 196));
  p.fillPath(text, fill);
  p.end();
  setPixmap(pixmap);
}

}  // namespace vorlix::vorlix_gui_qt
