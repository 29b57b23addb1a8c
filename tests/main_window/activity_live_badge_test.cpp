// The activity badge's timers only feed its picture: they stop while it cannot be seen.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "main_window/glass/activity_live_badge.h"

using namespace vorlix::vorlix_gui_qt;

namespace {

bool exposed(QWidget& w) { return QTest::qWaitForWindowExposed(&w, 2000); }

}  // namespace

TEST(ActivityLiveBadge, PollAndBreathStopWhileUnseen) {
  QWidget window;
  bool running = true;
  auto* badge = new ActivityLiveBadge([&] { return running; }, &window);
  window.show();
  ASSERT_TRUE(exposed(window));
  EXPECT_TRUE(badge->breath_timer().isActive());
  window.hide();
  EXPECT_FALSE(badge->breath_timer().isActive());
  EXPECT_FALSE(badge->poll_timer().isActive());
  // A change while unseen shows once it can be seen again.
  running = false;
  window.show();
  ASSERT_TRUE(exposed(window));
  QTRY_VERIFY(badge->poll_timer().isActive());
  EXPECT_FALSE(badge->state());
  EXPECT_FALSE(badge->breath_timer().isActive());
}
