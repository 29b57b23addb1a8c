// The overlay's painting: the pulse and outline, the sheet's numbers, the header pieces, the
// slot pips, the card rows and the bar strip, probed on rendered pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <QFontMetrics>

#include "app/resources.h"
#include "common/clock.h"
#include "kit/popup_kit.h"
#include "overlay/overlay_ui.h"
#include "overlay/support/paint_probe.h"

namespace ov = vorlix::overlay_ui;
namespace kit = vorlix::popup_kit;
using vorlix::common::json;
using namespace vorlix::testing;

namespace {

const QColor GREEN(0x39, 0xFF, 0x14);

json options(std::initializer_list<std::pair<const char*, json>> changes) {
  json o = ov::DEFAULTS;
  for (const auto& [k, v] : changes) o[k] = v;
  return o;
}

json only(std::initializer_list<const char*> shown, json o = ov::DEFAULTS) {
  for (const char* k : {"show_header", "show_status", "show_profile", "show_capture", "show_playback", "show_uptime",
                        "show_slots", "show_volume", "show_buffer"})
    o[k] = false;
  for (const char* k : shown) o[k] = true;
  return o;
}

// A plain, opaque sheet: no glow, so every row's ground is the same from left to right.
json plain(json o) {
  o["glow"] = false;
  o["bg_opacity"] = 100;
  return o;
}

// Pixel of the widget at content coordinates (scale 100).
QColor at(const QImage& img, int x, int y) { return img.pixelColor(x + ov::PAD, y + ov::PAD); }
QRect content_rect(int x, int y, int w, int h) { return {x + ov::PAD, y + ov::PAD, w, h}; }

// Resources without any logo, while it lives.
class NoLogo {
 public:
  NoLogo() {
    root_ = std::filesystem::temp_directory_path() / ("vorlix_overlay_nologo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "images");
    kit::detail::logo_cache().clear();
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString::fromStdString(root_.string()));
  }
  ~NoLogo() {
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
    kit::detail::logo_cache().clear();
    std::filesystem::remove_all(root_);
  }

 private:
  std::filesystem::path root_;
};

class OverlayPaint : public ::testing::Test {
 protected:
  void SetUp() override { clock_.install(); }
  vorlix::common::ManualClock clock_{0.0};
  NoLogo no_logo_;
};

}  // namespace

TEST_F(OverlayPaint, PulseOnTheSharedClockAndUnderReducedMotion) {
  for (const auto& [t, want] : {std::pair{0.0, 0.5}, {0.6, 1.0}, {1.2, 0.5}, {1.8, 0.0}, {3.0, 1.0}}) {
    clock_.set(t);
    EXPECT_NEAR(ov::OverlayView::_pulse(), want, 1e-9) << t;
  }
  kit::set_reduce_motion(true);
  for (double t : {0.0, 0.6, 1.8}) {
    clock_.set(t);
    EXPECT_EQ(ov::OverlayView::_pulse(), 0.5);
  }
  kit::set_reduce_motion(false);
}

TEST_F(OverlayPaint, ShapeBoundsAndCornerStyles) {
  ov::OverlayView v;
  EXPECT_EQ(v._shape(280, 174).boundingRect(), QRectF(0.5, 0.5, 279, 173));
  EXPECT_EQ(v._shape(280, 174, 4).boundingRect(), QRectF(-3.5, -3.5, 287, 181));
  // The cut grows with the growth: 13.6 at grow 4, so the corner point lies further in.
  EXPECT_FALSE(v._shape(280, 174, 4).contains(QPointF(-3.5 + 6.5, -3.5 + 6.5)));
  EXPECT_TRUE(v._shape(280, 174, 4).contains(QPointF(-3.5 + 7.2, -3.5 + 7.2)));

  const QPointF near_corner(-2.3, -2.3);
  v.opts = options({{"corners", "round"}});
  EXPECT_FALSE(v._shape(280, 174, 4).contains(near_corner));  // radius 13 + 4
  v.opts = options({{"corners", "square"}});
  EXPECT_TRUE(v._shape(280, 174, 4).contains(near_corner));  // radius 3 whatever the growth
  v.opts = options({{"corners", "other"}});
  EXPECT_EQ(v._shape(280, 174, 4), (v.opts["corners"] = "square", v._shape(280, 174, 4)));
  // The round bar has semicircular ends; the round card does not.
  v.opts = options({{"corners", "round"}, {"layout", "bar"}});
  EXPECT_FALSE(v._shape(200, 36).contains(QPointF(2, 9)));
  v.opts = options({{"corners", "round"}});
  EXPECT_TRUE(v._shape(200, 36).contains(QPointF(2, 9)));
}

