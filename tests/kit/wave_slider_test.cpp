/*
 * Checks the slider whose handle has a green core that grows, shrinks and rests as the pointer
 * hovers, holds and leaves. The core's size is the property greenSize; each write rebuilds the
 * style sheet, and the slider's own animation drives the property. The tests send mouse events,
 * look at which run was started and set the animation's time by hand, so no result depends on
 * waiting. A run has to be settled before the next step when that step expects the core at its end
 * value.
 */
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "kit/wave_slider.h"

using namespace vorlix::vorlix_gui_qt;

namespace {

// A shown 200 x 20 slider from 0 to 100 at 50.
struct Shown {
  AudioWaveSlider slider;
  Shown() {
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.resize(200, 20);
    slider.show();
  }
  // The handle's rectangle at the current value. The option is filled by hand because
  // QSlider::initStyleOption is protected. The result is a snapshot: once the value changes it has
  // to be asked for again.
  QRect handle() {
    QStyleOptionSlider opt;
    opt.initFrom(&slider);
    opt.orientation = slider.orientation();
    opt.minimum = slider.minimum();
    opt.maximum = slider.maximum();
    opt.sliderPosition = slider.sliderPosition();
    opt.sliderValue = slider.value();
    opt.subControls = QStyle::SC_All;
    return slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider);
  }
  // Lets the current run reach its end.
  void settle() {
    // Setting the time to the full duration writes the end value and stops the run.
    if (slider.animation->state() == QAbstractAnimation::Running)
      slider.animation->setCurrentTime(slider.animation->duration());
  }
  // The end value outlives a finished run, so the state is checked too; otherwise an old run would
  // pass for a new one.
  bool running_to(double v) {
    return slider.animation->state() == QAbstractAnimation::Running &&
           slider.animation->endValue().toDouble() == v;
  }
  // The event carries no buttons, even when a test holds one down, so the slider has to know from
  // its own press state whether this is a hover or a drag.
  void move_to(QPoint at) {
    QMouseEvent ev(QEvent::MouseMove, at, slider.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &ev);
  }
};

}  // namespace

TEST(AudioWaveSlider, GreenSizeIsAPropertyAnAnimationDrivesByName) {
  AudioWaveSlider slider;
  EXPECT_EQ(slider.orientation(), Qt::Horizontal);
  EXPECT_EQ(slider.parent(), nullptr);
  EXPECT_EQ(slider.sizeHint(), QSize(200, 20));
  EXPECT_EQ(slider.minimumSizeHint(), QSize(100, 20));
  EXPECT_EQ(slider.animation->duration(), 150);
  EXPECT_EQ(slider.animation->easingCurve().type(), QEasingCurve::Linear);
  EXPECT_EQ(slider.animation->targetObject(), &slider);
  EXPECT_EQ(slider.animation->propertyName(), "greenSize");
  const QMetaProperty prop = slider.metaObject()->property(slider.metaObject()->indexOfProperty("greenSize"));
  // property() would also answer for a dynamic property of that name; a valid entry in the
  // meta-object shows that greenSize is declared.
  ASSERT_TRUE(prop.isValid());
  EXPECT_FALSE(prop.hasNotifySignal());

  QPropertyAnimation anim(&slider, "greenSize");
  anim.setDuration(100);
  anim.setStartValue(0.2);
  anim.setEndValue(0.8);
  anim.start();
  // Halfway along a linear run: 0.2 + (0.8 - 0.2) * 50 / 100 = 0.5. The grey stop follows 0.15
  // behind the green one, at 0.65.
  anim.setCurrentTime(50);
  EXPECT_DOUBLE_EQ(slider.getGreenSize(), 0.5);
  EXPECT_DOUBLE_EQ(slider.property("greenSize").toDouble(), 0.5);
  EXPECT_TRUE(slider.styleSheet().contains("stop:0.5 #39FF14, stop:0.65 #3c3f3c"));
  anim.setCurrentTime(100);
  EXPECT_DOUBLE_EQ(slider.getGreenSize(), 0.8);
}

TEST(AudioWaveSlider, StyleSheetAtRestAndReplacedAtTheNextWrite) {
  AudioWaveSlider slider;
  // The whole text is compared, at the resting size 0.4 with its second stop at 0.55. The handle
  // is 20 high on a groove of 6, so a margin of -7 on both sides centres it: 6 + 7 + 7 = 20.
  EXPECT_EQ(slider.styleSheet(),
            "QSlider::groove:horizontal {\n"
            "    background: rgba(255, 255, 255, 20);\n"
            "    height: 6px;\n"
            "    border-radius: 3px;\n"
            "}\n"
            "QSlider::handle:horizontal {\n"
            "    background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,\n"
            "        stop:0 #39FF14, stop:0.4 #39FF14, stop:0.55 #3c3f3c, stop:1 #2a2c2a);\n"
            "    width: 20px;\n"
            "    height: 20px;\n"
            "    margin: -7px 0;\n"
            "    border-radius: 10px;\n"
            "}\n"
            "QSlider::sub-page:horizontal {\n"
            "    background: qlineargradient(x1:0, y1:0, x2:1, y2:0,\n"
            "        stop:0 rgba(57, 255, 20, 150), stop:1 #39FF14);\n"
            "    border-radius: 3px;\n"
            "}\n");
  slider.setStyleSheet("QSlider { background: red; }");
  slider.setGreenSize(0.6);
  // A write replaces the complete sheet rather than adding to it, so a sheet set from outside
  // lasts only until the core next changes.
  EXPECT_FALSE(slider.styleSheet().contains("red"));
  EXPECT_TRUE(slider.styleSheet().contains("stop:0.6 #39FF14, stop:0.75 #3c3f3c"));
}

