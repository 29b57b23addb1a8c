// The overlay view's model and layout: rows, bar items, measured widths and fitted sizes.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "common/clock.h"
#include "overlay/overlay_ui.h"

namespace ov = vorlix::overlay_ui;
using vorlix::common::json;
using Row = ov::OverlayView::Row;
using Item = ov::OverlayView::BarItem;

namespace {

// Starts from a full copy of the defaults on each call, so a test names just what differs and
// nothing carries over from its earlier options.
json options(std::initializer_list<std::pair<const char*, json>> changes) {
  json o = ov::DEFAULTS;
  for (const auto& [k, v] : changes) o[k] = v;
  return o;
}

// Takes the options by value, so it can be laid over the result of options() to keep a layout or
// time style while switching every row and item flag together.
json all_shown(bool on, json o = ov::DEFAULTS) {
  for (const char* k : {"show_header", "show_status", "show_profile", "show_capture", "show_playback", "show_uptime",
                        "show_slots", "show_volume", "show_buffer"})
    o[k] = on;
  return o;
}

int adv(const QFont& f, const QString& text) { return QFontMetrics(f).horizontalAdvance(text); }
// Label and value widths with the 6-pixel gap between them. Measuring with the view's own fonts
// keeps the expected sizes right whatever fonts the machine has.
int kv_width(const QString& label, const QString& value) {
  return adv(ov::_font(10, true, 0.9), label) + 6 + adv(ov::_font(12, true), value);
}

}  // namespace

