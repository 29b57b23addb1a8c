/*
 * Paints the microphone test window's header, status strip, level scope and detail row. The
 * widgets here neither measure nor time anything: each paint event draws from the fields its
 * widget holds at that moment, so whoever changes a field must also call update(). Levels arrive
 * in dB and pass through two shared mappings, _norm for position and _zone_color for colour, which
 * keeps the scope's curve, bands and meter in agreement. A state key becomes label, colour and
 * advice through state_text.
 */
#include "dialogs/mic_test/mic_test_dialog_widgets.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "kit/popup_kit.h"

namespace vorlix::mic_test_dialog {

namespace {

// A spacing of 0 leaves the font's own letter spacing alone; any other value is an absolute number
// of pixels added between letters.
QFont font_of(double pt, bool bold, double spacing = 0.0) {
  QFont f(QString::fromLatin1(popup_kit::FONT));
  f.setPointSizeF(pt);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  if (spacing != 0.0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

QColor col(const char* hex) { return QColor(QLatin1String(hex)); }

QColor with_alpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

void begin(QPainter& p) { p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing); }

}  // namespace

// Returns a reference into STATES, not a copy. An unknown key gets the first entry, so a paint
// always has a label and a colour to use.
const StateText& state_text(const QString& key) {
  for (const StateText& s : STATES)
    if (key == QLatin1String(s.key)) return s;
  return STATES[0];
}

// Maps DB_FLOOR to 0 and 0 dB to 1, linearly in dB; half of DB_FLOOR gives 0.5. The clamp matters
// because digital silence reaches _db's -120, which must not be drawn below the plot should the
// floor lie higher.
double _norm(double db) { return std::clamp((db - DB_FLOOR) / (0.0 - DB_FLOOR), 0.0, 1.0); }

// Both limits belong to the louder zone: a level of exactly DB_LOUD is red, and one of exactly
// DB_QUIET is green.
QColor _zone_color(double db) {
  if (db >= DB_LOUD) return col(RED);
  if (db >= DB_QUIET) return col(GREEN);
  return col(AMBER);
}

namespace detail {

Header::Header(QWidget* parent) : QWidget(parent) { setFixedHeight(158); }

void Header::paintEvent(QPaintEvent*) { popup_kit::paint_header(this, QString(), QStringLiteral("Microphone Test")); }

// Rounds to whole decibels, so -17.6 reads "-18".
QString level_text(double db) { return QString::asprintf("%.0f", db); }

}  // namespace detail

// --- Status strip ---

StatusStrip::StatusStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(58); }

void StatusStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  begin(p);
  const double w = width();
  // The tests below use the key of the entry found, not the raw state, so an unknown state is
  // drawn consistently as the first entry.
  const StateText& st = state_text(state);
  const QString key = QLatin1String(st.key);
  const QString label = QLatin1String(st.label);
  const QColor colour = col(st.colour);
  const bool idle = key == QLatin1String("idle");
  const bool error = key == QLatin1String("error");
  QString advice = QString::fromUtf8(st.advice);
  if (error)
    advice = error_text.isEmpty() ? QStringLiteral("Check the device is connected and not in use by another app.")
                                  : error_text;

  const QFont number_font = font_of(26, true);
  const QFont unit_font = font_of(10, true);
  const QFontMetrics number_fm(number_font);
  const int unit_w = QFontMetrics(unit_font).horizontalAdvance(QStringLiteral("dB"));

  // Idle and error have no level to show. Otherwise the number is placed from the right edge: the
  // unit ends there and the number ends 6 px before it, so its last digit stays put as its width
  // changes.
  if (!idle && !error) {
    p.setFont(unit_font);
    p.setPen(col(TEXT_MUTED));
    p.drawText(QPointF(static_cast<int>(w - unit_w), 40), QStringLiteral("dB"));
    const QString number = detail::level_text(level);
    p.setFont(number_font);
    p.setPen(col(TEXT_PRIMARY));
    p.drawText(QPointF(static_cast<int>(w - unit_w - 6 - number_fm.horizontalAdvance(number)), 40), number);
  }
  // The band the number takes when it is shown; the advice never runs into it.
  const int reserved = unit_w + 6 + number_fm.horizontalAdvance(QStringLiteral("-60")) + 20;

  const QFont pill_font = font_of(7, true, 1.5);
  // The 32 px are 21 before the label, which hold the dot, and 11 after it.
  const double pill_w = QFontMetrics(pill_font).horizontalAdvance(label) + 32;
  const QRectF pill(0.5, 4.5, pill_w, 22);
  p.setPen(QPen(with_alpha(colour, idle ? 60 : 110), 1));
  p.setBrush(with_alpha(colour, idle ? 14 : 26));
  p.drawRoundedRect(pill, 11, 11);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(pill.left() + 12, pill.center().y()), 3.5, 3.5);
  p.setFont(pill_font);
  p.setPen(idle ? col(TEXT_SECOND) : colour);
  p.drawText(QRectF(pill.left() + 21, pill.top(), pill_w - 21, 22), Qt::AlignLeft | Qt::AlignVCenter, label);

  const QFont advice_font = font_of(10, false);
  p.setFont(advice_font);
  p.setPen(col(TEXT_SECOND));
  p.drawText(QPointF(2, 50),
             QFontMetrics(advice_font).elidedText(advice, Qt::ElideRight, static_cast<int>(w - reserved)));
}

