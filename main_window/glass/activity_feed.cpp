#include "main_window/glass/activity_feed.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QColor>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

#include "app/palette.h"
#include "common/clock.h"
#include "kit/seen_watch.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr double kSlideSeconds = 0.3;
constexpr double kFadeSeconds = 0.35;
constexpr double kAnimateSeconds = 0.45;
constexpr int kPitch = ActivityFeed::ROW_H + ActivityFeed::ROW_GAP;

// Index in KINDS of a kind key; a key missing from the table is drawn as "info".
std::size_t kind_index(const QString& key) {
  for (std::size_t i = 0; i < ActivityFeed::KINDS.size(); ++i)
    if (key == QLatin1String(ActivityFeed::KINDS[i].key)) return i;
  return ActivityFeed::KINDS.size() - 1;
}

QStaticText plain(const QString& text) {
  QStaticText s(text);
  s.setTextFormat(Qt::PlainText);  // a line's text is never taken for markup
  return s;
}

// The text as one line: control characters and line or paragraph breaks become spaces.
QString one_line(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = u' ';
  return out;
}

// The newest row fades in; the older ones are dimmer with depth.
double fade_of(int index, double age) { return index == 0 ? std::min(1.0, std::max(0.0, age / kFadeSeconds)) : 1.0; }
double depth_of(int index) { return std::max(0.45, 1.0 - 0.08 * index); }

// `text` cut at the right to `avail` pixels. A text far longer than the room is cut to a
// prefix first, so that a huge line costs no more than a long one; the ellipsis is kept even
// when the prefix happens to fit (zero-width characters).
QString elide(const QFontMetrics& fm, const QString& text, int avail) {
  const qsizetype cap = std::max<qsizetype>(64, 2 * static_cast<qsizetype>(avail));
  if (text.size() <= cap) return fm.elidedText(text, Qt::ElideRight, avail);
  qsizetype cut = cap;
  if (text.at(cut - 1).isHighSurrogate()) --cut;
  const QString prefix = text.left(cut) + QChar(0x2026);
  return fm.elidedText(prefix, Qt::ElideRight, avail);
}

QColor with_alpha(QColor c, double a) {
  c.setAlpha(static_cast<int>(255 * a));
  return c;
}

}  // namespace