TEST(AudioWaveSlider, CoreFollowsThePointerAndTheHold) {
  Shown s;
  const QRect h = s.handle();
  ASSERT_TRUE(h.isValid());
  const QPoint on = h.center();
  // Still on the slider, but on the groove to the right of the handle.
  const QPoint off(h.right() + 40, 10);

  s.move_to(on);
  EXPECT_TRUE(s.running_to(0.6));
  // Still growing: each move on the handle starts a fresh run from where the core is.
  s.slider.animation->setCurrentTime(75);
  // Half of the 150 ms has passed, so the core stands about halfway between 0.4 and 0.6. The next
  // run must start from this value, or the core would jump.
  const double midway = s.slider.getGreenSize();
  s.move_to(on + QPoint(1, 0));
  EXPECT_TRUE(s.running_to(0.6));
  EXPECT_DOUBLE_EQ(s.slider.animation->startValue().toDouble(), midway);
  s.settle();
  EXPECT_DOUBLE_EQ(s.slider.getGreenSize(), 0.6);
  s.move_to(on);  // at 0.6 a move on the handle starts nothing
  EXPECT_EQ(s.slider.animation->state(), QAbstractAnimation::Stopped);

  QTest::mousePress(&s.slider, Qt::LeftButton, Qt::NoModifier, on);
  // Holding shrinks the core below its resting size: 0.3 against 0.4 at rest and 0.6 under the
  // pointer.
  EXPECT_TRUE(s.running_to(0.3));
  s.settle();
  s.move_to(off);  // held: the drag alone, no run
  EXPECT_EQ(s.slider.animation->state(), QAbstractAnimation::Stopped);
  EXPECT_DOUBLE_EQ(s.slider.getGreenSize(), 0.3);
  QTest::mouseRelease(&s.slider, Qt::LeftButton, Qt::NoModifier, off);
  EXPECT_GT(s.slider.value(), 50);  // the drag moved the handle
  // The drag has brought the handle under the pointer, so the release starts a run to the hover
  // size; it has to finish before the move away is checked.
  s.settle();
  s.move_to(off + QPoint(0, 30));  // off the slider again: the core comes back to rest
  EXPECT_TRUE(s.running_to(0.4));
  s.settle();

  // Leaving always starts a run, even at rest.
  s.slider.setGreenSize(0.4);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&s.slider, &leave);
  EXPECT_TRUE(s.running_to(0.4));
}

TEST(AudioWaveSlider, ReleaseOnTheHandleGrowsTheCoreElseRests) {
  for (const bool on_handle : {true, false}) {
    Shown s;
    const QRect h = s.handle();
    QTest::mousePress(&s.slider, Qt::LeftButton, Qt::NoModifier, h.center());
    // Ends the run to 0.3 that the press started, so that the run seen after the release is the
    // release's own.
    s.settle();
    // Dragged past the left end, the pointer leaves the handle behind at 0.
    const QPoint release_at = on_handle ? h.center() : QPoint(-30, 10);
    // Without this move the handle would stay at 50; with it the value drops to 0, while the
    // pointer at x = -30 is beyond the handle's reach.
    if (!on_handle) s.move_to(release_at);
    QTest::mouseRelease(&s.slider, Qt::LeftButton, Qt::NoModifier, release_at);
    EXPECT_TRUE(s.running_to(on_handle ? 0.6 : 0.4)) << on_handle;
    if (!on_handle) {
      EXPECT_EQ(s.slider.value(), 0);
    }
  }
}

TEST(AudioWaveSlider, GrooveAndRightButtonPressesMoveNothing) {
  Shown s;
  const QRect h = s.handle();
  const QPoint groove(h.right() + 40, 10);
  // Taken before both presses. Any change of the core rewrites the sheet, so an equal sheet
  // afterwards shows that neither press touched it.
  const QString sheet = s.slider.styleSheet();
  QTest::mouseClick(&s.slider, Qt::LeftButton, Qt::NoModifier, groove);
  // A plain QSlider moves when its groove is clicked; this one is moved by its handle, so a stray
  // click can't change the value.
  EXPECT_EQ(s.slider.value(), 50);
  EXPECT_FALSE(s.slider.isSliderDown());

  // Pressed right on the handle, where the left button would start a hold: the button alone makes
  // the difference.
  QTest::mousePress(&s.slider, Qt::RightButton, Qt::NoModifier, h.center());
  EXPECT_EQ(s.slider.animation->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(s.slider.styleSheet(), sheet);
  EXPECT_FALSE(s.slider.isSliderDown());
  QTest::mouseRelease(&s.slider, Qt::RightButton, Qt::NoModifier, h.center());
  EXPECT_EQ(s.slider.value(), 50);
  EXPECT_EQ(s.slider.animation->state(), QAbstractAnimation::Stopped);

  // The keyboard still moves it as any slider.
  QTest::keyClick(&s.slider, Qt::Key_Right);
  // One key press is one single step, which is 1 by default: 50 becomes 51.
  EXPECT_EQ(s.slider.value(), 51);
}