TEST(OverlayView, NewViewIsTheDefaultCard) {
  ov::OverlayView v;
  EXPECT_TRUE(v.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(v.opts, ov::DEFAULTS);
  EXPECT_EQ(v.state, ov::empty_state());
  EXPECT_EQ(v.flash.at("capture"), 0.0);
  EXPECT_FALSE(v.flash_slot.at("playback"));
  EXPECT_FALSE(v.last_played_slot);
  const std::vector<Row> rows{{"kv", "profile", "PROFILE"}, {"kv", "capture", "CAPTURE"}, {"kv", "playback", "PLAYBACK"},
                              {"kv", "uptime", "UPTIME"},   {"slots", "slots", ""}};
  EXPECT_EQ(v._rows(), rows);
  // Height: 12 padding + 32 header + 4 rows of 22 + 30 for the slots + 12 padding = 174.
  EXPECT_EQ(v.content_size(), QSize(280, 174));
  // The window is 28 pixels larger than the content both ways, 14 on each side.
  EXPECT_EQ(v.size(), QSize(308, 202));
}

TEST(OverlayView, ScaleFitsUpToWholePixels) {
  ov::OverlayView v;
  const struct {
    int scale;
    QSize size;
  } cases[] = {{125, {385, 253}}, {60, {185, 122}}, {200, {616, 404}}, {100, {308, 202}}};
  // Sizes round up so that scaled content is never cut: at 125 the height is 202 * 1.25 = 252.5,
  // giving 253; at 60 the width is 184.8, giving 185.
  for (const auto& c : cases) {
    v.set_options(options({{"scale", c.scale}}));
    EXPECT_EQ(v.size(), c.size) << c.scale;
  }
  v.set_options(options({{"scale", 100}, {"layout", "bar"}}));
  EXPECT_EQ(v.height(), 64);
}

TEST(OverlayView, SetOptionsKeepsItsOwnCopy) {
  ov::OverlayView v;
  json o = options({{"show_slots", false}});
  v.set_options(o);
  // Changes the caller's object after the call; the view must still show the profile row.
  o["show_profile"] = false;
  EXPECT_TRUE(v.opts["show_profile"].get<bool>());
  // Only the slots row has gone: 174 - 30 = 144.
  EXPECT_EQ(v.content_size(), QSize(280, 144));
}

TEST(OverlayView, StatusRowOnlyWithoutTheHeaderAndCardHeights) {
  ov::OverlayView v;
  v.set_options(options({{"show_header", false}}));
  EXPECT_EQ(v._rows().front(), (Row{"kv", "status", "STATUS"}));
  // Without the header its 32 pixels go, but the status moves into a row of its own, making five
  // rows of 22.
  EXPECT_EQ(v.content_size().height(), 12 + 5 * 22 + 30 + 12);
  v.set_options(options({{"show_header", true}}));
  EXPECT_EQ(v._rows().front().key, "profile");
  v.set_options(options({{"show_header", false}, {"show_status", false}}));
  EXPECT_EQ(v._rows().front().key, "profile");

  v.set_options(all_shown(false));
  EXPECT_TRUE(v._rows().empty());
  EXPECT_EQ(v.content_size(), QSize(280, 46));  // the "Nothing selected" line
  json header_only = all_shown(false);
  header_only["show_header"] = true;
  v.set_options(header_only);
  // The header with no rows beneath it: 12 + 32 + 12.
  EXPECT_EQ(v.content_size(), QSize(280, 56));
  v.set_options(all_shown(true));
  EXPECT_EQ(v._rows().size(), 7u);  // every row but STATUS, which sits in the header
  EXPECT_EQ(v._rows()[5], (Row{"kv", "buffer", "CLIP LENGTH"}));
  EXPECT_EQ(v.content_size().height(), 12 + 32 + 6 * 22 + 30 + 12);
}

TEST(OverlayView, BarItemsAndMeasure) {
  ov::OverlayView v;
  json bar = all_shown(false, options({{"layout", "bar"}}));
  v.set_options(bar);
  EXPECT_TRUE(v._bar_items().empty());
  // An empty bar has a fixed width of 150, not the minimum of 90 that applies once it has an item.
  EXPECT_EQ(v.content_size(), QSize(150, 36));
  EXPECT_EQ(v.size(), QSize(178, 64));

  bar["show_header"] = true;  // the logo alone: 56, raised to 90
  v.set_options(bar);
  // The logo is 16 wide; 14 before it and 14 + 12 after it make the 56.
  EXPECT_EQ(v._bar_measure().widths, std::vector<int>{16});
  EXPECT_EQ(v.content_size().width(), 90);

  bar["show_header"] = false;
  bar["show_volume"] = true;  // one item: no gap
  v.set_options(bar);
  const int vol = kv_width("VOL", "100%");
  EXPECT_EQ(v._bar_items(), (std::vector<Item>{{"kv", "VOL", "100%"}}));
  EXPECT_EQ(v.content_size().width(), std::max(90, 14 + vol + 14 + 12));

  bar["show_buffer"] = true;  // two items: one 17-pixel gap
  v.set_options(bar);
  const int buf = kv_width("BUF", "3s");
  const auto m = v._bar_measure();
  EXPECT_EQ(m.widths, (std::vector<int>{vol, buf}));
  // The gap counts between items only, so two items add 17 once.
  EXPECT_EQ(m.width, std::max(90, 14 + vol + 17 + buf + 14 + 12));

  bar["show_slots"] = true;
  bar["show_status"] = true;
  v.set_options(bar);
  const auto m2 = v._bar_measure();
  // The status was switched on last but still comes first: the order is the view's, not that of
  // the option changes.
  EXPECT_EQ(m2.items.front().kind, "status");
  // The status item is its text plus 14 pixels. The default state is not running, hence "OFFLINE".
  EXPECT_EQ(m2.widths.front(), 14 + adv(ov::_font(9, true, 1.2), "OFFLINE"));
  EXPECT_EQ(m2.widths.back(), 97);
}

TEST(OverlayView, BarTextsFromTheState) {
  ov::OverlayView v;
  v.set_options(all_shown(true, options({{"layout", "bar"}, {"time_style", "ago"}})));
  ov::OverlayState s = ov::empty_state();
  s.profile = 3LL;
  s.cap_slot = 7;  // a slot without a time reads "-"
  // The extra 0.2 s keeps the age at 45 after rounding down, with 0.8 s to spare before it would
  // read 46.
  s.play_time = vorlix::common::wall_time() - 45.2;
  s.play_slot = 2;
  // Set while the state is still stopped: the bar shows dashes for it until running is true, then
  // 3725 s as 01:02:05.
  s.uptime = 3725;
  s.volume = 80;
  s.buffer = 2.5;
  v.set_state(s);
  const std::vector<Item> stopped{{"logo", "", ""},           {"status", "", ""},       {"kv", "PROFILE", "3"},
                                  {"kv", "REC", "-"},          {"kv", "PLAY", "2  45s ago"}, {"kv", "UP", "--:--:--"},
                                  {"kv", "VOL", "80%"},        {"kv", "BUF", "2.5s"},    {"slots", "", ""}};
  EXPECT_EQ(v._bar_items(), stopped);
  s.running = true;
  s.buffer = 3.0;
  v.set_state(s);
  EXPECT_EQ(v._bar_items()[5].value, "01:02:05");
  EXPECT_EQ(v._bar_items()[7].value, "3s");
}

TEST(OverlayView, SlotTextFollowsTheTimeStyle) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  ov::OverlayView v;
  ov::OverlayState s = ov::empty_state();
  // 21 h and 303 s after a midnight UTC, so 21:05:03 in the zone set above.
  s.cap_time = 1765843200.0 + 21 * 3600 + 303;
  s.cap_slot = 4;
  v.set_state(s);
  EXPECT_EQ(v._slot_text("capture"), "4  21:05:03");
  EXPECT_EQ(v._slot_text("playback"), "-");
  v.set_options(options({{"clock_24h", false}}));
  EXPECT_EQ(v._slot_text("capture"), "4  9:05:03 PM");
  // options() starts from the defaults again, so the 12-hour clock chosen before is dropped here.
  v.set_options(options({{"time_style", "ago"}}));
  // The number of hours grows with the real date, so only the ending can be checked.
  EXPECT_TRUE(v._slot_text("capture").endsWith("h ago"));
  // A capture that heard nothing says so.
  s.cap_silent = true;
  // Playback gets the same time as the capture, to show that the silent note stays out of its
  // text.
  s.play_time = s.cap_time;
  s.play_slot = 2;
  v.set_state(s);
  v.set_options(options({}));
  EXPECT_EQ(v._slot_text("capture"), "4 silent  21:05:03");
  EXPECT_EQ(v._slot_text("playback"), "2  21:05:03");
  // ... and left the slot's clip in place.
  s.cap_kept = true;
  v.set_state(s);
  EXPECT_EQ(v._slot_text("capture"), "4 silent, kept  21:05:03");
}