ActivityFeed::ActivityFeed(QWidget* parent)
    : QWidget(parent),
      tag_font_("Segoe UI", 7, QFont::Bold),
      text_font_("Segoe UI", 9),
      time_font_("Consolas", 8),
      empty_font_("Segoe UI", 9) {
  tag_font_.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  for (std::size_t i = 0; i < KINDS.size(); ++i) tag_texts_[i] = plain(KINDS[i].tag);
  _anim.setInterval(16);
  connect(&_anim, &QTimer::timeout, this, &ActivityFeed::_anim_tick);
  pause_while_unseen(this, &_anim);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ActivityFeed::_classify(const QString& text) {
  const QString t = text.toLower();
  if (t.contains("engine started")) return "engine";
  if (t.contains("engine stopped")) return "off";
  if (t.startsWith("capture to") && t.contains("clip kept")) return "kept";
  if (t.startsWith("recorded")) return "rec";
  if (t.startsWith("played")) return "play";
  if (t.startsWith("paused") || t.startsWith("resumed")) return "pause";
  if (t.contains("playback stopped")) return "stop";
  if (t.contains("favorite")) return "fav";
  if (t.contains("profile") && (t.contains("switched") || t.contains("loaded"))) return "profile";
  return "info";
}

QString ActivityFeed::_tidy(const QString& text) {
  static const QRegularExpression to_slot(R"(\bto Profile (\d+), Slot (\d+))");
  static const QRegularExpression slot(R"(\bProfile (\d+), Slot (\d+))");
  static const QRegularExpression saved(R"(^Slot (\d+) saved as favorite$)");
  static const QRegularExpression restored(R"(^Slot (\d+) restored from favorite$)");
  static const QRegularExpression deleted(R"(^Slot (\d+) favorite deleted$)");
  static const QRegularExpression lead(R"(^(Recorded|Played) )");
  static const QRegularExpression kept(R"(^Capture to Profile (\d+), Slot (\d+) heard nothing - clip kept$)");
  QString t = text;
  // The feed is narrow (about 22 characters beside the tag and the time): the tag "KEPT" says
  // the clip stayed, the text what happened and where; the profile is the one in use.
  t.replace(kept, QStringLiteral("Heard nothing \u00b7 Slot \\2"));
  t.replace(to_slot, QStringLiteral("Slot \\2 \u00b7 P\\1"));
  t.replace(slot, QStringLiteral("Slot \\2 \u00b7 P\\1"));
  t.replace(saved, QStringLiteral("Saved Slot \\1"));
  t.replace(restored, QStringLiteral("Restored Slot \\1"));
  t.replace(deleted, QStringLiteral("Removed Slot \\1"));
  t.replace(lead, QString());
  t.replace(QStringLiteral(" - "), QStringLiteral(" \u00b7 "));
  return t;
}

void ActivityFeed::add_message(const QString& message) {
  static const QRegularExpression stamped(R"(^\[(\d{1,2}:\d{2}(?::\d{2})?)\]\s*(.*)$)");
  const QString trimmed = message.trimmed();
  const QRegularExpressionMatch m = stamped.match(trimmed);
  QString stamp, raw;
  if (m.hasMatch()) {
    stamp = m.captured(1);
    raw = m.captured(2);
  } else {
    stamp = local_time().toString("HH:mm");
    raw = trimmed;
  }
  Row row;
  row.time = stamp;
  row.text = _tidy(raw);
  row.kind = _classify(raw);
  row.born = common::monotonic();
  _items.push_front(std::move(row));
  while (_items.size() > static_cast<std::size_t>(MAX_ITEMS)) _items.pop_back();
  if (!_anim.isActive()) _anim.start();
  update();
}

void ActivityFeed::_anim_tick() {
  if (_items.empty() || common::monotonic() - _items.front().born > kAnimateSeconds) _anim.stop();
  update();
}

int ActivityFeed::_slide_top(double newest_age) {
  const double slide = std::max(0.0, 1.0 - newest_age / kSlideSeconds);
  return -static_cast<int>(kPitch * slide * slide);
}

double ActivityFeed::_row_alpha(int index, double age) {
  return fade_of(index, age) * depth_of(index);
}

void ActivityFeed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const int w = width();
  const int h = height();

  if (_items.empty()) {
    p.setPen(QColor(110, 110, 110));
    p.setFont(empty_font_);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No activity yet"));
    return;
  }

  const double now = common::monotonic();
  const QColor accent(ACCENT_GREEN);
  const QFontMetrics time_metrics(time_font_);
  const QFontMetrics text_metrics(text_font_);
  const QFontMetrics tag_metrics(tag_font_);
  constexpr int x0 = 10 + 50 + 2;  // after the tag column
  int y = _slide_top(now - _items.front().born);
  int i = 0;
  for (const Row& row : _items) {
    if (y + ROW_H > h) break;
    const double age = now - row.born;
    const double fade = fade_of(i, age);
    const double depth = depth_of(i);
    const double a = fade * depth;

    if (i == 0) {
      QLinearGradient wash(0, 0, w, 0);
      wash.setColorAt(0, QColor(57, 255, 20, static_cast<int>(26 * fade)));
      wash.setColorAt(1, QColor(57, 255, 20, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(wash);
      p.drawRoundedRect(QRect(0, y, w, ROW_H), 5, 5);
    }

    const std::size_t k = kind_index(row.kind);
    // A warning's tag keeps its own colour on every row: it must not pass for a green one.
    const bool warning = row.kind == "off" || row.kind == "kept";
    const QColor tag_colour = warning ? QColor(KINDS[k].colour) : i == 0 ? accent : QColor(120, 120, 120);
    p.setFont(tag_font_);
    p.setPen(with_alpha(tag_colour, a));
    p.drawStaticText(QPointF(10, y + (ROW_H - tag_metrics.height()) / 2), tag_texts_[k]);

    if (row.time_width < 0) {
      row.time_width = time_metrics.horizontalAdvance(row.time);
      row.shown_time = plain(row.time);
    }
    const int tw = row.time_width;
    const int avail = w - x0 - tw - 16;
    if (row.elided_for != avail) {
      row.elided = avail > 0 ? elide(text_metrics, one_line(row.text), avail) : QString();
      row.shown_text = plain(row.elided);
      row.elided_for = avail;
    }
    p.setFont(time_font_);
    p.setPen(with_alpha(QColor(105, 105, 105), a));
    p.drawStaticText(QPointF(w - tw - 8, y + (ROW_H - time_metrics.height()) / 2), row.shown_time);

    if (avail > 0) {
      p.setFont(text_font_);
      p.setPen(with_alpha(i == 0 ? QColor(240, 240, 240) : QColor(190, 190, 190), a));
      p.drawStaticText(QPointF(x0, y + (ROW_H - text_metrics.height()) / 2), row.shown_text);
    }

    p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(12 * depth)), 1));
    p.drawLine(8, y + ROW_H + ROW_GAP / 2, w - 8, y + ROW_H + ROW_GAP / 2);
    y += kPitch;
    ++i;
  }
}

}  // namespace vorlix::vorlix_gui_qt