TEST(OverlaySheetNumbers, RingFillAndGlowTables) {
  const int glow_on[] = {26, 20, 15, 10, 6, 3, 1, 0};
  const int off_088[] = {48, 37, 27, 19, 12, 6, 3, 0};
  const int off_100[] = {55, 42, 31, 21, 13, 7, 3, 0};
  const int off_020[] = {11, 8, 6, 4, 2, 1, 0, 0};
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(ov::detail::ring_alpha(i, true, 0.88), glow_on[i - 1]) << i;
    EXPECT_EQ(ov::detail::ring_alpha(i, true, 0.2), glow_on[i - 1]) << i;
    EXPECT_EQ(ov::detail::ring_alpha(i, false, 0.88), off_088[i - 1]) << i;
    EXPECT_EQ(ov::detail::ring_alpha(i, false, 1.0), off_100[i - 1]) << i;
    EXPECT_EQ(ov::detail::ring_alpha(i, false, 0.2), off_020[i - 1]) << i;
  }
  EXPECT_EQ(ov::detail::fill_alpha(0.88), 224);
  EXPECT_EQ(ov::detail::fill_alpha(1.0), 255);
  EXPECT_EQ(ov::detail::fill_alpha(0.2), 51);
  EXPECT_DOUBLE_EQ(ov::detail::glow_strength(false, 1.0, 0.88), 46);
  EXPECT_DOUBLE_EQ(ov::detail::glow_strength(true, 0.0, 0.88), 46);
  EXPECT_DOUBLE_EQ(ov::detail::glow_strength(true, 1.0, 0.88), 62);
  EXPECT_DOUBLE_EQ(ov::detail::glow_strength(true, 0.5, 0.5), 40.5);
  EXPECT_NEAR(ov::detail::glow_strength(false, 0.0, 0.2), 20.7, 1e-9);
}

TEST_F(OverlayPaint, FillAlphaAndGlowOnThePixels) {
  ov::OverlayView v;
  // The fill's own alpha shows where nothing else paints: low in the card, left of the rows.
  for (const auto& [bg, alpha] : {std::pair{88, 224}, {100, 255}, {20, 51}}) {
    v.set_options(options({{"bg_opacity", bg}, {"glow", false}}));
    EXPECT_NEAR(at(render_view(v), 5, 160).alpha(), alpha, 1) << bg;
  }
  // Glow: under the top edge, brighter while running at pulse 1 than stopped; equal at pulse 0.
  v.set_options(ov::DEFAULTS);
  auto glow_green = [&](bool running, double t) {
    clock_.set(t);
    ov::OverlayState s = ov::empty_state();
    s.running = running;
    v.set_state(s);
    return at(render_view(v), 140, 6).green();
  };
  const int stopped = glow_green(false, 0.6);
  EXPECT_EQ(glow_green(true, 1.8), stopped);  // pulse 0
  EXPECT_GT(glow_green(true, 0.6), stopped + 5);
  v.set_options(options({{"glow", false}}));
  EXPECT_LT(glow_green(true, 0.6), stopped - 5);
}

TEST_F(OverlayPaint, TopAccentLineOnlyWithGlow) {
  ov::OverlayView v;
  EXPECT_TRUE(greenish(at(render_view(v), 140, 1)));
  EXPECT_GT(at(render_view(v), 140, 1).green(), 200);
  v.set_options(options({{"glow", false}}));
  EXPECT_FALSE(greenish(at(render_view(v), 140, 1)));
}

