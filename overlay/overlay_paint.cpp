// The overlay view's painting: the scaled entry, the outline and pulse, the glowing sheet,
// the header parts, the slot pips, the card rows and the bar strip. The sheet is kept in
// pictures between paints (see OverlayView::SheetLayers); the rest is drawn afresh, the
// logo picture cached by the pop-up kit.
#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QRadialGradient>

#include "kit/popup_kit.h"
#include "overlay/overlay_ui.h"

namespace vorlix::overlay_ui {

namespace {
const QColor WHITE(255, 255, 255);
QColor white(int a) { return QColor(255, 255, 255, a); }
constexpr Qt::Alignment LEFT = Qt::AlignVCenter | Qt::AlignLeft;
constexpr Qt::Alignment RIGHT = Qt::AlignVCenter | Qt::AlignRight;
}  // namespace

namespace detail {

// Strength falls off with the square of the distance, and a ring 9 would come out at zero. For
// ring 3 the fall is (6/9)^2 = 0.444, so a glowing ring gets about 15 of 255 whatever the panel
// opacity, while a plain shadow at bg 0.5 gets 70 * 0.444 * 0.5, about 15.6. The black handed to
// _alpha only carries the number.
int ring_alpha(int ring, bool glow, double bg) {
  const double fall = std::pow(1.0 - ring / 9.0, 2);
  return _alpha(QColor(0, 0, 0), glow ? 34 * fall : 70 * fall * bg).alpha();
}

// bg is a fraction from 0 to 1, and the cast drops what is left over: 0.5 gives 127.
int fill_alpha(double bg) { return static_cast<int>(255 * bg); }

// The glow follows the panel opacity with a head start of 0.25, so it is at full strength from bg
// 0.75 upwards. At bg 0.2, k is 0.45 and a stopped engine gets 20.7. The pulse counts only while
// running, where a pulse of 1 lifts 46 to 62.
double glow_strength(bool running, double pulse, double bg) {
  const double k = std::min(1.0, bg + 0.25);
  return running ? (46 + 16 * pulse) * k : 46 * k;
}

// The card's 20 px pips get the larger corner radius, the bar's 7 px pips the smaller.
double pip_radius(double pip) { return pip > 9 ? 2.5 : 1.5; }

// Starts from the resting colours of a filled or an empty slot and lays the flashes over them; fc
// and fp are the capture and playback levels, 0 when the slot is not flashing.
PipColors pip_colors(bool filled, double fc, double fp, const QColor& acc) {
  PipColors c = filled ? PipColors{_alpha(acc, 38), _alpha(acc, 140), acc} : PipColors{white(8), white(38), white(150)};
  if (fc > 0) {
    // The alpha runs from 38, where a filled pip rests, to 255 at a full flash; halfway, at fc
    // 0.5, it is 146.5.
    c.fill = _alpha(_mix(c.fill, acc, fc), 38 + 217 * fc);
    c.edge = _mix(c.edge, WHITE, 0.7 * fc);
    c.ink = _mix(c.ink, QColor(0, 0, 0), fc);
  }
  if (fp > 0) {
    c.edge = _mix(c.edge, WHITE, fp);
    // This replaces the fill instead of mixing with it, so when both flashes sit on one slot the
    // playback decides the fill, while edge and ink carry a blend of the two. The order of the two
    // blocks therefore matters.
    c.fill = _alpha(_mix(acc, WHITE, 0.35), 60 + 120 * fp);
    c.ink = _mix(c.ink, WHITE, fp);
  }
  return c;
}

}  // namespace detail

// The sheet goes down first, under an untouched transform, because its pictures already contain
// the scale and the margin. Only then is the painter scaled and moved for the content. Scaling
// comes before the move, so PAD is in unscaled units and the margin grows with the scale, just as
// it does inside the pictures.
void OverlayView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  const QColor acc = accent_color(opts.value("accent", json("green")));
  _paint_sheet_layers(p, acc);
  const double s = opt_int("scale") / 100.0;
  p.scale(s, s);
  p.translate(PAD, PAD);
  const QSize c = content_size();
  _draw_content(p, c.width(), c.height(), acc);
  p.end();
}

