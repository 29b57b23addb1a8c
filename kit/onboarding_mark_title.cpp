// The slanted-mark title: mark and capitals measured afresh at every paint.
#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include "common/pyformat.h"
#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

namespace {
// Left inset of the mark's lower-left corner.
constexpr int kMarkX0 = 3;
// Half-to-even rounding of a product, but at least `floor`.
int rounded_at_least(double v, int floor) { return std::max(static_cast<int>(std::nearbyint(v)), floor); }
}  // namespace

namespace detail {

MarkMeasures mark_measures(int cap_height) {
  MarkMeasures m{};
  m.mark_h = rounded_at_least(cap_height * 1.05, 7);
  m.mark_w = rounded_at_least(m.mark_h * 0.3, 3);
  m.lean = rounded_at_least(m.mark_h * 0.38, 2);
  m.gap = rounded_at_least(m.mark_h * 0.6, 6);
  m.text_x = kMarkX0 + m.lean + m.mark_w + m.gap;
  return m;
}

}  // namespace detail

MarkTitle::MarkTitle(const QString& text, double pt, const QString& accent_name, QWidget* parent)
    : QWidget(parent), _text(text.toUpper()), _pt(pt), _rgb(accent(accent_name).rgb) {
  setFixedHeight(QFontMetrics(_make_font(pt)).height() + 8);
}

QFont MarkTitle::_make_font(double pt) {
  QFont f(title_family());
  f.setPointSizeF(pt);
  f.setWeight(QFont::ExtraBold);
  return f;
}

void MarkTitle::setText(const QString& text) {
  _text = text.toUpper();
  update();
}

void MarkTitle::set_accent(const QString& name) {
  _rgb = accent(name).rgb;
  update();
}

MarkTitle::Layout MarkTitle::_layout() const {
  double pt = _pt;
  QFont font = _make_font(pt);
  QFontMetrics fm(font);
  detail::MarkMeasures m = detail::mark_measures(fm.capHeight());
  auto avail = [&] { return width() - m.text_x - 4; };
  while (pt > 8 && fm.horizontalAdvance(_text) > avail()) {
    pt -= 0.5;
    font = _make_font(pt);
    fm = QFontMetrics(font);
    m = detail::mark_measures(fm.capHeight());
  }
  const int baseline = static_cast<int>(common::floordiv(static_cast<long long>(height() + fm.ascent() - fm.descent()), 2LL)) + 1;
  return Layout{pt, font, m, baseline, baseline - m.mark_h};
}

void MarkTitle::paintEvent(QPaintEvent*) {
  const Layout l = _layout();
  const double x0 = kMarkX0;
  const QPolygonF mark({QPointF(x0 + l.m.lean, l.top), QPointF(x0 + l.m.lean + l.m.mark_w, l.top),
                        QPointF(x0 + l.m.mark_w, l.baseline), QPointF(x0, l.baseline)});
  const auto [r, g, b] = _rgb;

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The halo's outer half shows as a faint coloured edge round the body.
  QPen halo(QColor(r, g, b, 55));
  halo.setWidthF(3);
  p.setPen(halo);
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(r, g, b));
  p.drawPolygon(mark);
  p.setFont(l.font);
  p.setPen(QColor(QStringLiteral("#ecefec")));
  p.drawText(QPointF(l.m.text_x, l.baseline), _text);
  p.end();
}

}  // namespace vorlix::onboarding_ui
