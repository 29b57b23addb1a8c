/*
 * Checks the activity feed from two sides: the fields of the stored rows, and the pixels of a
 * rendered picture. Each line goes in through add_message, which splits it into kind, time and
 * text and puts the new row at the front; painting then places the rows by the time of a clock
 * that moves only when a test advances it. Straight after an add, the new row is still above the
 * top edge, so a test of rows at rest advances the clock first. The pixel areas rest on rows 28 px
 * high, set 30 px apart.
 */
#include "main_window/glass/activity_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <QFontMetrics>
#include <QImage>

#include "common/clock.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::common::ManualClock;

namespace {

class FeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is installed before any line is added, so every row's age is counted in the time
    // the tests control. The fixed local time is what a line without a stamp gets: 07:03 in the
    // table below.
    clock.install();
    feed.local_time = [] { return QTime(7, 3); };
    feed.resize(360, 300);
  }

  QImage paint() { return vorlix::test::widget_image(feed); }

  // Adds the lines oldest first and lets the slide come to rest.
  void add_at_rest(std::initializer_list<const char*> lines) {
    // All lines are added at the same clock time, so the last one ends up in front. One second is
    // more than the slide and the fade need, and a paint after this shows final places and
    // strengths.
    for (const char* l : lines) feed.add_message(QString::fromUtf8(l));
    clock.advance(1.0);
  }

  // Declared before the feed so that it is destroyed after it: members go in reverse order, and
  // the feed never outlives the clock.
  ManualClock clock;
  ActivityFeed feed;
};

// QRect's bottom() and right() are the last row and column inside it, hence <=: a QRect of y 30
// and height 28 covers 30 to 57. Keep the area inside the picture, as pixelColor has no valid
// colour outside it. The test is a plain function pointer, so a lambda given here can capture
// nothing.
bool any_pixel(const QImage& img, const QRect& area, bool (*test)(QColor)) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (test(img.pixelColor(x, y))) return true;
  return false;
}

bool visible(QColor c) { return c.alpha() > 0; }
// Lets the faint row background pass, so that only text counts where the background may be drawn
// but text may not.
bool stronger_than_the_wash(QColor c) { return c.alpha() > 40; }

}  // namespace

