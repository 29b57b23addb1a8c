// The overlay view's model and layout: which card rows and bar items are shown and how large
// the content is. Nothing is cached: the bar's width follows its texts at every measure.
#include <cmath>

#include <QFontMetrics>

#include "overlay/overlay_ui.h"

namespace vorlix::overlay_ui {

// The options and the record are set in the initialiser list because fitting reads both; the
// widget therefore has a valid fixed size before any setter is called.
OverlayView::OverlayView(QWidget* parent) : QWidget(parent), opts(DEFAULTS), state(empty_state()) {
  setAttribute(Qt::WA_TranslucentBackground);
  fit_to_content();
}

// The stored type must match exactly: an integer 1 is not taken as true but falls through to the
// default. A name that DEFAULTS lacks too reads as false.
bool OverlayView::opt_bool(const char* name) const {
  auto it = opts.find(name);
  if (it != opts.end() && it->is_boolean()) return it->get<bool>();
  auto d = DEFAULTS.find(name);
  return d != DEFAULTS.end() && d->is_boolean() && d->get<bool>();
}

int OverlayView::opt_int(const char* name) const {
  auto it = opts.find(name);
  if (it != opts.end() && it->is_number_integer()) return static_cast<int>(it->get<long long>());
  auto d = DEFAULTS.find(name);
  return d != DEFAULTS.end() && d->is_number_integer() ? d->get<int>() : 0;
}

QString OverlayView::opt_text(const char* name) const {
  auto it = opts.find(name);
  if (it != opts.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  auto d = DEFAULTS.find(name);
  return d != DEFAULTS.end() && d->is_string() ? QString::fromStdString(d->get<std::string>()) : QString();
}

// Any option may change the rows, the layout or the scale, so the size is always refitted before
// the repaint is requested.
void OverlayView::set_options(const json& options) {
  opts = options;
  fit_to_content();
  update();
}

void OverlayView::set_state(const OverlayState& s) {
  state = s;
  // Only a record that names a slot overwrites the remembered one, so it outlives later records
  // without a playback.
  if (state.play_slot) last_played_slot = state.play_slot;
  // Bar widths depend on the texts in the record, which change as times advance. The card's size
  // depends on options alone, so it needs no refit here.
  if (opt_text("layout") == QLatin1String("bar")) fit_to_content();
  update();
}

void OverlayView::trigger_flash(const QString& kind, std::optional<int> slot) {
  // Unknown kinds stop here; otherwise operator[] below would insert new entries into both maps.
  if (!flash.contains(kind)) return;
  flash[kind] = 1.0;
  flash_slot[kind] = slot;
  update();
}

// Builds the card's rows from the options alone, in display order. Because the record plays no
// part, the card keeps its height while values change.
std::vector<OverlayView::Row> OverlayView::_rows() const {
  std::vector<Row> rows;
  auto add = [&](bool on, const char* kind, const char* key, const char* label) {
    if (on) rows.push_back({QString::fromLatin1(kind), QString::fromLatin1(key), QString::fromLatin1(label)});
  };
  // Status gets its own row only while the header is hidden; the bar, by contrast, shows its
  // status item whether or not the logo is on.
  add(opt_bool("show_status") && !opt_bool("show_header"), "kv", "status", "STATUS");
  add(opt_bool("show_profile"), "kv", "profile", "PROFILE");
  add(opt_bool("show_capture"), "kv", "capture", "CAPTURE");
  add(opt_bool("show_playback"), "kv", "playback", "PLAYBACK");
  add(opt_bool("show_uptime"), "kv", "uptime", "UPTIME");
  add(opt_bool("show_volume"), "kv", "volume", "VOLUME");
  add(opt_bool("show_buffer"), "kv", "buffer", "CLIP LENGTH");
  add(opt_bool("show_slots"), "slots", "slots", "");
  return rows;
}

// Adds up the height from the top margin to the bottom one. A header, three value rows and the
// slot row give 12 + 32 + 66 + 30 + 12 = 152; with nothing chosen it is 12 + 22 + 12 = 46.
QSize OverlayView::_card_size() const {
  int h = 12;
  const bool header = opt_bool("show_header");
  if (header) h += HEAD_H + 8;
  const auto rows = _rows();
  for (const Row& r : rows) h += r.kind == QLatin1String("slots") ? SLOT_H : ROW_H;
  if (!header && rows.empty()) h += 22;  // the "Nothing selected" line
  h += 12;
  return {CARD_W, h};
}

std::vector<OverlayView::BarItem> OverlayView::_bar_items() const {
  std::vector<BarItem> items;
  auto add = [&](bool on, const char* kind, const char* label = "", const QString& value = QString()) {
    if (on) items.push_back({QString::fromLatin1(kind), QString::fromLatin1(label), value});
  };
  add(opt_bool("show_header"), "logo");
  add(opt_bool("show_status"), "status");
  // The plain if, rather than add's own flag, keeps the value text from being formatted for a
  // hidden item, since arguments are evaluated before the call.
  if (opt_bool("show_profile")) add(true, "kv", "PROFILE", profile_text(state.profile));
  if (opt_bool("show_capture")) add(true, "kv", "REC", _slot_text(QStringLiteral("capture")));
  if (opt_bool("show_playback")) add(true, "kv", "PLAY", _slot_text(QStringLiteral("playback")));
  if (opt_bool("show_uptime"))
    add(true, "kv", "UP", state.running ? fmt_uptime(static_cast<double>(state.uptime)) : QStringLiteral("--:--:--"));
  if (opt_bool("show_volume")) add(true, "kv", "VOL", QString::number(state.volume) + QLatin1Char('%'));
  if (opt_bool("show_buffer")) add(true, "kv", "BUF", buffer_text(state.buffer));
  add(opt_bool("show_slots"), "slots");
  return items;
}

// Measures each item with the font for its kind; widths[i] belongs to items[i], so both lists must
// stay in step. The items are returned along with the widths, so a caller can use the very texts
// that were measured.
OverlayView::BarMeasure OverlayView::_bar_measure() const {
  BarMeasure m;
  m.items = _bar_items();
  const QFontMetrics lab(_font(10, true, 0.9));
  const QFontMetrics val(_font(12, true));
  const QFontMetrics status(_font(9, true, 1.2));
  int sum = 0;
  for (const BarItem& it : m.items) {
    int w = 0;
    if (it.kind == QLatin1String("logo")) {
      w = 16;
    } else if (it.kind == QLatin1String("status")) {
      w = 14 + status.horizontalAdvance(state.running ? QStringLiteral("LIVE") : QStringLiteral("OFFLINE"));
    } else if (it.kind == QLatin1String("slots")) {
      w = 97;
    } else {
      w = lab.horizontalAdvance(it.label) + 6 + val.horizontalAdvance(it.value);
    }
    m.widths.push_back(w);
    sum += w;
  }
  const int n = static_cast<int>(m.items.size());
  // The 17 is counted between items only, hence n - 1. Logo and slots give 14 + 16 + 97 + 17 + 14
  // + 12 = 170. A logo alone comes to 56 and is raised to the minimum of 90 below; an empty bar
  // takes 150.
  m.width = n == 0 ? 150 : 14 + sum + 17 * (n - 1) + 14 + 12;
  if (m.width < 90) m.width = 90;
  return m;
}

QSize OverlayView::content_size() const {
  if (opt_text("layout") == QLatin1String("bar")) return {_bar_measure().width, BAR_H};
  return _card_size();
}

// Converts content units to widget pixels, with the glow margin scaled along with the content.
// Rounding up keeps a fractional last pixel from being cut off: a card at 85 % is (280 + 28) *
// 0.85 = 261.8, so 262 wide.
void OverlayView::fit_to_content() {
  const QSize c = content_size();
  const double s = opt_int("scale") / 100.0;
  setFixedSize(static_cast<int>(std::ceil((c.width() + 2 * PAD) * s)), static_cast<int>(std::ceil((c.height() + 2 * PAD) * s)));
}

QString OverlayView::_slot_text(const QString& key) const {
  const bool cap = key == QLatin1String("capture");
  const std::optional<double>& t = cap ? state.cap_time : state.play_time;
  const std::optional<int>& slot = cap ? state.cap_slot : state.play_slot;
  // The time decides whether there was an event at all; a slot without a time is not shown. A time
  // without a slot still gives "-" followed by the time.
  if (!t) return QStringLiteral("-");
  const QString when = opt_text("time_style") == QLatin1String("ago") ? fmt_ago(*t) : fmt_clock(*t, opt_bool("clock_24h"));
  QString text = slot ? QString::number(*slot) : QStringLiteral("-");
  // The silent note applies to captures only, and "kept" matters only when the capture was silent:
  // slot 4 may read "4 silent, kept  21:05:03".
  if (cap && state.cap_silent) text += state.cap_kept ? QStringLiteral(" silent, kept") : QStringLiteral(" silent");
  return text + QStringLiteral("  ") + when;
}

}  // namespace vorlix::overlay_ui
