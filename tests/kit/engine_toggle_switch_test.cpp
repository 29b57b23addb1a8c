#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "kit/popup_kit.h"
#include "kit/engine_toggle_switch.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::widget_image;

namespace {

// Ticks until the slide timer stops; the tick on which the knob first reached 0.5 in `mid`.
int run_slide(EngineToggleSwitch& sw, int* mid = nullptr) {
  int n = 0;
  while (sw._anim->isActive() && n < 100) {
    sw._tick();
    ++n;
    if (mid && *mid == 0 && sw._x >= 0.5) *mid = n;
  }
  return n;
}

}  // namespace

TEST(EngineToggleSwitch, BuildsOffAndStill) {
  EngineToggleSwitch sw;
  EXPECT_EQ(sw.size(), QSize(56, 26));
  EXPECT_FALSE(sw._on);
  EXPECT_EQ(sw._x, 0.0);
  EXPECT_FALSE(sw._anim->isActive());
  EXPECT_FALSE(sw._attn_timer->isActive());
  EXPECT_EQ(sw._anim->interval(), 12);
  EXPECT_EQ(sw._attn_timer->interval(), 40);
  EXPECT_EQ(sw.focusPolicy(), Qt::NoFocus);
}

TEST(EngineToggleSwitch, OnlyLeftPressesEmitAndNoPressMovesIt) {
  EngineToggleSwitch sw;
  QSignalSpy spy(&sw, &EngineToggleSwitch::clicked);
  QTest::mousePress(&sw, Qt::LeftButton);
  EXPECT_EQ(spy.count(), 1);  // on the press, before any release
  QTest::mouseRelease(&sw, Qt::LeftButton);
  EXPECT_EQ(spy.count(), 1);
  QTest::mouseClick(&sw, Qt::RightButton);
  QTest::mouseClick(&sw, Qt::MiddleButton);
  EXPECT_EQ(spy.count(), 1);
  // A double-click: its second press arrives as a double-click event.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    const bool up = type == QEvent::MouseButtonRelease;
    QMouseEvent e(type, QPointF(10, 10), sw.mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                  up ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sw, &e);
  }
  EXPECT_EQ(spy.count(), 3);
  EXPECT_FALSE(sw._on);
  EXPECT_EQ(sw._x, 0.0);
  EXPECT_FALSE(sw._anim->isActive());
}

TEST(EngineToggleSwitch, SlideTakesSeventeenTicksAndPassesTheMiddleOnTheThird) {
  EngineToggleSwitch sw;
  sw.set_state(true);
  EXPECT_TRUE(sw._on);
  EXPECT_EQ(sw._x, 0.0);  // nothing moves before the first tick
  int mid = 0;
  EXPECT_EQ(run_slide(sw, &mid), 17);
  EXPECT_EQ(mid, 3);
  EXPECT_EQ(sw._x, 1.0);

  sw.set_state(false);
  mid = 0;
  EXPECT_EQ(run_slide(sw), 17);
  EXPECT_EQ(sw._x, 0.0);

  // The state it already shows: one tick that moves nothing.
  sw.set_state(false);
  EXPECT_EQ(run_slide(sw), 1);
  EXPECT_EQ(sw._x, 0.0);
}

TEST(EngineToggleSwitch, NewStateMidSlideTurnsRoundWithoutAJump) {
  EngineToggleSwitch sw;
  sw.set_state(true);
  for (int i = 0; i < 5; ++i) sw._tick();
  const double at = sw._x;
  sw.set_state(false);
  sw._tick();
  EXPECT_DOUBLE_EQ(sw._x, at * 0.75);
  run_slide(sw);
  EXPECT_EQ(sw._x, 0.0);
}

TEST(EngineToggleSwitch, JumpDuringSlideLeavesTheTimerToStopItself) {
  EngineToggleSwitch sw;
  sw.set_state(true);
  sw._tick();
  sw._tick();
  sw.set_state(true, false);
  EXPECT_EQ(sw._x, 1.0);
  EXPECT_TRUE(sw._anim->isActive());
  sw._tick();
  EXPECT_EQ(sw._x, 1.0);
  EXPECT_FALSE(sw._anim->isActive());

  sw.set_state(false, false);
  EXPECT_EQ(sw._x, 0.0);
  EXPECT_FALSE(sw._anim->isActive());
}

