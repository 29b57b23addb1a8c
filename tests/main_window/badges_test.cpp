/*
 * Checks two painted badges by calling their internals directly and by reading pixels from an
 * image of each. The live badge learns its state by asking a callable at each poll, so the tests
 * change a captured bool and then either wait for the poll timer or call _poll() themselves;
 * _tick() likewise moves the breathing on without its timer. The hotkey badge is checked for how
 * it fits a name into its room and for the colours it draws.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include "main_window/glass/activity_live_badge.h"
#include "main_window/glass/hotkey_badges.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::widget_image;

TEST(ActivityLiveBadge, FollowsTheEngineStateByPolling) {
  bool running = true;
  ActivityLiveBadge badge([&] { return running; });
  EXPECT_EQ(badge.size(), QSize(50, 23));
  EXPECT_TRUE(badge.state());
  EXPECT_TRUE(badge.breath_timer().isActive());
  EXPECT_EQ(badge.poll_timer().interval(), 250);
  EXPECT_TRUE(badge.poll_timer().isActive());

  // A change shows at the next poll of the running timer.
  running = false;
  // The wait spans eight polls of 250 ms, so a slow machine still gets its change seen.
  QTRY_VERIFY_WITH_TIMEOUT(!badge.state(), 2000);
  EXPECT_FALSE(badge.breath_timer().isActive());

  // A change that reverts before the next poll is never seen.
  running = true;
  running = false;
  badge._poll();
  EXPECT_FALSE(badge.state());

  bool idle_first = false;
  ActivityLiveBadge idle([&] { return idle_first; });
  EXPECT_FALSE(idle.state());
  EXPECT_FALSE(idle.breath_timer().isActive());

  // A callable that throws counts as not running, at construction and at a later poll alike, and
  // the exception leaves neither.
  ActivityLiveBadge throwing([]() -> bool { throw std::runtime_error("engine gone"); });
  EXPECT_FALSE(throwing.state());
  throwing._poll();
  EXPECT_FALSE(throwing.state());
}

TEST(ActivityLiveBadge, BreathingKeepsItsPhaseAcrossIdleSpells) {
  EXPECT_EQ(ActivityLiveBadge::_light_alpha(0.0), 202);
  EXPECT_EQ(ActivityLiveBadge::_light_alpha(0.25), 255);
  EXPECT_EQ(ActivityLiveBadge::_light_alpha(0.75), 150);

  bool running = true;
  ActivityLiveBadge badge([&] { return running; });
  // The light is the 4 x 4 square at (8, 7); over the tag's faint green fill.
  EXPECT_NEAR(widget_image(badge).pixelColor(9, 8).alpha(), 202 + 28 * (255 - 202) / 255, 1);
  // Ten ticks move the phase by 0.25, so a breath is 40 ticks. At 0.25 the light's alpha is 255,
  // which hides the fill below it; hence the exact colour.
  for (int i = 0; i < 10; ++i) badge._tick();
  EXPECT_NEAR(badge.phase(), 0.25, 1e-9);
  EXPECT_EQ(widget_image(badge).pixelColor(9, 8), QColor(57, 255, 20));

  running = false;
  badge._poll();
  EXPECT_EQ(widget_image(badge).pixelColor(9, 8), QColor(110, 110, 110));
  running = true;
  badge._poll();
  EXPECT_TRUE(badge.breath_timer().isActive());
  EXPECT_NEAR(badge.phase(), 0.25, 1e-9);
  for (int i = 0; i < 40; ++i) badge._tick();
  EXPECT_NEAR(badge.phase(), 0.25, 1e-9);  // one whole breath later
}

TEST(HotkeyBadge, LongNamesAreElidedAndUnassignedIsGrey) {
  QFont font(QApplication::font().family());
  font.setPixelSize(9);
  font.setBold(true);
  const QFontMetrics fm(font);

  HotkeyBadge short_name("F9");
  EXPECT_EQ(short_name.size(), QSize(95, 26));
  EXPECT_EQ(short_name.elided_text(), "F9");

  const QString long_text = "Ctrl + Shift + Alt + Scroll Lock";
  // Guards the test itself: in a narrower font the text could fit into 85 px and nothing would be
  // elided.
  ASSERT_GT(fm.horizontalAdvance(long_text), 85);
  HotkeyBadge long_name(long_text);
  const QString shown = long_name.elided_text();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_LE(fm.horizontalAdvance(shown), 85);
  const QImage img = widget_image(long_name);
  for (int y = 2; y < 24; ++y) EXPECT_LT(img.pixelColor(92, y).green(), 120) << y;  // no text past the room

  // Assigned: green bar; unassigned: grey bar, grey text.
  EXPECT_EQ(widget_image(short_name).pixelColor(1, 13), QColor(57, 255, 20));
  HotkeyBadge unset("Not set", false);
  const QImage grey = widget_image(unset);
  EXPECT_EQ(grey.pixelColor(1, 13), QColor(90, 90, 90));
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) {
      const QColor c = grey.pixelColor(x, y);
      // Grey means red and green nearly equal; the assigned green (57, 255, 20) would differ by
      // 198.
      if (c.alpha() > 100) {
        EXPECT_LE(std::abs(c.green() - c.red()), 4) << x << "," << y;
      }
    }

  HotkeyBadge empty("");
  EXPECT_TRUE(empty.elided_text().isEmpty());
}