TEST_F(OverlayPaint, MissingLogoGivesTheAccentDot) {
  ov::OverlayView v;
  v.set_options(plain(options({{"accent", "cyan"}})));
  const QImage img = render_view(v);
  EXPECT_TRUE(near(at(img, 22, 24), QColor(0x22, 0xD3, 0xEE)));  // the dot's centre, in the 16 x 16 square
  EXPECT_FALSE(near(at(img, 15, 17), QColor(0x22, 0xD3, 0xEE), 40));  // the square's corner stays ground
}

TEST(OverlayPips, ColourCasesAtFullAndHalfLevel) {
  const QColor acc = GREEN, white(255, 255, 255), black(0, 0, 0);
  using ov::detail::pip_colors;
  // Base colours.
  EXPECT_EQ(pip_colors(true, 0, 0, acc).fill, QColor(57, 255, 20, 38));
  EXPECT_EQ(pip_colors(true, 0, 0, acc).edge, QColor(57, 255, 20, 140));
  EXPECT_EQ(pip_colors(false, 0, 0, acc).ink, QColor(255, 255, 255, 150));
  // Level 1.
  const auto cf = pip_colors(true, 1, 0, acc);
  EXPECT_EQ(cf.fill, QColor(57, 255, 20, 255));
  EXPECT_EQ(cf.edge, ov::_mix(acc, white, 0.7));
  EXPECT_EQ(cf.ink, black);
  const auto ce = pip_colors(false, 1, 0, acc);  // an empty slot captured turns accent
  EXPECT_EQ(ce.fill, QColor(57, 255, 20, 255));
  EXPECT_EQ(ce.edge, white);
  EXPECT_EQ(ce.ink, black);
  const QColor play_fill = ov::_alpha(ov::_mix(acc, white, 0.35), 180);
  for (bool filled : {true, false}) {
    const auto cp = pip_colors(filled, 0, 1, acc);
    EXPECT_EQ(cp.fill, play_fill);
    EXPECT_EQ(cp.edge, white);
    EXPECT_EQ(cp.ink, white);
  }
  const auto both = pip_colors(true, 1, 1, acc);
  EXPECT_EQ(both.fill, play_fill);
  EXPECT_EQ(both.edge, white);
  EXPECT_EQ(both.ink, white);
  // Level 0.5: mixes stay opaque.
  const auto half = pip_colors(true, 0.5, 0, acc);
  EXPECT_EQ(half.fill, QColor(57, 255, 20, 146));  // 38 + 108.5
  EXPECT_EQ(half.edge.alpha(), 255);
  EXPECT_EQ(half.ink, ov::_mix(acc, black, 0.5));
  const auto halfp = pip_colors(false, 0, 0.5, acc);
  EXPECT_EQ(halfp.fill.alpha(), 120);
  EXPECT_EQ(halfp.ink, ov::_mix(QColor(255, 255, 255, 150), white, 0.5));
  EXPECT_EQ(ov::detail::pip_radius(7), 1.5);
  EXPECT_EQ(ov::detail::pip_radius(9), 1.5);
  EXPECT_EQ(ov::detail::pip_radius(20), 2.5);
}