// Redraws the pictures when the key differs from the one they were made with, then puts them down
// in order: shadow and fill, glow, outline. The painter must still be in plain widget coordinates.
void OverlayView::_paint_sheet_layers(QPainter& p, const QColor& acc) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize c = content_size();
  // The key has to name everything _draw_sheet_layer and _shape read; an option missing here would
  // leave an old picture on screen after it changed. The running state and the pulse are left out
  // on purpose of cost: they only alter the glow's opacity below, so an animated glow needs no new
  // pictures.
  const SheetKey key{size(), c, dpr, opt_int("scale"), opt_text("corners"), opt_text("layout"), acc.rgba(),
                     opt_int("bg_opacity"), opt_bool("glow")};
  if (!_sheet || !(_sheet->key == key)) {
    const double s = key.scale / 100.0;
    // Pictures are made in device pixels: a 300 x 120 view at a ratio of 1.5 gets 450 x 180.
    const QSize px = (QSizeF(size()) * dpr).toSize();
    const auto layer = [&](int which, double glow_a) {
      QImage img(px, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter q(&img);
      q.setRenderHints(p.renderHints());
      q.scale(dpr * s, dpr * s);
      q.translate(PAD, PAD);
      _draw_sheet_layer(q, c.width(), c.height(), acc, which, glow_a);
      q.end();
      // Set after painting has ended. Set earlier, it would make the painter scale by the ratio
      // itself, on top of the dpr * s above.
      img.setDevicePixelRatio(dpr);
      return img;
    };
    // The glow is kept at full strength; its stops scale with the strength, so an opacity
    // gives the same picture.
    _sheet = SheetLayers{key, layer(0, 0), key.glow ? layer(1, 255) : QImage(), layer(2, 0)};
  }
  const QRectF all(QPointF(0, 0), QSizeF(size()));
  p.drawImage(all, _sheet->under);
  if (key.glow) {
    const double bg = key.bg / 100.0;
    // The strength becomes a share of the full-strength picture: a stopped engine on an opaque
    // panel gives 46 / 255, about 0.18.
    const double a = detail::glow_strength(state.running, state.running ? _pulse() : 0.0, bg);
    p.setOpacity(std::clamp(a / 255.0, 0.0, 1.0));
    p.drawImage(all, _sheet->glow);
    // Back to full opacity, or the outline and the content drawn afterwards would be as faint as
    // the glow.
    p.setOpacity(1.0);
  }
  p.drawImage(all, _sheet->over);
}

// The sheet's outline, pushed out by `grow` on every side. The path is built at the origin in its
// enlarged size and then moved back by `grow`, so it stays centred: with w 200 and grow 3 the
// rounded rectangle runs from -2.5 to 202.5. The half-pixel inset lets a 1 px pen fall on whole
// pixels.
QPainterPath OverlayView::_shape(double w, double h, double grow) const {
  const QString corners = opt_text("corners");
  const bool bar = opt_text("layout") == QLatin1String("bar");
  QPainterPath path;
  if (corners == QLatin1String("cut")) {
    path = popup_kit::sheet_path(w + 2 * grow, h + 2 * grow, (bar ? 9 : 12) + 0.4 * grow);
  } else {
    // The radius of a round sheet grows with the ring, which keeps the rings parallel to the
    // sheet. A round bar uses half its height and so has semicircular ends; any corner name other
    // than "cut" or "round" ends up with the small radius of 3.
    const double r = corners == QLatin1String("round") ? (bar ? h / 2 : 13) + grow : 3;
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1 + 2 * grow, h - 1 + 2 * grow), r, r);
  }
  if (grow != 0) path.translate(-grow, -grow);
  return path;
}

double OverlayView::_pulse() { return popup_kit::_time_pulse(); }