TEST(EngineToggleSwitch, AttentionKeepsItsPhaseAcrossOffAndOn) {
  EngineToggleSwitch sw;
  sw.set_attention(true);
  EXPECT_TRUE(sw._attn_timer->isActive());
  for (int i = 0; i < 3; ++i) sw._attn_tick();
  EXPECT_NEAR(sw._phase, 0.09, 1e-12);
  sw.set_attention(false);
  EXPECT_FALSE(sw._attn_timer->isActive());
  sw.set_attention(true);
  EXPECT_NEAR(sw._phase, 0.09, 1e-12);
  for (int i = 0; i < 31; ++i) sw._attn_tick();  // wraps past 1.0
  EXPECT_NEAR(sw._phase, 0.02, 1e-9);

  // The pulse runs on whatever the knob's position.
  sw.set_state(true, false);
  sw._attn_tick();
  EXPECT_NEAR(sw._phase, 0.05, 1e-9);
}

TEST(AttentionRing, AlphasOverAPulseAndUnderReducedMotion) {
  struct Case {
    double phase;
    int outer, inner;
  };
  for (const Case& c : {Case{0.0, 20, 87}, Case{0.25, 30, 190}, Case{0.5, 20, 87}, Case{0.75, 10, 24}}) {
    const auto a = attention_ring_alphas(c.phase, false);
    EXPECT_EQ(a.outer, c.outer) << c.phase;
    EXPECT_EQ(a.inner, c.inner) << c.phase;
  }
  for (double phase = 0.0; phase < 1.0; phase += 0.03) {
    const auto pulse = attention_ring_alphas(phase, false);
    EXPECT_GE(pulse.outer, 10);
    EXPECT_LE(pulse.outer, 30);
    EXPECT_GE(pulse.inner, 24);
    EXPECT_LE(pulse.inner, 190);
    const auto still = attention_ring_alphas(phase, true);
    EXPECT_EQ(still.outer, 26);
    EXPECT_EQ(still.inner, 144);
  }
}

TEST(EngineToggleSwitch, RingShowsOnlyWhileTheKnobIsInTheOffHalf) {
  EngineToggleSwitch plain;
  EngineToggleSwitch ringed;
  ringed.set_attention(true);
  ringed._phase = 0.25;  // the ring at full strength
  const QPoint top_edge(28, 0);
  for (double x : {0.0, 0.44, 0.5, 0.58, 1.0}) {
    plain._x = ringed._x = x;
    const QRgb without = widget_image(plain).pixel(top_edge);
    const QRgb with = widget_image(ringed).pixel(top_edge);
    if (x < 0.5)
      EXPECT_GT(qGreen(with), qGreen(without) + 20) << x;
    else
      EXPECT_EQ(with, without) << x;
  }
}

TEST(EngineToggleSwitch, PillAndRingFollowTheWidgetsSize) {
  EngineToggleSwitch plain;
  EngineToggleSwitch ringed;
  for (auto* sw : {&plain, &ringed}) sw->setFixedSize(38, 20);
  ringed.set_attention(true);
  ringed._phase = 0.25;
  const QImage a = widget_image(plain);
  const QImage b = widget_image(ringed);
  ASSERT_EQ(a.size(), QSize(38, 20));
  for (QPoint edge : {QPoint(19, 0), QPoint(19, 19), QPoint(0, 10), QPoint(37, 10)})
    EXPECT_GT(qGreen(b.pixel(edge)), qGreen(a.pixel(edge)) + 20) << edge.x() << "," << edge.y();

  // Switched on, the pill's green fill reaches from end to end of the smaller track.
  plain.set_state(true, false);
  const QImage on = widget_image(plain);
  for (QPoint inside : {QPoint(4, 10), QPoint(33, 3)}) {
    const QRgb px = on.pixel(inside);
    EXPECT_GT(qGreen(px), 150) << inside.x();
    EXPECT_GT(qGreen(px), qRed(px) + 60) << inside.x();
  }
}

TEST(EngineToggleSwitch, ReducedMotionHoldsTheRingStillFromTheNextPaint) {
  EngineToggleSwitch sw;
  sw.set_attention(true);
  const QPoint top_edge(28, 0);
  auto ring_at = [&](double phase) {
    sw._phase = phase;
    return widget_image(sw).pixel(top_edge);
  };
  EXPECT_NE(ring_at(0.25), ring_at(0.75));
  vorlix::popup_kit::set_reduce_motion(true);
  EXPECT_EQ(ring_at(0.25), ring_at(0.75));
  EXPECT_TRUE(sw._attn_timer->isActive());
  sw._attn_tick();
  EXPECT_NEAR(sw._phase, 0.28, 1e-12);  // the phase runs on underneath
  vorlix::popup_kit::set_reduce_motion(false);
  EXPECT_NE(ring_at(0.25), ring_at(0.75));
}