TEST(OverlayPips, FlashSlotUnderlineShortListAndDigits) {
  ov::OverlayView v;
  v.state.slots_ = {true, false, true};  // a short list: the rest are drawn empty
  v.last_played_slot = 2;
  auto pips = [&](bool digits) {
    return draw_on(240, 40, [&](QPainter& p) { v._draw_pips(p, 10, 18, 20, 2, GREEN, digits); });
  };
  const QColor ground(0, 0, 0);
  auto pip_centre = [](int i) { return QPoint(10 + i * 22 + 3, 18 - 6); };  // inside, clear of the digit
  auto underline = [](const QImage& img, int i) { return img.pixelColor(10 + i * 22 + 10, 18 + 10 + 2); };

  QImage img = pips(false);
  EXPECT_TRUE(near(img.pixelColor(pip_centre(0)), over(ground, GREEN, 38)));
  EXPECT_TRUE(near(img.pixelColor(pip_centre(1)), over(ground, QColor(255, 255, 255), 8)));
  EXPECT_TRUE(near(img.pixelColor(pip_centre(9)), over(ground, QColor(255, 255, 255), 8)));
  EXPECT_TRUE(greenish(underline(img, 2)));
  EXPECT_FALSE(greenish(underline(img, 0)));

  // A flash without a slot lights no pip; one on slot 2 hides its underline until it is 0.
  v.flash["capture"] = 1.0;
  img = pips(false);
  EXPECT_TRUE(near(img.pixelColor(pip_centre(1)), over(ground, QColor(255, 255, 255), 8)));
  EXPECT_TRUE(greenish(underline(img, 2)));
  v.flash_slot["capture"] = 2;
  img = pips(false);
  EXPECT_TRUE(near(img.pixelColor(pip_centre(2)), GREEN));
  EXPECT_FALSE(greenish(underline(img, 2)));
  v.flash_slot["capture"] = 5;  // a flash elsewhere leaves the underline
  EXPECT_TRUE(greenish(underline(pips(false), 2)));
  v.flash_slot["capture"] = 2;
  v.flash["capture"] = 0.0;
  EXPECT_TRUE(greenish(underline(pips(false), 2)));

  // Digits: ink only inside the pips when asked.
  const QRect inside(10 + 4 * 22 + 3, 18 - 7, 14, 14);
  const QColor empty_fill = over(ground, QColor(255, 255, 255), 8);
  EXPECT_FALSE(any_pixel(pips(false), inside, [&](const QColor& c) { return !near(c, empty_fill); }));
  EXPECT_TRUE(any_pixel(pips(true), inside, [&](const QColor& c) { return c.red() > 60; }));
}

TEST_F(OverlayPaint, CardHeaderAndNothingSelected) {
  ov::OverlayView v;
  auto text_in = [](const QImage& img, QRect r) { return any_pixel(img, r, [](const QColor& c) { return c.red() > 60; }); };
  // Header off, no rows: the line "Nothing selected" and the grip.
  v.set_options(plain(only({})));
  QImage img = render_view(v);
  EXPECT_TRUE(text_in(img, content_rect(80, 14, 120, 18)));
  EXPECT_GT(at(img, 270, 9).red(), 30);  // grip dot at (w - 10, 9)
  // Header on, no rows: header and separator, no text below.
  v.set_options(plain(only({"show_header"})));
  img = render_view(v);
  const auto tinted = [](const QColor& c) { return c.green() > c.red() + 20; };
  EXPECT_TRUE(tinted(at(img, 140, 38)) || tinted(at(img, 140, 39)));  // the separator's bright middle
  EXPECT_FALSE(tinted(at(img, 16, 39)));                                // fading to nothing at its ends
  EXPECT_FALSE(text_in(img, content_rect(14, 41, 252, 12)));
  EXPECT_TRUE(text_in(img, content_rect(38, 14, 60, 20)));  // "VORLIX"
}

TEST_F(OverlayPaint, CardStatusEdgeFollowsTheLock) {
  ov::OverlayView v;
  const int width = 14 + QFontMetrics(ov::_font(9, true, 1.2)).horizontalAdvance("OFFLINE");
  for (const auto& [locked, edge] : {std::pair{false, 258}, {true, 266}}) {
    v.set_options(plain(options({{"locked", locked}})));
    const QImage img = render_view(v);
    const int dot = edge - width + 4;
    EXPECT_TRUE(near(at(img, dot, 24), ov::RED, 6)) << locked;
    const int other = locked ? dot - 8 : dot + 8;
    EXPECT_FALSE(near(at(img, other, 24), ov::RED, 40)) << locked;
    EXPECT_EQ(at(img, 270, 20).red() > 30, !locked);  // the grip only while unlocked
  }
}