// Paints the whole overlay straight onto `p`, without the kept pictures; the origin must already
// be the sheet's top left corner. The glow strength goes into the gradient here, not into the
// painter's opacity. The layer order has to match _paint_sheet_layers for the two ways to look
// alike.
void OverlayView::_draw(QPainter& p, double w, double h) {
  const QColor acc = accent_color(opts.value("accent", json("green")));
  const double bg = opt_int("bg_opacity") / 100.0;
  _draw_sheet_layer(p, w, h, acc, 0, 0);
  if (opt_bool("glow"))
    _draw_sheet_layer(p, w, h, acc, 1, detail::glow_strength(state.running, state.running ? _pulse() : 0.0, bg));
  _draw_sheet_layer(p, w, h, acc, 2, 0);
  _draw_content(p, w, h, acc);
}

// Draws one layer in unscaled content coordinates: 0 is the ring shadow and the fill, 1 the glow,
// 2 the outline and the top line. Only layer 1 uses `glow_a`; the other callers pass 0.
void OverlayView::_draw_sheet_layer(QPainter& p, double w, double h, const QColor& acc, int layer,
                                    double glow_a) const {
  const double bg = opt_int("bg_opacity") / 100.0;
  const bool glow = opt_bool("glow");
  const QPainterPath path = _shape(w, h);

  if (layer == 1) {
    p.save();
    p.setClipPath(path);
    // The light sits at the middle of the top edge and reaches 0.7 of the width. It drops to a
    // fifth at 0.55 of that radius, so a strength of 255 is down to 51 there. The clip keeps it
    // from spilling past the corners.
    QRadialGradient rg(QPointF(w / 2, 0), 0.7 * w);
    rg.setColorAt(0.0, _alpha(acc, glow_a));
    rg.setColorAt(0.55, _alpha(acc, glow_a / 5));
    rg.setColorAt(1.0, _alpha(acc, 0));
    p.fillRect(QRectF(0, 0, w, h), QBrush(rg));
    p.restore();
    return;
  }

  if (layer == 2) {
    p.setPen(QPen(white(38), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (glow) {
      // The top line starts and ends this far in, clear of the corners, and fades to nothing at
      // both ends.
      const double c = opt_text("corners") == QLatin1String("cut") ? 12 : 14;
      QLinearGradient line(c, 0, w - c, 0);
      line.setColorAt(0.0, _alpha(acc, 0));
      line.setColorAt(0.5, _alpha(acc, 235));
      line.setColorAt(1.0, _alpha(acc, 0));
      p.setPen(QPen(QBrush(line), 2));
      p.drawLine(QPointF(c + 1, 1), QPointF(w - c - 1, 1));
    }
    return;
  }

  // Eight outlines, each one unit further out. The pen is wider than that step, so neighbours
  // overlap and leave no gaps. The last one reaches a little over 8 units beyond the content,
  // which the margin around the sheet has to hold.
  for (int i = 1; i <= 8; ++i) {
    const QColor ring = glow ? acc : QColor(0, 0, 0);
    p.setPen(QPen(_alpha(ring, detail::ring_alpha(i, glow, bg)), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(_shape(w, h, i));
  }

  // One alpha for all three stops keeps the panel evenly see-through from top to bottom.
  const int fa = detail::fill_alpha(bg);
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0.0, QColor(26, 28, 26, fa));
  fill.setColorAt(0.4, QColor(15, 16, 15, fa));
  fill.setColorAt(1.0, QColor(8, 9, 8, fa));
  p.fillPath(path, fill);
}

// Any layout text other than "bar" is drawn as a card.
void OverlayView::_draw_content(QPainter& p, double w, double h, const QColor& acc) {
  if (opt_text("layout") == QLatin1String("bar")) {
    _draw_bar(p, w, h, acc);
  } else {
    _draw_card(p, w, h, acc);
  }
}

// A 32 px picture is asked for and drawn at 16, which leaves detail to spare on enlarged overlays.
// Without a picture, an accent disc takes the middle of the same 16 px square.
void OverlayView::_draw_logo(QPainter& p, double x, double y, const QColor& acc) const {
  const QPixmap logo = popup_kit::_logo_pixmap(32);
  if (!logo.isNull()) {
    p.drawPixmap(QRectF(x, y, 16, 16), logo, QRectF(logo.rect()));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(acc);
  p.drawEllipse(QRectF(x + 3, y + 3, 10, 10));
}

// Draws the dot and the word, and returns the width used. With `align_right_edge` the given `x` is
// ignored: for an edge at 200 and a word 40 wide, the width is 54 and x becomes 146. The pulsing
// halo appears only while running and reaches 2.5 px left of x.
int OverlayView::_draw_status(QPainter& p, double x, double cy, const QColor& acc,
                              std::optional<double> align_right_edge) const {
  const bool running = state.running;
  const QString word = running ? QStringLiteral("LIVE") : QStringLiteral("OFFLINE");
  const QColor col = running ? acc : RED;
  const QFont f = _font(9, true, 1.2);
  const int tw = QFontMetrics(f).horizontalAdvance(word);
  const int width = 14 + tw;
  if (align_right_edge) x = *align_right_edge - width;
  p.setPen(Qt::NoPen);
  if (running) {
    p.setBrush(_alpha(col, 40 + 60 * _pulse()));
    p.drawEllipse(QPointF(x + 4, cy), 6.5, 6.5);
  }
  p.setBrush(col);
  p.drawEllipse(QPointF(x + 4, cy), 3.2, 3.2);
  p.setFont(f);
  p.setPen(col);
  p.drawText(QRectF(x + 14, cy - 9, tw + 4, 18), LEFT, word);
  return width;
}

void OverlayView::_draw_grip(QPainter& p, double x, double y) const {
  if (opt_bool("locked")) return;
  p.setPen(Qt::NoPen);
  p.setBrush(white(70));
  for (int dx : {0, 4})
    for (int dy : {0, 4, 8}) p.drawEllipse(QPointF(x + dx, y + dy), 1.1, 1.1);
}

// Draws the ten slots, used by both layouts; the card adds digits and the bar does not.
void OverlayView::_draw_pips(QPainter& p, double x, double cy, double pip, double gap, const QColor& acc,
                             bool digits) const {
  // A flash belongs to one slot, so its level is given for that slot and 0 for the others. Both
  // maps are read with at() and must hold the "capture" and "playback" keys.
  const auto level = [this](const char* kind, int i) {
    const QString k = QString::fromLatin1(kind);
    const std::optional<int> slot = flash_slot.at(k);
    return slot && *slot == i ? flash.at(k) : 0.0;
  };
  const double radius = detail::pip_radius(pip);
  for (int i = 0; i < 10; ++i) {
    const QRectF r(x + i * (pip + gap), cy - pip / 2, pip, pip);
    // A slot list shorter than ten is accepted: the slots beyond its end show as empty.
    const bool filled = i < static_cast<int>(state.slots_.size()) && state.slots_[i];
    const double fc = level("capture", i), fp = level("playback", i);
    const detail::PipColors c = detail::pip_colors(filled, fc, fp, acc);
    p.setBrush(c.fill);
    p.setPen(QPen(c.edge, 1));
    p.drawRoundedRect(r, radius, radius);
    if (digits) {
      p.setFont(_font(9, true));
      p.setPen(c.ink);
      p.drawText(r, Qt::AlignCenter, QString::number(i));
    }
    // The mark under the last played slot waits until that slot has stopped flashing.
    if (last_played_slot == i && fc <= 0 && fp <= 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(acc);
      p.drawRect(QRectF(r.left() + 2, r.top() + pip + 1.5, r.width() - 4, 1.5));
    }
  }
}

// Works downwards with `y` as the cursor, each part adding its own height; the height argument is
// unused, so the size of the card has to be worked out from the same steps.
void OverlayView::_draw_card(QPainter& p, double w, double, const QColor& acc) {
  const double x0 = 14, x1 = w - 14;
  double y = 12;
  const bool header = opt_bool("show_header");
  if (header) {
    const double cy = y + HEAD_H / 2.0;
    _draw_logo(p, x0, cy - 8, acc);
    p.setFont(_font(10, true, 1.8, true));
    p.setPen(QColor(0xf2, 0xf4, 0xf2));
    p.drawText(QRectF(x0 + 24, cy - 10, 140, 20), LEFT, QStringLiteral("VORLIX"));
    _draw_grip(p, w - 10, cy - 4);
    // Unlocked, the status ends 8 px earlier, at w - 22, to stay clear of the grip dots that begin
    // near w - 11.
    if (opt_bool("show_status")) _draw_status(p, 0, cy, acc, opt_bool("locked") ? x1 : x1 - 8);
    y += HEAD_H + 3;
    QLinearGradient sep(x0, 0, x1, 0);
    sep.setColorAt(0.0, _alpha(acc, 0));
    sep.setColorAt(0.5, _alpha(acc, 90));
    sep.setColorAt(1.0, _alpha(acc, 0));
    p.setPen(QPen(QBrush(sep), 1));
    p.drawLine(QPointF(x0, y), QPointF(x1, y));
    y += 5;
  } else {
    _draw_grip(p, w - 10, 9);
  }

  const auto rows = _rows();
  // With the header on, an empty row list simply leaves the header standing alone.
  if (rows.empty() && !header) {
    p.setFont(_font(11));
    p.setPen(white(110));
    p.drawText(QRectF(x0, y, x1 - x0, 22), Qt::AlignCenter, QStringLiteral("Nothing selected"));
    return;
  }
  const QFont lab_f = _font(10, true, 1.1);
  const QFont val_f = _font(12, true);
  for (const Row& row : rows) {
    if (row.kind == QLatin1String("slots")) {
      // The gap spreads ten 20 px pips over the full row: for a row 236 wide it is (236 - 200) / 9
      // = 4, and 10 * 20 + 9 * 4 fills the 236 exactly.
      _draw_pips(p, x0, y + SLOT_H / 2.0 - 1, 20, (x1 - x0 - 200) / 9, acc, true);
      y += SLOT_H;
      continue;
    }
    double f = 0.0;
    if (row.key == QLatin1String("capture")) f = flash.at(QStringLiteral("capture"));
    if (row.key == QLatin1String("playback")) f = flash.at(QStringLiteral("playback"));
    // The flash tints the row and adds a 2 px bar at its left edge, both fading with f: at 0.5
    // their alphas are 23 and 115. It is painted before the texts so that they stay on top.
    if (f > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(_alpha(acc, 46 * f));
      p.drawRoundedRect(QRectF(x0 - 6, y + 1, x1 - x0 + 12, ROW_H - 2), 4, 4);
      p.setBrush(_alpha(acc, 230 * f));
      p.drawRoundedRect(QRectF(x0 - 6, y + 4, 2, ROW_H - 8), 1, 1);
    }
    p.setFont(lab_f);
    p.setPen(white(190));
    p.drawText(QRectF(x0, y, 110, ROW_H), LEFT, row.label);
    _draw_value(p, row.key, x1, y, acc, val_f, f);
    y += ROW_H;
  }
}

// Draws the right-hand side of a card row. A key that is not handled below draws nothing.
void OverlayView::_draw_value(QPainter& p, const QString& key, double x1, double y, const QColor& acc,
                              const QFont& val_f, double flash_level) const {
  const QColor dim = white(175);
  const QColor bright = flash_level == 0 ? acc : _mix(acc, WHITE, 0.55 * flash_level);
  const double cy = y + ROW_H / 2.0;
  const QRectF full(14, y, x1 - 14, ROW_H);
  p.setFont(val_f);
  const auto value = [&](const QColor& pen, const QString& text) {
    p.setPen(pen);
    p.drawText(full, RIGHT, text);
  };
  if (key == QLatin1String("status")) {
    _draw_status(p, 0, cy, acc, x1);
  } else if (key == QLatin1String("profile")) {
    value(bright, profile_text(state.profile));
  } else if (key == QLatin1String("uptime")) {
    if (state.running) value(bright, fmt_uptime(static_cast<double>(state.uptime)));
    else value(dim, QStringLiteral("--:--:--"));
  } else if (key == QLatin1String("volume")) {
    value(bright, QString::number(state.volume) + QLatin1Char('%'));
  } else if (key == QLatin1String("buffer")) {
    value(bright, buffer_text(state.buffer));
  } else if (key == QLatin1String("capture") || key == QLatin1String("playback")) {
    const bool cap = key == QLatin1String("capture");
    const std::optional<double>& ts = cap ? state.cap_time : state.play_time;
    const std::optional<int>& slot = cap ? state.cap_slot : state.play_slot;
    // Without a time there is nothing to report, so a lone dash is shown and the slot is not
    // looked at.
    if (!ts) {
      value(dim, QStringLiteral("-"));
      return;
    }
    const QString when =
        opt_text("time_style") == QLatin1String("ago") ? fmt_ago(*ts) : fmt_clock(*ts, opt_bool("clock_24h"));
    const QFont tf = _font(11);
    const int tw = QFontMetrics(tf).horizontalAdvance(when);
    p.setFont(tf);
    p.setPen(dim);
    p.drawText(QRectF(x1 - tw - 2, y, tw + 2, ROW_H), RIGHT, when);
    QString text = QStringLiteral("Slot ") + (slot ? QString::number(*slot) : QStringLiteral("-"));
    if (!cap && !state.play_effect.isEmpty()) text += QStringLiteral("  ") + state.play_effect;
    if (cap && state.cap_silent)
      text += state.cap_kept ? QStringLiteral("  silent, clip kept") : QStringLiteral("  silent");
    // The text runs from 88 to 10 px before the time. With x1 286 and a time 50 wide, room is 136:
    // the text ends at 224 and the time's box starts at 234. What does not fit is elided, with a
    // floor of 30 on the width used for that.
    const double room = x1 - tw - 12 - 88;
    const QString cut = QFontMetrics(val_f).elidedText(text, Qt::ElideRight, static_cast<int>(std::max(30.0, room)));
    p.setFont(val_f);
    p.setPen(bright);
    p.drawText(QRectF(88, y, room, ROW_H), RIGHT, cut);
  }
}

// Walks the measured items from left to right. `items` and `widths` run side by side, and the
// offsets used here must agree with those widths, or an item would run into the next separator.
void OverlayView::_draw_bar(QPainter& p, double w, double h, const QColor& acc) {
  const BarMeasure m = _bar_measure();
  const double cy = h / 2;
  if (m.items.empty()) {
    p.setFont(_font(11));
    p.setPen(white(110));
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QStringLiteral("Nothing selected"));
    return;
  }
  double x = 14;
  const QFont lab_f = _font(10, true, 0.9);
  const QFont val_f = _font(12, true);
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    const BarItem& it = m.items[i];
    const int iw = m.widths[i];
    // A separator takes 17 px: after an item ending at 54 the line stands at 62 and the next item
    // starts at 71.
    if (i > 0) {
      p.setPen(QPen(white(34), 1));
      p.drawLine(QPointF(x + 8, cy - 8), QPointF(x + 8, cy + 8));
      x += 17;
    }
    if (it.kind == QLatin1String("logo")) {
      _draw_logo(p, x, cy - 8, acc);
    } else if (it.kind == QLatin1String("status")) {
      _draw_status(p, x, cy, acc);
    } else if (it.kind == QLatin1String("slots")) {
      _draw_pips(p, x, cy, 7, 3, acc, false);
    } else {
      double f = 0.0;
      // The flashes are matched by the visible label, so renaming "REC" or "PLAY" where the items
      // are built would silently switch off the highlight.
      if (it.label == QLatin1String("REC")) f = flash.at(QStringLiteral("capture"));
      if (it.label == QLatin1String("PLAY")) f = flash.at(QStringLiteral("playback"));
      if (f > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(_alpha(acc, 50 * f));
        // The highlight reaches 6 px past the item on both sides and so stops short of the
        // separator, 8 px away.
        p.drawRoundedRect(QRectF(x - 6, cy - 11, iw + 12, 22), 5, 5);
      }
      p.setFont(lab_f);
      p.setPen(white(190));
      const int lw = QFontMetrics(lab_f).horizontalAdvance(it.label);
      p.drawText(QRectF(x, cy - 9, lw + 2, 18), LEFT, it.label);
      p.setFont(val_f);
      p.setPen(f != 0 ? _mix(acc, WHITE, 0.55 * f) : acc);
      p.drawText(QRectF(x + lw + 6, cy - 9, iw - lw - 4, 18), LEFT, it.value);
    }
    x += iw;
  }
  _draw_grip(p, w - 10, cy - 4);
}

}  // namespace vorlix::overlay_ui