TEST_F(FeedTest, LinesOfTheProgramBecomeTheirRows) {
  struct Case {
    const char* line;
    const char* tag;
    const char* time;
    const char* text;
  };
  // In "[09:41] Recorded to Profile 2, Slot 3 - silent" the stamp becomes the time, the verb
  // becomes the tag REC, and the rest is turned round to slot, short profile and note, joined by
  // middle dots. The lower-case line still gets REC but keeps its text as written. A played line
  // that mentions a favorite stays PLAY, so that rule is tried first. A stamp with a three-digit
  // hour, or in a text with a line break, is not split off, and the local time is used.
  const Case cases[] = {
      {"[09:40] Engine started", "ENGINE", "09:40", "Engine started"},
      {"[09:41] Recorded to Profile 2, Slot 5", "REC", "09:41", "Slot 5 \u00b7 P2"},
      {"[09:41] Recorded to Profile 2, Slot 3 - silent", "REC", "09:41", "Slot 3 \u00b7 P2 \u00b7 silent"},
      {"[09:42] Played Profile 2, Slot 5 - Local", "PLAY", "09:42", "Slot 5 \u00b7 P2 \u00b7 Local"},
      {"[09:43] Paused Profile 2, Slot 5", "PAUSE", "09:43", "Paused Slot 5 \u00b7 P2"},
      {"[09:43] Resumed Profile 2, Slot 5", "PAUSE", "09:43", "Resumed Slot 5 \u00b7 P2"},
      {"[09:43] Capture to Profile 2, Slot 4 heard nothing - clip kept", "KEPT", "09:43",
       "Heard nothing \u00b7 Slot 4"},
      {"[09:44] Playback stopped", "STOP", "09:44", "Playback stopped"},
      {"[09:45] Slot 3 saved as favorite", "FAV", "09:45", "Saved Slot 3"},
      {"[09:45] Slot 3 restored from favorite", "FAV", "09:45", "Restored Slot 3"},
      {"[09:46] Slot 3 favorite deleted", "FAV", "09:46", "Removed Slot 3"},
      {"[09:47] Loaded Profile 4", "PROFILE", "09:47", "Loaded Profile 4"},
      {"[09:47] Switched to Profile 4", "PROFILE", "09:47", "Switched to Profile 4"},
      {"[09:48] Engine stopped", "ENGINE", "09:48", "Engine stopped"},
      {"Waiting for engine start...", "INFO", "07:03", "Waiting for engine start..."},
      // Rule order and case.
      {"[09:50] Played Profile 1, Slot 2 favorite", "PLAY", "09:50", "Slot 2 \u00b7 P1 favorite"},
      {"[09:50] Profile 4 saved", "INFO", "09:50", "Profile 4 saved"},
      {"[09:51] recorded to profile 2, slot 5", "REC", "09:51", "recorded to profile 2, slot 5"},
      // Stamps as written; white space after the stamp is dropped.
      {"  [9:05]    Engine started  ", "ENGINE", "9:05", "Engine started"},
      {"[09:05:33] Playback stopped", "STOP", "09:05:33", "Playback stopped"},
      {"[09:05] Line one\nEngine started", "ENGINE", "07:03", "[09:05] Line one\nEngine started"},
      {"[123:05] Engine started", "ENGINE", "07:03", "[123:05] Engine started"},
  };
  for (const Case& c : cases) {
    feed.add_message(QString::fromUtf8(c.line));
    // The newest row is at the front. The reference is used only until the next add_message, which
    // changes the container.
    const ActivityFeed::Row& row = feed.items().front();
    const auto kind = std::find_if(ActivityFeed::KINDS.begin(), ActivityFeed::KINDS.end(),
                                   [&](const auto& k) { return row.kind == k.key; });
    // Must stop the test here, since the next line reads through the iterator.
    ASSERT_NE(kind, ActivityFeed::KINDS.end()) << c.line;
    EXPECT_STREQ(kind->tag, c.tag) << c.line;
    EXPECT_EQ(row.time.toStdString(), c.time) << c.line;
    EXPECT_EQ(row.text.toStdString(), c.text) << c.line;
  }
  // Started and stopped lines share the tag ENGINE, so the table cannot tell their kinds apart;
  // the keys can. The key is found with or without the stamp.
  EXPECT_EQ(ActivityFeed::_classify("[09:48] Engine stopped"), "off");
  EXPECT_EQ(ActivityFeed::_classify("Engine started"), "engine");
}