TEST_F(OverlayPaint, CardValuesDimPlaceholdersAndFlashes) {
  ov::OverlayView v;
  v.set_options(plain(only({"show_header", "show_profile", "show_capture", "show_playback", "show_uptime"})));
  ov::OverlayState s = ov::empty_state();
  s.profile = 2LL;
  s.uptime = 99;
  s.play_time = vorlix::common::wall_time() - 5;
  s.play_slot = 3;
  v.set_state(s);
  // Rows from y 44: PROFILE, CAPTURE, PLAYBACK, UPTIME, each 22 high.
  auto row_value = [](int row) { return content_rect(120, 44 + row * 22 + 5, 146, 12); };
  QImage img = render_view(v);
  EXPECT_TRUE(any_pixel(img, row_value(0), greenish));   // profile in the accent
  EXPECT_FALSE(any_pixel(img, row_value(1), greenish));  // no capture: "-" in dim
  EXPECT_FALSE(any_pixel(img, row_value(3), greenish));  // engine stopped: uptime dimmed
  const auto dash = x_extent(img, row_value(1), [](const QColor& c) { return c.red() > 60; });
  EXPECT_GT(dash.first, 250 + ov::PAD);  // a lone "-" at the right end
  s.running = true;
  v.set_state(s);
  EXPECT_TRUE(any_pixel(render_view(v), row_value(3), greenish));

  // Flash bands and markers behind the playback row only.
  const int y = 44 + 2 * 22;
  const QImage before = render_view(v);
  const QColor ground = at(before, 100, y + 2), capture_ground = at(before, 100, y - 22 + 2);
  for (const auto& [level, band, marker] : {std::tuple{1.0, 46, 230}, {0.5, 23, 115}}) {
    v.flash["playback"] = level;
    img = render_view(v);
    EXPECT_TRUE(near(at(img, 100, y + 2), over(ground, GREEN, band), 2)) << level;
    EXPECT_TRUE(near(at(img, 8, y + 11), over(over(ground, GREEN, band), GREEN, marker), 3)) << level;
    EXPECT_TRUE(near(at(img, 100, y - 22 + 2), capture_ground, 1)) << "the capture row stays plain";
  }
}

TEST_F(OverlayPaint, CardLongEffectNameIsElidedBeforeTheTime) {
  ov::OverlayView v;
  v.set_options(plain(only({"show_playback"})));
  ov::OverlayState s = ov::empty_state();
  s.play_time = 1765843200.0;
  s.play_slot = 1;
  v.set_state(s);
  const QRect row = content_rect(14, 12 + 4, 252, 14);
  const auto bright = [](const QColor& c) { return greenish(c) && c.green() > 90; };
  const auto short_text = x_extent(render_view(v), row, bright);
  s.play_effect = QStringLiteral("Beatloom drop with an extremely long description of the effect");
  v.set_state(s);
  const auto long_text = x_extent(render_view(v), row, bright);
  const int tw = QFontMetrics(ov::_font(11)).horizontalAdvance(ov::fmt_clock(*s.play_time, true));
  EXPECT_LE(long_text.second, ov::PAD + 266 - tw - 12);  // ends 12 units before the time
  EXPECT_EQ(long_text.second, short_text.second);        // right-aligned in the same room
  EXPECT_LE(long_text.first, ov::PAD + 88 + 6);          // fills its room from x 88
  EXPECT_GE(long_text.first, ov::PAD + 88 - 1);
  EXPECT_GT(short_text.first, ov::PAD + 150);
}

TEST_F(OverlayPaint, BarNothingSelectedAndOneItem) {
  ov::OverlayView v;
  v.set_options(plain(only({}, options({{"layout", "bar"}}))));
  QImage img = render_view(v);
  EXPECT_EQ(v.content_size(), QSize(150, 36));
  EXPECT_TRUE(any_pixel(img, content_rect(30, 12, 90, 12), [](const QColor& c) { return c.red() > 60; }));
  EXPECT_LT(at(img, 140, 14).red(), 30);  // no grip
  v.set_options(plain(only({"show_volume"}, options({{"layout", "bar"}}))));
  img = render_view(v);
  const auto label = x_extent(img, content_rect(0, 10, 60, 16), [](const QColor& c) { return c.red() > 90; });
  EXPECT_GE(label.first, ov::PAD + 14);
  EXPECT_LE(label.first, ov::PAD + 16);
  EXPECT_GT(at(img, v.content_size().width() - 10, 14).red(), 30);  // the grip
}

