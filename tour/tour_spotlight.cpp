// Painting the spotlight (blurred picture, veil, sharp hole, pulsing rings), the hole's glide
// and the pulse, and where the card goes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

#include "common/pyformat.h"
#include "tour/gui_tour.h"

namespace vorlix::gui_tour {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Gives null for no key, no entry or an empty pixmap, and paintEvent then skips that layer. The
// pointer leads into the map itself, so it holds only while the entry stays.
const QPixmap* picture(const std::map<int, QPixmap>& pictures, const std::optional<int>& key) {
  if (!key) return nullptr;
  const auto it = pictures.find(*key);
  return it == pictures.end() || it->second.isNull() ? nullptr : &it->second;
}

// The part of `pm` under `area` (logical coordinates from the origin), drawn in place: a
// pulse repaint then copies only the hole's surroundings, not the whole picture.
void draw_part(QPainter& p, const QPixmap& pm, const QRect& area) {
  // The source rectangle counts in the pixmap's own pixels: at a ratio of 1.5, an area at (100,
  // 40) of 200x100 reads from (150, 60), 300x150.
  const double dpr = pm.devicePixelRatio();
  const QRectF source(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr);
  p.drawPixmap(QRectF(area), pm, source);
}

}  // namespace

void GuidedTourOverlay::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(_opacity);
  const QRect area = e->rect();
  if (const QPixmap* blur = picture(_blur, _tab_shown)) draw_part(p, *blur, area);
  p.fillRect(QRect(0, 0, width(), height()), QColor(0, 0, 0, DIM_ALPHA));
  if (_hole.isNull()) return;

  QPainterPath hole;
  hole.addRoundedRect(_hole, 8, 8);
  if (const QPixmap* sharp = picture(_sharp, _tab_shown)) {
    p.save();
    p.setClipPath(hole, Qt::IntersectClip);
    draw_part(p, *sharp, area);
    p.restore();
  }
  // The sine swings this between 70 and 230, so the wide outer ring's alpha (a sixth of it) runs
  // from 11 to 38.
  const int pa = static_cast<int>(150 + 80 * std::sin(_pulse));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(ACCENT_RGB[0], ACCENT_RGB[1], ACCENT_RGB[2], std::max(0, pa / 6)), 8.0));
  p.drawRoundedRect(_hole.adjusted(-4, -4, 4, 4), 9, 9);
  p.setPen(QPen(QColor(ACCENT_RGB[0], ACCENT_RGB[1], ACCENT_RGB[2], std::clamp(pa, 0, 255)), 2.0));
  p.drawRoundedRect(_hole.adjusted(-1, -1, 1, 1), 9, 9);
}

void GuidedTourOverlay::_tick_hole() {
  // Fourteen ticks make a glide: the thirteenth reaches 0.975, and the next passes 1 and sets the
  // exact target. The cubic slows towards the end: halfway through (0.5) the hole has covered
  // 0.875 of the way.
  _anim_t += 0.075;
  if (_anim_t >= 1.0) {
    _anim_t = 1.0;
    _hole = _target_hole;
    _hole_timer->stop();
  } else {
    const double t = 1 - std::pow(1 - _anim_t, 3);
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    _hole = QRectF(mix(_anim_from.x(), _target_hole.x()), mix(_anim_from.y(), _target_hole.y()),
                   mix(_anim_from.width(), _target_hole.width()), mix(_anim_from.height(), _target_hole.height()));
  }
  update();
}

void GuidedTourOverlay::_tick_pulse() {
  _pulse = std::fmod(_pulse + 0.08, kTwoPi);
  if (_hole.isNull()) return;
  // The rings reach 8 px beyond the hole, so a margin of 14 repaints them whole, with room for
  // rounding and smoothed edges.
  update(_hole.toRect().adjusted(-14, -14, 14, 14));
}

void GuidedTourOverlay::_place_card(bool animate) {
  if (!_card) return;
  const int pw = _card->width(), ph = _card->height();
  const int ow = width(), oh = height();
  constexpr int m = CARD_MARGIN;
  QPoint best;
  if (_target_hole.isNull()) {
    best = QPoint(static_cast<int>(common::floordiv(static_cast<long long>(ow - pw), 2LL)), static_cast<int>(common::floordiv(static_cast<long long>(oh - ph), 2LL)));
  } else {
    const QRect h = _target_hole.toRect();
    // The minimum first: a window too small for the card keeps it at the left or top margin.
    const auto clamp = [&](int cx, int cy) {
      return QPoint(std::max(m, std::min(cx, ow - pw - m)), std::max(m, std::min(cy, oh - ph - m)));
    };
    // Right, left, below and above the hole come first, then the window's corners; the scoring
    // relies on this order.
    const QPoint candidates[] = {
        {h.right() + m, h.top()},           {h.left() - pw - m, h.top()}, {h.left(), h.bottom() + m},
        {h.left(), h.top() - ph - m},       {ow - pw - m, oh - ph - m},   {m, oh - ph - m},
        {ow - pw - m, m},                   {m, m},
    };
    long long best_score = 0;
    for (int i = 0; i < 8; ++i) {
      const QPoint c = candidates[i];
      const QPoint at = clamp(c.x(), c.y());
      const QRect overlap = QRect(at, QSize(pw, ph)).intersected(h);
      const long long area =
          static_cast<long long>(std::max(0, overlap.width())) * std::max(0, overlap.height());
      // The lowest score wins. Each covered pixel of the hole costs 10, each pixel the clamp
      // shifted the card costs 1, a corner costs 60 more, and the index settles ties. A spot right
      // of the hole, shifted 50 px without overlap, scores 50 and beats a free bottom-right corner
      // at 64; shifted 70 px, it loses.
      const long long score = 10 * area + std::abs(at.x() - c.x()) + std::abs(at.y() - c.y()) + (i >= 4 ? 60 : 0) + i;
      if (i == 0 || score < best_score) {
        best_score = score;
        best = at;
      }
    }
  }
  // Stopped before either branch, since a move still running would drag the card away from the new
  // place.
  _move_anim->stop();
  if (animate && _card->isVisible() && _card->pos() != best) {
    _move_anim->setStartValue(_card->pos());
    _move_anim->setEndValue(best);
    _move_anim->start();
  } else {
    _card->move(best);
  }
  _card->show();
  // At the end the card fades out with the overlay, not in.
  if (_finishing) return;
  _fx_anim->stop();
  _fx_anim->setStartValue(animate ? 0.15 : 0.0);
  _fx_anim->setEndValue(1.0);
  _fx_anim->start();
}

}  // namespace vorlix::gui_tour