TEST(OverlayView, StateFollowsTheLastPlayedSlotAndRefitsOnlyTheBar) {
  ov::OverlayView v;
  ov::OverlayState s = ov::empty_state();
  s.play_slot = 4;
  s.play_time = 1.0;
  v.set_state(s);
  EXPECT_EQ(v.last_played_slot, 4);
  // A state without a play slot must not clear the remembered one; only a new slot replaces it.
  s.play_slot.reset();
  v.set_state(s);
  EXPECT_EQ(v.last_played_slot, 4);

  // Card: the size is the options' alone.
  const QSize card = v.size();
  s.running = true;
  v.set_state(s);
  EXPECT_EQ(v.size(), card);

  // Bar: the width follows "LIVE" and "OFFLINE"; the card's set_state never refits.
  json bar = all_shown(false, options({{"layout", "bar"}}));
  bar["show_status"] = true;
  bar["show_volume"] = true;
  // The state is still running from the card check above, so the first width measured is that of
  // "LIVE".
  v.set_options(bar);
  const int live = v.width();
  s.running = false;
  v.set_state(s);
  const int offline = v.width();
  const int diff = adv(ov::_font(9, true, 1.2), "OFFLINE") - adv(ov::_font(9, true, 1.2), "LIVE");
  EXPECT_GT(diff, 0);
  // The volume item helps keep both widths above the bar's minimum of 90, which could otherwise
  // hide part of the difference. At scale 100 a content pixel is a window pixel, so the text
  // widths compare directly.
  EXPECT_EQ(offline - live, diff);
}

TEST(OverlayView, TriggerFlash) {
  ov::OverlayView v;
  v.trigger_flash("capture");
  EXPECT_EQ(v.flash.at("capture"), 1.0);
  // Without a slot argument the flash has full strength but no slot to go with it.
  EXPECT_FALSE(v.flash_slot.at("capture"));
  v.trigger_flash("playback", 6);
  EXPECT_EQ(v.flash.at("playback"), 1.0);
  EXPECT_EQ(v.flash_slot.at("playback"), 6);
  // An unknown name is ignored: it must not add a third entry to the map.
  v.trigger_flash("other", 1);
  EXPECT_EQ(v.flash.size(), 2u);
}
