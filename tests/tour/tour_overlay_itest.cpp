// The spotlight tour on the virtual X display, driven by real keys, clicks and wheel turns.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QProcess>
#include <QSlider>
#include <QTest>

#include "support/tour_test_host.h"
#include "support/xdo.h"
#include "tour/gui_tour.h"

using namespace vorlix::gui_tour;
using vorlix::testing::tour_step;
using vorlix::testing::TourTestHost;

using vorlix::testing::click;
using vorlix::testing::key;
using vorlix::testing::xdotool;

TEST(TourOnDisplay, KeysClicksAndTheWheel) {
  TourTestHost host;
  auto* slider = new QSlider(Qt::Horizontal, host.stack->widget(0));
  slider->setGeometry(420, 120, 200, 24);
  slider->setRange(0, 100);
  slider->setValue(50);
  host.names["tour_slider"] = slider;
  host.move(40, 40);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

  int done = 0;
  std::vector<TourStep> steps{tour_step(1, QStringLiteral("tour_home_button")),
                              tour_step(2, QStringLiteral("tour_slider")), tour_step(3)};
  auto* o = new GuidedTourOverlay(&host, std::nullopt, true, steps, [&done] { ++done; });
  QPointer<GuidedTourOverlay> watch(o);
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible() && o->hasFocus(); }, 3000));

  key("Right");
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->_step == 1; }, 2000));
  key("Left");
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->_step == 0; }, 2000));
  key("Left");  // nothing before the first step
  key("a");     // passed on, changes nothing
  QTest::qWait(150);
  EXPECT_EQ(o->_step, 0);
  EXPECT_FALSE(o->_finishing);

  // Presses on the spotlighted button and on the dimmed area, and the wheel over the slider,
  // stay on the overlay.
  const QPoint button_centre = host.home_button->mapTo(&host, host.home_button->rect().center());
  ASSERT_TRUE(o->_hole.contains(button_centre));
  click(&host, button_centre);
  click(&host, QPoint(150, 300));
  const QPoint slider_centre = slider->mapTo(&host, slider->rect().center());
  for (int turn : {4, 4, 5, 5, 5}) click(&host, slider_centre, turn);
  QTest::qWait(200);
  EXPECT_EQ(host.button_clicks, 0);
  EXPECT_EQ(host.host_presses, 0);
  EXPECT_EQ(host.host_wheels, 0);
  EXPECT_EQ(slider->value(), 50);
  EXPECT_EQ(o->_step, 0);
  EXPECT_FALSE(o->_finishing);

  // The card's own buttons take their clicks.
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->_card_fx->opacity() == 1.0; }, 2000));
  click(o->_card->next_btn, o->_card->next_btn->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->_step == 1; }, 2000));
  EXPECT_EQ(o->_card->count_lbl->text(), QStringLiteral("2 / 3"));

  key("space");
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->_step == 2; }, 2000));
  key("Return");  // Next on the last step ends the tour
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(host.button_clicks, 0);
}

