/*
 * Draws the diagram from a formula, with no audio data involved. paintEvent chooses the lanes by
 * `_mode`, _lane steps across the width, and _h gives each stroke its height. Seed 0.4 goes with
 * the grey game lane and 2.3 with the green voice lane in both modes, so repaints repeat the same
 * pattern.
 */
#include "dialogs/audio_setup/audio_method_dialog_wave_viz.h"

#include <cmath>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vorlix::audio_method_dialog::detail {

WaveViz::WaveViz(const QString& mode, QWidget* parent) : QWidget(parent), _mode(mode) {
  setFixedHeight(56);
  // Lets presses through to the card beneath, so that clicking the diagram selects the card too.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void WaveViz::setSelected(bool v) {
  _selected = v;
  update();
}

double WaveViz::_h(int i, double seed) {
  return std::abs(std::sin(0.55 * i + seed) * std::sin(0.21 * i + 2.1 * seed)) * 0.85 + 0.15;
}

void WaveViz::_lane(QPainter& p, int x0, int x1, double cy, double max_h, double seed, const QColor& color) {
  p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
  int i = 0;
  for (int x = x0; x <= x1; x += 5, ++i) {
    // For i = 0, seed 0.4 and max_h 16 the factor is about 0.40 and `hh` about 3.17; around cy
    // 16.8 the stroke runs from y 13 to 19.
    const double hh = _h(i, seed) * max_h / 2;
    p.drawLine(x, static_cast<int>(cy - hh), x, static_cast<int>(cy + hh));
  }
}

void WaveViz::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  QPainterPath box;
  box.addRoundedRect(0.5, 0.5, w - 1, h - 1, 8, 8);
  p.fillPath(box, QColor(255, 255, 255, _selected ? 5 : 7));
  p.setPen(QPen(QColor(255, 255, 255, 18), 1));
  p.drawPath(box);

  const QColor green(57, 255, 20, _selected ? 235 : 120);
  const QColor grey(170, 170, 170, _selected ? 150 : 80);
  const QColor label(255, 255, 255, _selected ? 130 : 70);
  QFont font(QStringLiteral("Segoe UI"), 7, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  p.setFont(font);

  // Labels end at x 74, so lanes starting at 78 stay clear of them. A widget too narrow for x1 to
  // reach x0 gets no strokes.
  const int x0 = 78;
  const int x1 = w - 14;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  if (_mode == QStringLiteral("mixed")) {
    const double cy = h / 2.0;
    p.setPen(label);
    p.drawText(QRect(12, 0, 62, h), left, QStringLiteral("MIXED"));
    _lane(p, x0, x1, cy, h - 16, 0.4, grey);
    // Drawn second and at 55% of the height, so grey tips show beyond the green: 40 px against 22
    // in a 56 px widget.
    _lane(p, x0, x1, cy, (h - 16) * 0.55, 2.3, green);
  } else {
    const double top = h * 0.3;
    const double bot = h * 0.72;
    p.setPen(label);
    p.drawText(QRect(12, static_cast<int>(top) - 8, 62, 16), left, QStringLiteral("GAME"));
    p.drawText(QRect(12, static_cast<int>(bot) - 8, 62, 16), left, QStringLiteral("VOICE"));
    _lane(p, x0, x1, top, 16, 0.4, grey);
    _lane(p, x0, x1, bot, 16, 2.3, green);
  }
  p.end();
}

}  // namespace vorlix::audio_method_dialog::detail