TEST_F(OverlayPaint, BarLayoutFlashesPlaceholdersAndLock) {
  ov::OverlayView v;
  v.set_options(plain(only({"show_header", "show_status", "show_capture", "show_playback"}, options({{"layout", "bar"}}))));
  const auto m = v._bar_measure();
  ASSERT_EQ(m.widths.size(), 4u);
  QImage img = render_view(v);
  const int cy = 18;
  auto line_at = [&](int x) {
    const int ground = at(img, x - 4, cy).red();
    return at(img, x - 1, cy).red() + at(img, x, cy).red() > 2 * ground + 10;
  };
  EXPECT_TRUE(line_at(38));  // logo 14..30, then the first separator
  const int status_x = 14 + 16 + 17;
  EXPECT_TRUE(near(at(img, status_x + 4, cy), ov::RED, 6));  // the status dot at 47 + 4
  const int rec_x = status_x + m.widths[1] + 17;
  EXPECT_TRUE(line_at(status_x + m.widths[1] + 8));
  // REC and PLAY read "-" in the accent colour.
  const int play_x = rec_x + m.widths[2] + 17;
  EXPECT_TRUE(any_pixel(img, content_rect(rec_x, cy - 6, m.widths[2], 12), greenish));
  EXPECT_TRUE(any_pixel(img, content_rect(play_x, cy - 6, m.widths[3], 12), greenish));

  // A REC flash marks REC alone.
  const QColor ground = at(img, rec_x + 2, cy - 10);
  v.flash["capture"] = 1.0;
  img = render_view(v);
  EXPECT_TRUE(near(at(img, rec_x + 2, cy - 10), over(ground, GREEN, 50), 2));
  EXPECT_TRUE(near(at(img, play_x + 2, cy - 10), ground, 1));

  // Locked: the same width, no grip.
  const int w = v.content_size().width();
  EXPECT_GT(at(img, w - 10, cy - 4).red(), 30);
  v.set_options(plain(only({"show_header", "show_status", "show_capture", "show_playback"},
                           options({{"layout", "bar"}, {"locked", true}}))));
  EXPECT_EQ(v.content_size().width(), w);
  EXPECT_LT(at(render_view(v), w - 10, cy - 4).red(), 30);
}

TEST_F(OverlayPaint, ScaleTwoDrawsTheMarginTwiceAsLarge) {
  ov::OverlayView v;
  v.set_options(options({{"scale", 200}, {"glow", false}, {"bg_opacity", 100}}));
  const QImage img = render_view(v);
  EXPECT_EQ(img.pixelColor(29, 300).alpha(), 255);  // inside the sheet, past 28 device pixels
  EXPECT_LT(img.pixelColor(26, 300).alpha(), 120);  // the margin: only the soft halo
}

// The widget keeps its sheet in pictures between paints: what it paints matches the sheet
// and content drawn afresh, for each layout, corner style, scale and glow, also after the
// options changed under a kept picture and while the glow pulses.
TEST_F(OverlayPaint, KeptSheetPaintsWhatAFreshDrawingPaints) {
  const auto fresh = [](ov::OverlayView& v) {
    QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const double s = v.opt_int("scale") / 100.0;
    p.scale(s, s);
    p.translate(ov::PAD, ov::PAD);
    const QSize c = v.content_size();
    v._draw(p, c.width(), c.height());
    p.end();
    return img;
  };
  ov::OverlayView v;
  ov::OverlayState s = ov::empty_state();
  s.running = true;
  v.set_state(s);
  const json cases[] = {
      ov::DEFAULTS,
      options({{"corners", "round"}, {"accent", "blue"}}),
      options({{"layout", "bar"}, {"corners", "square"}}),
      options({{"scale", 150}, {"bg_opacity", 40}}),
      options({{"glow", false}}),
  };
  for (const json& o : cases) {
    v.set_options(o);
    for (double t : {0.0, 0.6, 1.8}) {
      clock_.set(t);
      const QImage kept = render_view(v), drawn = fresh(v);
      ASSERT_EQ(kept.size(), drawn.size());
      int worst = 0;
      for (int y = 0; y < kept.height(); y += 3)
        for (int x = 0; x < kept.width(); x += 3) {
          const QRgb a = kept.pixel(x, y), b = drawn.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
      EXPECT_LE(worst, 3) << o.dump() << " at " << t;
    }
  }
}
