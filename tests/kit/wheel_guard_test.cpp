// The wheel guard on the offscreen platform: a slider, a drop-down and a spin box in a real
// scroll area, turned by wheel events over them before and after the user chose them, and a
// guarded control outside any scroll area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kit/wheel_guard.h"

namespace {

using vorlix::popup_kit::guard_wheel;
using vorlix::popup_kit::WheelGuard;

// One wheel notch (down when `delta` is negative) over the middle of `w`, as the window
// hands it to the widget under the pointer; whether anybody took it.
bool wheel(QWidget* w, int delta = -120) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

// A window with a scroll area of a tall list: a button first (the focus a window gives when
// it opens goes to the first control), then a slider, a drop-down and a spin box, each
// guarded, and a plain slider to move the focus to.
struct ScrollingList {
  QWidget window;
  QScrollArea* area = new QScrollArea;
  QSlider* slider = new QSlider(Qt::Horizontal);
  QComboBox* combo = new QComboBox;
  QSpinBox* spin = new QSpinBox;
  QSlider* other = new QSlider(Qt::Horizontal);

  ScrollingList() {
    auto* outer = new QVBoxLayout(&window);
    outer->addWidget(area);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    slider->setRange(0, 100);
    slider->setValue(50);
    combo->addItems({"one", "two", "three"});
    combo->setCurrentIndex(1);
    spin->setRange(0, 100);
    spin->setValue(50);
    for (QWidget* c : std::initializer_list<QWidget*>{slider, combo, spin}) {
      list->addSpacing(150);
      list->addWidget(guard_wheel(c));
    }
    list->addWidget(other);
    list->addSpacing(600);
    area->setWidget(inner);
    area->setWidgetResizable(true);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  int scrolled() const { return area->verticalScrollBar()->value(); }
};

struct Control {
  const char* name;
  std::function<QWidget*(ScrollingList&)> widget;
  std::function<int(ScrollingList&)> value;
};

const Control kControls[] = {
    {"slider", [](ScrollingList& l) -> QWidget* { return l.slider; }, [](ScrollingList& l) { return l.slider->value(); }},
    {"drop-down", [](ScrollingList& l) -> QWidget* { return l.combo; },
     [](ScrollingList& l) { return l.combo->currentIndex(); }},
    {"spin box", [](ScrollingList& l) -> QWidget* { return l.spin; }, [](ScrollingList& l) { return l.spin->value(); }},
};

TEST(WheelGuard, UnchosenControlsLeaveTheWheelToTheScrollArea) {
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    ScrollingList l;
    QWidget* w = c.widget(l);
    l.area->ensureWidgetVisible(w);
    const int start = l.scrolled(), value = c.value(l);
    EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << "the wheel never chooses it";
    EXPECT_TRUE(wheel(w));
    EXPECT_GT(l.scrolled(), start);
    EXPECT_EQ(c.value(l), value);
    EXPECT_FALSE(w->hasFocus());
    EXPECT_TRUE(wheel(w, 120));
    EXPECT_EQ(l.scrolled(), start) << "and back up";
    EXPECT_EQ(c.value(l), value);
  }
}

TEST(WheelGuard, AControlTheUserChoseTakesTheWheel) {
  const struct {
    const char* how;
    std::function<void(ScrollingList&, QWidget*)> choose;
  } ways[] = {
      {"clicked", [](ScrollingList&, QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }},
      {"reached with Tab", [](ScrollingList& l, QWidget* w) {
         l.window.setFocus(Qt::OtherFocusReason);
         for (int i = 0; i < 10 && !w->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
       }},
  };
  for (const auto& way : ways) {
    for (const Control& c : kControls) {
      SCOPED_TRACE(std::string(c.name) + ", " + way.how);
      ScrollingList l;
      QWidget* w = c.widget(l);
      l.area->ensureWidgetVisible(w);
      QApplication::processEvents();
      way.choose(l, w);
      if (auto* popup = QApplication::activePopupWidget()) popup->close();  // the drop-down's list
      ASSERT_TRUE(w->hasFocus());
      EXPECT_TRUE(w->findChild<WheelGuard*>()->chosen());
      const int start = l.scrolled(), value = c.value(l);
      EXPECT_TRUE(wheel(w));
      EXPECT_EQ(l.scrolled(), start);
      EXPECT_NE(c.value(l), value);
      // Once the user moves on, it is a control passing under the pointer again.
      l.other->setFocus(Qt::TabFocusReason);
      const int moved = c.value(l);
      EXPECT_TRUE(wheel(w));
      EXPECT_GT(l.scrolled(), start);
      EXPECT_EQ(c.value(l), moved);
    }
  }
}

TEST(WheelGuard, FocusTheWindowGaveIsNoChoiceAndAChoiceOutlivesAnotherWindow) {
  ScrollingList l;
  l.slider->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(l.slider->hasFocus());
  EXPECT_FALSE(l.slider->findChild<WheelGuard*>()->chosen());
  l.area->ensureWidgetVisible(l.slider);
  const int start = l.scrolled();
  EXPECT_TRUE(wheel(l.slider));
  EXPECT_GT(l.scrolled(), start);
  EXPECT_EQ(l.slider->value(), 50);

  l.other->setFocus(Qt::TabFocusReason);
  l.slider->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(l.slider->findChild<WheelGuard*>()->chosen());
  QWidget front;
  front.resize(100, 100);
  front.show();
  front.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
  EXPECT_FALSE(l.slider->findChild<WheelGuard*>()->chosen()) << "no focus, no wheel";
  front.close();
  l.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&l.window));
  EXPECT_TRUE(l.slider->hasFocus());
  EXPECT_TRUE(l.slider->findChild<WheelGuard*>()->chosen());

  // The click that brings a window to the front chooses the control it lands on, though the
  // focus it gives arrives only with the window becoming active.
  l.other->setFocus(Qt::TabFocusReason);
  QWidget again;
  again.resize(100, 100);
  again.show();
  again.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
  QTest::mouseClick(l.combo, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  if (auto* popup = QApplication::activePopupWidget()) popup->close();
  l.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&l.window));
  ASSERT_TRUE(l.combo->hasFocus());
  EXPECT_TRUE(l.combo->findChild<WheelGuard*>()->chosen());
}

TEST(WheelGuard, OutsideAScrollAreaTheControlKeepsTheWheelAndOneGuardIsEnough) {
  QWidget window;
  auto* slider = new QSlider(Qt::Horizontal, &window);
  slider->setRange(0, 100);
  slider->setValue(50);
  EXPECT_EQ(guard_wheel(guard_wheel(slider)), slider);
  EXPECT_EQ(slider->findChildren<WheelGuard*>().size(), 1);
  window.resize(200, 60);
  slider->resize(180, 20);
  window.show();
  EXPECT_TRUE(wheel(slider));
  EXPECT_NE(slider->value(), 50);
}

TEST(WheelGuard, AListThatCannotScrollFurtherTakesNoTurnAndNeitherDoesTheControl) {
  QScrollArea area;
  auto* slider = guard_wheel(new QSlider(Qt::Horizontal));
  slider->setRange(0, 100);
  slider->setValue(50);
  area.setWidget(slider);
  area.setWidgetResizable(true);
  area.resize(200, 100);
  area.show();
  ASSERT_EQ(area.verticalScrollBar()->maximum(), 0);
  // Not taken: as a spontaneous turn it goes on to what is around the area.
  EXPECT_FALSE(wheel(slider));
  EXPECT_EQ(slider->value(), 50);
}

}  // namespace
