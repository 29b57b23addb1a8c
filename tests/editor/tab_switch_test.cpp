// The two-segment switch: geometry and hit test, hover, presses and what they emit, the
// thumb's slide driven through the animation's clock, and the label colours it paints.
#include "editor/tab_switch.h"

#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QSignalSpy>
#include <QVariantAnimation>

#include "support/widget_events.h"

using namespace vorlix::trim_editor;
using vorlix::test::has_pixel;
using vorlix::test::move_to;
using vorlix::test::painted;
using vorlix::test::press;

namespace {

const QColor kGreen("#39FF14"), kHover("#e8e8e8"), kIdle("#7d817d");

struct Switch {
  TabSwitch widget{{"TRIM", "REMIX LAB"}, {110, 150}};
  QSignalSpy changed{&widget, &TabSwitch::changed};
  // Which of the three label colours segment `i` shows.
  QColor label(int i) {
    const QImage img = painted(widget);
    const QRect r = widget._rect_of(i).toRect();
    for (const QColor& c : {kGreen, kHover, kIdle})
      if (has_pixel(img, r, c)) return c;
    return QColor();
  }
  QPoint centre(int i) const { return widget._rect_of(i).center().toPoint(); }
  double eased(double progress) const { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress); }
};

}  // namespace

TEST(TabSwitch, ANewSwitchSitsOnSegmentZero) {
  Switch s;
  EXPECT_EQ(s.widget.size(), QSize(268, 40));
  EXPECT_EQ(s.widget.minimumSize(), s.widget.maximumSize());
  EXPECT_TRUE(s.widget.hasMouseTracking());
  EXPECT_EQ(s.widget.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(s.widget._idx, 0);
  EXPECT_EQ(s.widget._pos, 0.0);
  EXPECT_EQ(s.widget._hover, -1);
  EXPECT_EQ(s.widget._anim->duration(), 220);
  EXPECT_EQ(s.widget._anim->easingCurve().type(), QEasingCurve::OutCubic);
  EXPECT_EQ(s.label(0), kGreen);
  EXPECT_EQ(s.label(1), kIdle);
  // The thumb's body lies under segment 0 only.
  const QImage img = painted(s.widget);
  EXPECT_GT(qGreen(img.pixel(20, 20)), qGreen(img.pixel(200, 20)) + 20);
}

TEST(TabSwitch, GeometryAndHitTest) {
  Switch s;
  EXPECT_EQ(s.widget._rect_of(0), QRectF(4, 4, 110, 32));
  EXPECT_EQ(s.widget._rect_of(1), QRectF(114, 4, 150, 32));
  const std::pair<QPoint, int> points[] = {
      {{114, 20}, 0}, {{115, 20}, 1}, {{4, 4}, 0},  {{264, 36}, 1}, {{3, 20}, -1},
      {{265, 20}, -1}, {{50, 2}, -1}, {{50, 37}, -1},
  };
  for (const auto& [p, expected] : points) EXPECT_EQ(s.widget._at(p), expected) << p.x() << "," << p.y();
}

TEST(TabSwitch, HoverShowsOnTheOtherSegmentOnly) {
  Switch s;
  move_to(s.widget, s.centre(1), Qt::NoButton);
  EXPECT_EQ(s.widget._hover, 1);
  EXPECT_EQ(s.label(1), kHover);
  move_to(s.widget, QPoint(2, 20), Qt::NoButton);  // the margin is no segment
  EXPECT_EQ(s.widget._hover, -1);
  move_to(s.widget, s.centre(0), Qt::NoButton);
  EXPECT_EQ(s.label(0), kGreen);
  move_to(s.widget, s.centre(1), Qt::NoButton);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&s.widget, &leave);
  EXPECT_EQ(s.widget._hover, -1);
  EXPECT_EQ(s.label(1), kIdle);
}