TEST_F(FeedTest, KeepsTheNewestFortyAndAnimatesUntilRest) {
  for (int i = 1; i <= 41; ++i) feed.add_message(QString("[10:00] Line %1").arg(i));
  ASSERT_EQ(feed.items().size(), 40u);
  EXPECT_EQ(feed.items().front().text, "Line 41");
  EXPECT_EQ(feed.items().back().text, "Line 2");

  EXPECT_TRUE(feed.anim_timer().isActive());
  EXPECT_EQ(feed.anim_timer().interval(), 16);
  // The ticks are called by hand at ages 0.44 s and 0.46 s, on either side of the moment the
  // animation ends. The second tick has to stop the timer, or it would go on firing over a still
  // list.
  clock.advance(0.44);
  feed._anim_tick();
  EXPECT_TRUE(feed.anim_timer().isActive());
  clock.advance(0.02);
  feed._anim_tick();
  EXPECT_FALSE(feed.anim_timer().isActive());

  EXPECT_EQ(ActivityFeed::_slide_top(0.0), -30);
  // Half of the 0.3 s has passed but only 7 of the 30 px are left, so the slide is fast at first
  // and slows towards its end.
  EXPECT_EQ(ActivityFeed::_slide_top(0.15), -7);
  EXPECT_EQ(ActivityFeed::_slide_top(0.3), 0);
  EXPECT_EQ(ActivityFeed::_slide_top(2.0), 0);
  EXPECT_DOUBLE_EQ(ActivityFeed::_row_alpha(0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(ActivityFeed::_row_alpha(0, 0.35), 1.0);
  // Only the front row fades in with age. Older rows lose 0.08 for each place: row 6 has 1 - 6 *
  // 0.08 = 0.52. Row 7 would have 0.44, but 0.45 is the floor, which row 39 has too.
  EXPECT_DOUBLE_EQ(ActivityFeed::_row_alpha(1, 0.0), 0.92);
  EXPECT_DOUBLE_EQ(ActivityFeed::_row_alpha(6, 5.0), 0.52);
  EXPECT_DOUBLE_EQ(ActivityFeed::_row_alpha(7, 5.0), 0.45);
  EXPECT_DOUBLE_EQ(ActivityFeed::_row_alpha(39, 5.0), 0.45);
}

TEST_F(FeedTest, EmptyStateIsCentredGreyText) {
  const QImage img = paint();
  // The box starts inside out, so the first painted pixel sets all four edges. If nothing is
  // painted, right stays -1 and the check after the loops fails.
  int left = img.width(), right = -1, top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() == 0) continue;
      if (c.alpha() >= 64) {  // faint edge pixels lose precision when unpremultiplied
        EXPECT_TRUE(std::abs(c.red() - 110) <= 4 && c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
      }
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0);
  EXPECT_NEAR((left + right) / 2.0, img.width() / 2.0, 2);
  EXPECT_NEAR((top + bottom) / 2.0, img.height() / 2.0, 3);
}

// Rows of y where the row's text (not the faint wash) is drawn.
std::pair<int, int> text_rows(const QImage& img) {
  // Stays {-1, -1} when no pixel is strong enough; a caller that compares two results must first
  // make sure that there was text.
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).alpha() > 120) {
        if (top < 0) top = y;
        bottom = y;
      }
  return {top, bottom};
}

TEST_F(FeedTest, SlideStartsHiddenAboveAndOldRowsStay) {
  add_at_rest({"[10:00] Engine started"});
  const auto before = text_rows(paint());
  // Without this, two empty pictures would compare as equal further down.
  ASSERT_GE(before.first, 0);
  ASSERT_LT(before.second, 28);
  feed.add_message("[10:01] Playback stopped");
  // The new row is above the top edge; the old row has not moved.
  EXPECT_EQ(text_rows(paint()), before);
  clock.advance(0.15);
  const auto mid = text_rows(paint());
  // At age 0.15 s the new row's top is at -7, and the old row keeps one pitch below it: 30 - 7 =
  // 23 px under its first place. The bottom edge is measured because the old row is the lower one.
  EXPECT_EQ(mid.second, before.second + 30 - 7);
  clock.advance(0.2);  // at rest: everything one pitch lower
  const auto rest = text_rows(paint());
  EXPECT_EQ(rest.first, before.first);
  EXPECT_EQ(rest.second, before.second + 30);
}

TEST_F(FeedTest, OffTagIsRedAsTheNewestRowAndItsTextStaysLight) {
  add_at_rest({"[09:40] Engine started", "[09:48] Engine stopped"});
  const QImage img = paint();
  // Wide colour limits leave room for blended glyph edges. The tag is looked for at x 10 to 59 and
  // the text from x 62, so a coloured tag cannot be mistaken for coloured text.
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 140 && c.alpha() > 200; };
  auto green = [](QColor c) { return c.green() > 200 && c.red() < 140 && c.alpha() > 180; };
  auto light = [](QColor c) { return c.red() > 220 && c.green() > 220 && c.blue() > 220; };
  EXPECT_TRUE(any_pixel(img, {10, 0, 50, 28}, +red));
  EXPECT_FALSE(any_pixel(img, {10, 0, 50, 28}, +green));
  EXPECT_TRUE(any_pixel(img, {62, 0, 100, 28}, +light));
  // The older "engine" row is grey, not green.
  EXPECT_TRUE(any_pixel(img, {10, 30, 50, 28}, visible));
  EXPECT_FALSE(any_pixel(img, {10, 30, 50, 28}, +green));

  // Newest engine-started row: green tag.
  feed.add_message("[09:49] Engine started");
  clock.advance(1.0);
  EXPECT_TRUE(any_pixel(paint(), {10, 0, 50, 28}, +green));
}