// --- Level scope ---

LevelScope::LevelScope(QWidget* parent) : QWidget(parent), values(SAMPLES, DB_FLOOR) { setFixedHeight(236); }

// The constructor fills the history with DB_FLOOR, so each push adds the newest value at the end
// and drops the oldest, and the length stays at SAMPLES. It does not ask for a repaint.
void LevelScope::push(double db) {
  values.push_back(db);
  if (values.size() > static_cast<std::size_t>(SAMPLES))
    values.erase(values.begin(), values.end() - SAMPLES);
}

void LevelScope::paintEvent(QPaintEvent*) {
  QPainter p(this);
  begin(p);
  const double w = width(), h = height();
  // The plot and the meter share the vertical span gy to gy + gh. At a width of 600 the plot runs
  // from x = 18 to 550 and the meter from 566 to 582, leaving the same 18 px margin on the right.
  const double gx = 18, gy = 18;
  const double gh = h - 36 - 18;
  const double gw = w - 36 - 16 - 16;
  const double mx = gx + gw + 16, meter_w = 16;
  const double ay = gy + gh + 4;
  // Screen y grows downwards, so louder is smaller: at the fixed height of 236, gh is 182, 0 dB
  // lands on y = 18 and DB_FLOOR on y = 200.
  auto y_of = [&](double db) { return gy + gh - _norm(db) * gh; };

  p.setPen(QPen(col(BORDER_HI), 1));
  p.setBrush(col(SURFACE));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 12, 12);

  struct Band {
    const char* name;
    double top, bottom;
    const char* colour;
    int alpha;
  };
  const Band bands[] = {{"TOO LOUD", 0.0, DB_LOUD, RED, 12},
                        {"IDEAL", DB_LOUD, DB_QUIET, GREEN, 16},
                        {"TOO QUIET", DB_QUIET, DB_FLOOR, AMBER, 12}};
  const QFont band_font = font_of(7, true, 1.4);
  for (const Band& b : bands) {
    const double y0 = y_of(b.top), y1 = y_of(b.bottom);
    const QColor c = col(b.colour);
    p.setPen(Qt::NoPen);
    p.setBrush(with_alpha(c, b.alpha));
    p.drawRect(QRectF(gx, y0, gw, y1 - y0));
    p.setFont(band_font);
    p.setPen(with_alpha(c, 120));
    p.drawText(QRectF(gx + 10, y0 + 5, 120, 14), Qt::AlignLeft | Qt::AlignTop, QLatin1String(b.name));
  }

  for (double limit : {DB_LOUD, DB_QUIET}) {
    const double y = y_of(limit);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1, Qt::DashLine));
    p.drawLine(QPointF(gx, y), QPointF(gx + gw, y));
  }

  const QColor muted = col(TEXT_MUTED);
  p.setFont(font_of(7, false));
  p.setPen(muted);
  // The caption is fixed text: it holds only while SAMPLES and the rate of push calls together
  // span five seconds, so change them together.
  p.drawText(QRectF(gx, ay, 60, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("5s ago"));
  p.drawText(QRectF(gx + gw - 60, ay, 60, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("now"));

  // The clip keeps the curve's stroke and the dot inside the plot. It must be undone by the
  // restore below, or the meter to the right of the plot would not appear.
  p.save();
  p.setClipRect(QRectF(gx, gy, gw, gh));
  const std::size_t n = values.size();
  if (n > 0) {
    // n values have n - 1 gaps, which puts the newest on the right edge: 5 values across 400 px
    // lie 100 px apart. A single value would divide by zero, hence the test.
    const double step = n > 1 ? gw / static_cast<double>(n - 1) : 0.0;
    QPainterPath curve;
    curve.moveTo(gx, y_of(values[0]));
    for (std::size_t i = 1; i < n; ++i) curve.lineTo(gx + static_cast<double>(i) * step, y_of(values[i]));
    // The fill closes a copy of the curve along the plot's floor; the curve itself stays open, so
    // its stroke does not outline the sides and bottom.
    QPainterPath area(curve);
    area.lineTo(gx + gw, gy + gh);
    area.lineTo(gx, gy + gh);
    area.closeSubpath();
    QLinearGradient grad(0, gy, 0, gy + gh);
    grad.setColorAt(0.0, QColor(255, 255, 255, 46));
    grad.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawPath(area);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(235, 235, 235, 230), 1.6));
    p.drawPath(curve);
    if (active) {
      p.setPen(Qt::NoPen);
      p.setBrush(_zone_color(values.back()));
      p.drawEllipse(QPointF(gx + gw - 2, y_of(values.back())), 3.5, 3.5);
    }
  }
  p.restore();

  if (!active) {
    p.setFont(font_of(10, false));
    p.setPen(col(TEXT_SECOND));
    p.drawText(QRectF(gx, gy, gw, gh), Qt::AlignCenter,
               error ? QStringLiteral("Couldn't read from the device") : QStringLiteral("Start talking to see your level"));
  }

  const double gap = 2;
  // The segments and the gaps between them fill gh exactly: with 20 segments and gh = 182, each is
  // (182 - 38) / 20 = 7.2 px high.
  const double seg_h = (gh - gap * (SEGMENTS - 1)) / SEGMENTS;
  // Inactive gives 0, which lies below every segment's middle, so the whole meter is dimmed.
  const double lit = active ? _norm(level) : 0.0;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < SEGMENTS; ++i) {
    // A segment is judged by its middle, for both its zone colour and whether it is lit. With 20
    // segments, the tenth from the bottom (i = 9) lights once the level reaches 0.475 of the
    // scale.
    const double f = (i + 0.5) / SEGMENTS;
    QColor c = _zone_color(DB_FLOOR + f * (0.0 - DB_FLOOR));
    if (f > lit) c.setAlpha(28);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(mx, gy + gh - (i + 1) * seg_h - i * gap, meter_w, seg_h), 1.5, 1.5);
  }

  // Drawn after the segments so that the mark lies over them, centred on the held peak and 2 px
  // wider than the meter on each side.
  if (active) {
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(QRectF(mx - 2, y_of(peak_hold) - 1.5, meter_w + 4, 3), 1.5, 1.5);
  }

  p.setFont(font_of(7, false));
  p.setPen(muted);
  p.drawText(QRectF(mx - 12, ay, meter_w + 24, 14), Qt::AlignCenter, QStringLiteral("LIVE"));
}