TEST(TabSwitch, APressOnTheOtherSegmentSlidesAndEmitsOnce) {
  Switch s;
  s.widget.show();
  bool sliding_when_told = false;
  int idx_when_told = -1;
  QObject::connect(&s.widget, &TabSwitch::changed, [&](int) {
    idx_when_told = s.widget._idx;
    sliding_when_told = s.widget._anim->state() == QAbstractAnimation::Running;
  });
  press(s.widget, s.centre(1));
  ASSERT_EQ(s.changed.count(), 1);
  EXPECT_EQ(s.changed.at(0).at(0).toInt(), 1);
  EXPECT_EQ(idx_when_told, 1);
  EXPECT_TRUE(sliding_when_told);
  // Driven by the animation's clock: the labels swap once the thumb passes the midpoint.
  s.widget._anim->setCurrentTime(30);
  EXPECT_DOUBLE_EQ(s.widget._pos, s.eased(30.0 / 220));
  EXPECT_LT(s.widget._pos, 0.5);
  EXPECT_EQ(s.label(0), kGreen);
  EXPECT_EQ(s.label(1), kIdle);
  s.widget._anim->setCurrentTime(110);
  EXPECT_DOUBLE_EQ(s.widget._pos, s.eased(0.5));
  EXPECT_EQ(s.label(0), kIdle);
  EXPECT_EQ(s.label(1), kGreen);
  s.widget._anim->setCurrentTime(220);
  EXPECT_EQ(s.widget._pos, 1.0);
  EXPECT_EQ(s.widget._anim->state(), QAbstractAnimation::Stopped);
  // The selected segment: emitted again, the thumb stays.
  press(s.widget, s.centre(1));
  EXPECT_EQ(s.changed.count(), 2);
  EXPECT_EQ(s.changed.at(1).at(0).toInt(), 1);
  EXPECT_EQ(s.widget._anim->state(), QAbstractAnimation::Stopped);
  // Other buttons and the margin do nothing.
  press(s.widget, s.centre(0), Qt::RightButton);
  press(s.widget, QPoint(2, 20));
  press(s.widget, QPoint(50, 38));
  EXPECT_EQ(s.changed.count(), 2);
  EXPECT_EQ(s.widget._idx, 1);
  EXPECT_EQ(s.widget._pos, 1.0);
}

TEST(TabSwitch, SetIndexJumpsWhenHiddenOrUnanimatedAndNeverEmits) {
  Switch s;
  s.widget.set_index(1);  // not shown yet
  EXPECT_EQ(s.widget._idx, 1);
  EXPECT_EQ(s.widget._pos, 1.0);
  EXPECT_NE(s.widget._anim->state(), QAbstractAnimation::Running);
  s.widget.show();
  s.widget.set_index(0, false);
  EXPECT_EQ(s.widget._pos, 0.0);
  EXPECT_NE(s.widget._anim->state(), QAbstractAnimation::Running);
  s.widget.set_index(1);
  EXPECT_EQ(s.widget._anim->state(), QAbstractAnimation::Running);
  // A jump in the middle of a slide ends the slide where the jump put the thumb.
  s.widget._anim->setCurrentTime(50);
  s.widget.set_index(0, false);
  EXPECT_EQ(s.widget._pos, 0.0);
  EXPECT_NE(s.widget._anim->state(), QAbstractAnimation::Running);
  EXPECT_EQ(s.changed.count(), 0);
}

TEST(TabSwitch, TheSameIndexMidSlideRestartsFromWhereTheThumbIs) {
  Switch s;
  s.widget.show();
  // At rest: only a snap.
  s.widget._pos = 0.25;
  s.widget.set_index(0);
  EXPECT_EQ(s.widget._pos, 0.0);
  EXPECT_NE(s.widget._anim->state(), QAbstractAnimation::Running);
  // Mid-slide: a new 220-ms slide from the present position.
  s.widget.set_index(1);
  s.widget._anim->setCurrentTime(110);
  const double part_way = s.widget._pos;
  s.widget.set_index(1);
  EXPECT_EQ(s.widget._anim->state(), QAbstractAnimation::Running);
  EXPECT_EQ(s.widget._anim->currentTime(), 0);
  EXPECT_DOUBLE_EQ(s.widget._anim->startValue().toDouble(), part_way);
  EXPECT_EQ(s.widget._anim->endValue().toDouble(), 1.0);
  // Pressing the other segment mid-slide reverses from the present position.
  s.widget._anim->setCurrentTime(40);
  const double before = s.widget._pos;
  press(s.widget, s.centre(0));
  EXPECT_EQ(s.widget._idx, 0);
  EXPECT_DOUBLE_EQ(s.widget._anim->startValue().toDouble(), before);
  EXPECT_EQ(s.widget._anim->endValue().toDouble(), 0.0);
  s.widget._anim->setCurrentTime(1);
  EXPECT_NEAR(s.widget._pos, before, 0.02);
  EXPECT_EQ(s.changed.count(), 1);
}