TEST_F(FeedTest, RowsThatDoNotFitAreNotDrawn) {
  feed.resize(360, 87);  // two whole rows (y 0-27, 30-57); the third needs y 60-87
  add_at_rest({"[10:00] c", "[10:00] b", "[10:00] a"});
  const QImage img = paint();
  EXPECT_TRUE(any_pixel(img, {0, 30, 360, 28}, visible));
  // The area is 27 high here because the picture ends at y 86. With one more pixel of height the
  // third row fits, and it appears without being added again: rows that do not fit are left out of
  // the drawing, not out of the list.
  EXPECT_FALSE(any_pixel(img, {0, 60, 360, 27}, visible));
  feed.resize(360, 88);
  EXPECT_TRUE(any_pixel(paint(), {0, 60, 360, 28}, visible));
}

TEST_F(FeedTest, HostileTextStaysOnItsRow) {
  const QString long_line = "[10:00] " + QString(10000, u'W');
  // The NUL is appended as a QChar because fromUtf8 on a plain literal would end at it.
  const QString control = QString::fromUtf8("[10:00] bell\a tab\t nul") + QChar(0) + "cr\rlf\nend";
  const QString rtl = QString::fromUtf8("[10:00] \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd "
                                        "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                                        "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05e9\u05dc\u05d5\u05dd");
  for (const QString& line : {long_line, control, rtl}) {
    // A feed of its own for each line, so that only one row exists and anything drawn below it
    // must have spilled out of it.
    ActivityFeed one;
    one.resize(300, 200);
    one.add_message(line);
    clock.advance(1.0);
    const auto start = std::chrono::steady_clock::now();
    const QImage img = vorlix::test::widget_image(one);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Nothing below the row and its separator, nothing between the text room and the time.
    EXPECT_FALSE(any_pixel(img, {0, 31, 300, 169}, visible)) << line.left(20).toStdString();
    const int tw = QFontMetrics(QFont("Consolas", 8)).horizontalAdvance("10:00");
    // The time stands 8 px from the right edge, with another 8 px between it and the text. The
    // strip checked is always 6 px wide: if the time is 30 px wide, the text ends at 254, the
    // strip covers x 255 to 260 and the time starts at 262.
    const int text_end = 300 - tw - 16;
    EXPECT_FALSE(any_pixel(img, {text_end + 1, 0, 300 - tw - 8 - text_end - 2, 27}, stronger_than_the_wash))
        << line.left(20).toStdString();
    EXPECT_LT(ms, 1000.0);  // a guard against a runaway layout, not a speed figure
  }
  // Long lines end in an ellipsis, also when their start is made of zero-width characters.
  for (const QString& line : {long_line, "[10:00] " + QString(10000, QChar(0x200B)) + "end"}) {
    ActivityFeed long_feed;
    long_feed.resize(300, 60);
    long_feed.add_message(line);
    // The picture itself is not needed; painting is done so that the row's shortened text is there
    // to be read.
    vorlix::test::widget_image(long_feed);
    EXPECT_TRUE(long_feed.items().front().elided.endsWith(QChar(0x2026)));
  }

  // A line is never taken for markup.
  feed.add_message("[10:00] <font color=red>alarm</font>");
  clock.advance(1.0);
  const QImage img = paint();
  // If the tag were read as markup, "alarm" would be drawn red. The text area must hold no pixel
  // that is clearly more red than green.
  EXPECT_FALSE(any_pixel(img, {62, 0, 200, 28}, [](QColor c) { return c.red() > c.green() + 60 && c.alpha() > 80; }));
}
