// What can be seen: a widget in a shown window, not one hidden, minimised or in a hidden tab;
// timers that only feed a picture stop while it cannot be seen and go on from where they stood.
#include <gtest/gtest.h>

#include <vector>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "kit/popup_kit.h"
#include "kit/engine_toggle_switch.h"
#include "kit/seen_watch.h"

using namespace vorlix::vorlix_gui_qt;

namespace {

bool exposed(QWidget& w) { return QTest::qWaitForWindowExposed(&w, 2000); }

}  // namespace

TEST(SeenWatch, FollowsShowHideMinimiseAndAHiddenParent) {
  QWidget window;
  window.resize(200, 100);
  auto* page = new QWidget(&window);
  auto* child = new QWidget(page);
  std::vector<bool> changes;
  SeenWatch watch(child, [&](bool seen) { changes.push_back(seen); });
  // A window never shown counts as seen.
  EXPECT_TRUE(watch.seen());
  EXPECT_TRUE(SeenWatch::can_be_seen(child));

  window.show();
  ASSERT_TRUE(exposed(window));
  QTRY_VERIFY(watch.seen());

  page->hide();  // a tab switched away
  EXPECT_FALSE(watch.seen());
  page->show();
  EXPECT_TRUE(watch.seen());

  window.hide();  // sent to the tray
  EXPECT_FALSE(watch.seen());
  window.show();
  ASSERT_TRUE(exposed(window));
  QTRY_VERIFY(watch.seen());

  window.setWindowState(Qt::WindowMinimized);
  QTRY_VERIFY(!watch.seen());
  window.setWindowState(Qt::WindowNoState);
  window.show();
  QTRY_VERIFY(watch.seen());

  ASSERT_FALSE(changes.empty());
  for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_NE(changes[i], changes[i - 1]) << "only changes are told";
  EXPECT_TRUE(changes.back());
}

TEST(SeenWatch, PausedTimersResumeAndStoppedOnesStayStopped) {
  QWidget window;
  window.resize(100, 100);
  auto* running = new QTimer(&window);
  auto* idle = new QTimer(&window);
  running->setInterval(40);
  running->start();
  pause_while_unseen(&window, running);
  pause_while_unseen(&window, idle);
  window.show();
  ASSERT_TRUE(exposed(window));
  EXPECT_TRUE(running->isActive());
  window.hide();
  EXPECT_FALSE(running->isActive());
  window.show();
  ASSERT_TRUE(exposed(window));
  QTRY_VERIFY(running->isActive());
  EXPECT_EQ(running->interval(), 40);
  EXPECT_FALSE(idle->isActive());
}

TEST(EngineToggleSwitch, AttentionPulseStopsUnseenAndUnderReducedMotionAndKeepsItsPhase) {
  QWidget window;
  auto* sw = new EngineToggleSwitch(&window);
  window.show();
  ASSERT_TRUE(exposed(window));
  sw->set_attention(true);
  EXPECT_TRUE(sw->_attn_timer->isActive());
  for (int i = 0; i < 5; ++i) sw->_attn_tick();
  const double phase = sw->_phase;

  window.hide();
  EXPECT_FALSE(sw->_attn_timer->isActive());
  window.show();
  ASSERT_TRUE(exposed(window));
  QTRY_VERIFY(sw->_attn_timer->isActive());
  EXPECT_DOUBLE_EQ(sw->_phase, phase);

  // With reduced motion the ring holds still: no timer at all.
  const bool was = vorlix::popup_kit::REDUCE_MOTION;
  vorlix::popup_kit::set_reduce_motion(true);
  sw->set_attention(true);
  EXPECT_FALSE(sw->_attn_timer->isActive());
  vorlix::popup_kit::set_reduce_motion(was);
  sw->set_attention(true);
  EXPECT_EQ(sw->_attn_timer->isActive(), !was);
  sw->set_attention(false);
  EXPECT_FALSE(sw->_attn_timer->isActive());
}
