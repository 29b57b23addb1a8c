// Title font, word wrap, one painted title line, the ornament, and the title block widget.
#include "kit/title_block.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSizePolicy>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

// Wrapping, height and drawing all take their metrics from this font, letter spacing included, so
// a change here moves them together.
QFont _title_font() {
  QFont f(TITLE_FONT, 14);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  return f;
}

// Fills each line greedily: at width 100, words of 60 and 50 px go on separate lines. A single
// word wider than the limit is kept whole on its own line. Blank text gives one empty line, so the
// result is never empty.
QStringList _wrap_lines(const QFontMetrics& fm, const QString& text, double width) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  QStringList lines;
  QString current;
  for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
    // Trimming removes the leading blank that appears when the line is still empty.
    const QString trial = (current + QLatin1Char(' ') + word).trimmed();
    if (!current.isEmpty() && fm.horizontalAdvance(trial) > width) {
      lines.append(current);
      current = word;
    } else {
      current = trial;
    }
  }
  if (!current.isEmpty()) lines.append(current);
  if (lines.isEmpty()) lines.append(QString());
  return lines;
}

int _draw_title_line(QPainter& p, const QString& text, double x, double y, double w, const QString& accent,
                     bool left) {
  const QFont font = _title_font();
  const QFontMetrics fm(font);
  const QString up = text.toUpper();
  const int tw = fm.horizontalAdvance(up);
  // Centred text 200 px wide in a width of 300 starts 50 px in. Text wider than `w` gives a
  // negative offset and overhangs both sides equally.
  const double sx = left ? x : x + (w - tw) / 2.0;
  QPainterPath path;
  // addText expects the baseline, so the ascent is added to make `y` the top of the line.
  path.addText(QPointF(sx, y + fm.ascent()), font, up);
  const auto& rgb = _acc(accent).rgb;
  p.setBrush(Qt::NoBrush);
  // The faint wide stroke goes down first, then the narrower one, which builds a soft halo. The
  // gradient fill must follow, or the strokes would tint the letters.
  for (auto [width, alpha] : {std::pair{5.0, 10}, std::pair{2.6, 16}}) {
    p.setPen(QPen(QColor(rgb[0], rgb[1], rgb[2], alpha), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
  }
  const int lh = fm.height();
  QLinearGradient fill(0, y, 0, y + lh);
  fill.setColorAt(0.0, QColor(QStringLiteral("#ffffff")));
  fill.setColorAt(1.0, QColor(QStringLiteral("#bfcabf")));
  p.setPen(Qt::NoPen);
  p.setBrush(QBrush(fill));
  p.drawPath(path);
  return lh;
}

void _draw_ornament(QPainter& p, double x, double y, double w, const QString& accent, bool left) {
  const auto& rgb = _acc(accent).rgb;
  const auto colour = [&](int a) { return QColor(rgb[0], rgb[1], rgb[2], a); };
  // The rule keeps 20 px free in narrow blocks and stops growing at 190: width 150 gives 130,
  // width 300 gives 190. Centred in 300 from x = 0, it runs from 55 to 245.
  const double span = std::min(w - 20.0, 190.0);
  const double cx = left ? x + span / 2.0 : x + w / 2.0;
  const double x0 = cx - span / 2.0, x1 = cx + span / 2.0;
  QLinearGradient rule(x0, 0, x1, 0);
  rule.setColorAt(0.0, colour(0));
  rule.setColorAt(0.5, colour(170));
  rule.setColorAt(1.0, colour(0));
  p.setPen(Qt::NoPen);
  p.setBrush(QBrush(rule));
  p.drawRect(QRectF(x0, y, x1 - x0, 1.2));
  p.setBrush(colour(255));
  // The diamond's middle is y + 0.6, half the rule's thickness of 1.2, so it sits centred on the
  // rule.
  const QPointF diamond[] = {{cx, y - 3.2}, {cx + 3.2, y + 0.6}, {cx, y + 4.4}, {cx - 3.2, y + 0.6}};
  p.drawPolygon(diamond, 4);
}

TitleBlock::TitleBlock(const QString& title, const QString& accent, bool left, QWidget* parent)
    : QWidget(parent), _title(title), _accent(accent), _left(left) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Lets a parent layout ask heightForWidth, since a narrower block wraps into more lines and
  // needs more height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TranslucentBackground);
}

QStringList TitleBlock::_lines(int w) const {
  // Upper-cased before measuring because the lines are drawn in capitals, which are usually wider.
  // The floor of 40 keeps a tiny or zero width from being used as the wrap limit.
  return _wrap_lines(QFontMetrics(_title_font()), _title.toUpper(), std::max(40, w));
}

bool TitleBlock::hasHeightForWidth() const { return true; }

int TitleBlock::heightForWidth(int w) const {
  const int lh = QFontMetrics(_title_font()).height();
  // Has to agree with paintEvent, which starts 2 px down, stacks the same lines and leaves ORN_GAP
  // before the ornament. Changing the spacing in one place calls for the same change in the other.
  return static_cast<int>(_lines(w).size()) * lh + 4 + ORN_GAP + ORN_H;
}

QSize TitleBlock::sizeHint() const { return QSize(300, heightForWidth(300)); }

void TitleBlock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  double y = 2.0;
  // Each call returns its line height, so `y` ends below the last line, where the ornament's gap
  // begins.
  for (const QString& line : _lines(width())) y += _draw_title_line(p, line, 0, y, width(), _accent, _left);
  _draw_ornament(p, 0, y + ORN_GAP, width(), _accent, _left);
  p.end();
}

}  // namespace vorlix::popup_kit