// --- Detail row ---

DetailRow::DetailRow(QWidget* parent) : QWidget(parent) { setFixedHeight(36); }

void DetailRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  begin(p);
  const double w = width(), h = height();
  const QFont key_font = font_of(9, false);
  const QFont value_font = font_of(9, true);
  const QFontMetrics key_fm(key_font), value_fm(value_font);

  // Draws one chip at x and returns its width, from which the caller places the next one.
  auto chip = [&](double x, const QString& key, const QString& value, const QColor& dot, double max_w) {
    const int key_w = key_fm.horizontalAdvance(key);
    // The 52 px are the fixed parts of cw (30 + 6 + 16), so eliding the value keeps the chip
    // within max_w: with max_w 300 and a 70 px key, the value gets at most 178.
    const QString shown = value_fm.elidedText(value, Qt::ElideRight, static_cast<int>(max_w - key_w - 52));
    const double cw = 30 + key_w + 6 + value_fm.horizontalAdvance(shown) + 16;
    const QRectF r(x + 0.5, 4.5, cw, h - 9);
    p.setPen(QPen(col(BORDER_HI), 1));
    p.setBrush(col(SURFACE));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPointF(r.left() + 16, r.center().y()), 3.5, 3.5);
    p.setFont(key_font);
    p.setPen(col(TEXT_MUTED));
    p.drawText(QRectF(r.left() + 28, r.top(), 400, r.height()), Qt::AlignLeft | Qt::AlignVCenter, key);
    p.setFont(value_font);
    p.setPen(col(TEXT_PRIMARY));
    p.drawText(QRectF(r.left() + 28 + key_w + 6, r.top(), 400, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    return cw;
  };

  const QColor green = col(GREEN);
  // The first chip may take up to 62% of the row, and the second gets what is left after a 10 px
  // gap: in a 500 px row at most 310, then at least 180. A long device name can push the away
  // suffix into the elided part; the amber dot still shows the state.
  const double used = source_away ? chip(0, QStringLiteral("Listening on"), source + QLatin1String(SOURCE_AWAY),
                                         col(AMBER), 0.62 * w)
                                   : chip(0, QStringLiteral("Listening on"), source, green, 0.62 * w);
  // On but without its microphone or its way to the chat, the pass-through carries nothing: it
  // does not read as on.
  if (passthrough && lost)
    chip(used + 10, QStringLiteral("Passthrough"), lost_text, col(AMBER), w - used - 10);
  else
    chip(used + 10, QStringLiteral("Passthrough"), passthrough ? QStringLiteral("On") : QStringLiteral("Off"),
         passthrough ? green : QColor(QStringLiteral("#3a3a3a")), w - used - 10);
}

}  // namespace vorlix::mic_test_dialog
