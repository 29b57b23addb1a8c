/*
 * Checks how four buttons look and react, partly through their state and partly through pictures
 * of the painted widget. The animated ones are driven by calling their tick methods by hand, so
 * the number of steps does not depend on the clock; their timers are inspected for being active
 * and for their interval. The usual order is to start an animation or send an enter event, tick,
 * stop or leave, and then compare with the state or picture from before.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "main_window/controls/animated_profile_button.h"
#include "main_window/controls/auto_trim_button.h"
#include "main_window/controls/glow_button.h"
#include "main_window/controls/slot_btn.h"
#include "main_window/glass/glass_styles.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::widget_image;

namespace {

// sendEvent runs the handler before it returns, so the timer can be read on the next line, and the
// event may live on the stack. The real pointer plays no part.
void send_enter(QWidget& w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&w, &e);
}

void send_leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}

// A profile button with a plain opaque look, so a picture shows only what the light adds.
struct ProfileButton : AnimatedProfileButton {
  explicit ProfileButton(QSize size) : AnimatedProfileButton("Profile 1") {
    // The text has the colour of the background, so it leaves no trace in the pictures.
    setStyleSheet("QPushButton { background: #101010; border: none; color: #101010; }");
    setFixedSize(size);
    // Applies the style sheet now, since the button is never shown.
    ensurePolished();
  }
  // Ticks until the lap ends.
  int run_lap() {
    int n = 0;
    // The limit of 200 is four times a full lap, so a lap that never ends fails on its count and
    // does not hang the test.
    while (is_animating && n < 200) {
      _update_border();
      ++n;
    }
    return n;
  }
};

}  // namespace

TEST(SlotBtn, ShowsAndReportsItsNumberInItsKindOfLook) {
  SlotBtn zero(0);
  EXPECT_EQ(zero.text(), "0");
  EXPECT_EQ(zero.parent(), nullptr);
  EXPECT_EQ(zero.height(), 36);
  EXPECT_EQ(zero.minimumWidth(), 36);
  EXPECT_EQ(zero.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(zero.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  EXPECT_EQ(zero.styleSheet(), _glass_btn_qss("slot", 13, 600));

  // A mouse click and a click from code must each report once, and slot 0 must arrive as a real
  // number like any other.
  QSignalSpy spy(&zero, &SlotBtn::clicked_slot);
  QTest::mouseClick(&zero, Qt::LeftButton);
  zero.click();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toInt(), 0);
  EXPECT_EQ(spy[1][0].toInt(), 0);

  zero.set_fav(true);
  EXPECT_EQ(zero.styleSheet(), _glass_btn_qss("slot_fav", 13, 600));
  zero.set_fav(true);
  EXPECT_EQ(zero.styleSheet(), _glass_btn_qss("slot_fav", 13, 600));
  zero.set_fav(false);
  EXPECT_EQ(zero.styleSheet(), _glass_btn_qss("slot", 13, 600));

  // A favourite given to the constructor has the look at once, without a call to set_fav.
  SlotBtn seven(7, true);
  EXPECT_EQ(seven.styleSheet(), _glass_btn_qss("slot_fav", 13, 600));
  QSignalSpy seven_spy(&seven, &SlotBtn::clicked_slot);
  seven.click();
  EXPECT_EQ(seven_spy.at(0).at(0).toInt(), 7);
}

TEST(AnimatedProfileButton, TwoQuickStartsPlayOneLapOfFiftyTicks) {
  ProfileButton button(QSize(120, 36));
  button.start_border_animation();
  QTimer* timer = button.border_timer;
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 16);
  // A tick moves the light by 0.02 of the outline, so ten give 0.2 and 40 of the 50 remain. The
  // offset is compared with a tolerance because 0.02 has no exact binary form and the sums drift
  // slightly.
  for (int i = 0; i < 10; ++i) button._update_border();
  button.start_border_animation();  // ignored: neither restarted nor a second timer
  EXPECT_EQ(button.border_timer, timer);
  EXPECT_NEAR(button.border_offset, 0.2, 1e-9);
  EXPECT_EQ(button.run_lap(), 40);
  EXPECT_EQ(button.border_timer, nullptr);
  EXPECT_FALSE(button.is_animating);

  // From idle a start is a fresh lap of 50 ticks from the outline's start.
  button.start_border_animation();
  EXPECT_EQ(button.border_offset, 0.0);
  EXPECT_EQ(button.run_lap(), 50);
}

TEST(AnimatedProfileButton, StopMidLapRemovesTheLightAtTheNextPaint) {
  ProfileButton button(QSize(120, 36));
  const QImage plain = widget_image(button);
  button.start_border_animation();
  // Twenty ticks of 0.02 put the head at 0.4.
  for (int i = 0; i < 20; ++i) button._update_border();
  const QImage lit = widget_image(button);
  EXPECT_NE(lit, plain);
  // The light's opaque head at offset 0.4 is green, its tail fades.
  int green = 0;
  // Rows 1 and 34 lie just inside the top and bottom edges of the 36-pixel button. The
  // background's green is 16, so a value over 200 can come from the light alone.
  for (int x = 0; x < lit.width(); ++x)
    for (int y : {1, 34}) green += qGreen(lit.pixel(x, y)) > 200 ? 1 : 0;
  EXPECT_GT(green, 5);

  button.stop_border_animation();
  EXPECT_EQ(button.border_timer, nullptr);
  EXPECT_EQ(widget_image(button), plain);
  button.stop_border_animation();  // harmless when nothing runs
  EXPECT_EQ(widget_image(button), plain);
  EXPECT_NEAR(button.border_offset, 0.4, 1e-9);  // kept until the next start
  button.start_border_animation();
  EXPECT_EQ(button.border_offset, 0.0);
}

TEST(AnimatedProfileButton, ATinyButtonDrawsNoPiecesButStillTakesFiftyTicks) {
  ProfileButton button(QSize(3, 3));
  const QImage plain = widget_image(button);
  button.start_border_animation();
  button._update_border();
  EXPECT_TRUE(button.is_animating);
  EXPECT_EQ(widget_image(button), plain);
  // One tick was made by hand above, which leaves 49 of the 50.
  EXPECT_EQ(button.run_lap(), 49);
}

TEST(GlowButton, GreenBorderOnlyUnderThePointer) {
  GlowButton button("Reset sliders");
  button.resize(140, 36);
  button.show();
  // The middle of the top edge, where the border is drawn, on a button 140 wide.
  const QPoint border(70, 0);
  // Premultiplied, so that a faint white border reads faint.
  auto probe = [&] { return qPremultiply(widget_image(button).pixel(border)); };
  // The pointer starts away from the button, wherever an earlier test left it.
  QTest::mouseMove(&button, QPoint(-200, -200));
  // Lets the pointer move reach the button, so the picture shows the settled state.
  QApplication::processEvents();
  const QRgb rest = probe();
  QTest::mouseMove(&button, QPoint(70, 18));
  QApplication::processEvents();
  // If the pointer did not arrive, the colour comparisons below would say nothing about hovering.
  ASSERT_TRUE(button.underMouse());
  const QRgb hover = probe();
  EXPECT_GT(qGreen(hover), qGreen(rest) + 60);
  EXPECT_GT(qGreen(hover), qRed(hover) + 60);
  // At rest the border is neutral: green and red are almost equal, while under the pointer green
  // must lead by more than 60.
  EXPECT_LT(std::abs(qGreen(rest) - qRed(rest)), 4);
}

TEST(AutoTrimButton, FadesInThreeTicksThenOutInThreeAndStopsOnTheFourth) {
  AutoTrimButton button("Auto-Trim: OFF");
  send_enter(button);
  QTimer* in = button.animation_timer;
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->isActive());
  EXPECT_EQ(in->interval(), 20);
  std::vector<int> alphas;
  QGraphicsEffect* previous = nullptr;
  for (int i = 0; i < 3; ++i) {
    button._fade_in_glow();
    alphas.push_back(button.glow_opacity);
    // A fresh effect every tick, installed and holding the current alpha.
    EXPECT_NE(button.text_glow_effect, previous);
    previous = button.text_glow_effect;
    EXPECT_EQ(button.graphicsEffect(), button.text_glow_effect);
    EXPECT_EQ(button.text_glow_effect->color(), QColor(57, 255, 20, button.glow_opacity));
    EXPECT_EQ(button.text_glow_effect->blurRadius(), 10);
    EXPECT_EQ(button.text_glow_effect->offset(), QPointF(0, 0));
  }
  send_leave(button);
  // The fade-in timer is read after the leave, so stopping it must not delete it at once. The
  // fade-out runs on a second timer.
  EXPECT_FALSE(in->isActive());
  QTimer* out = button.animation_timer;
  ASSERT_NE(out, in);
  // Three passes take the alpha from 45 to 30, 15 and 0; the fourth finds 0 and stops the timer,
  // which is why the list below ends in two zeros.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(out->isActive()) << i;
    button._fade_out_glow();
    alphas.push_back(button.glow_opacity);
  }
  EXPECT_FALSE(out->isActive());
  EXPECT_EQ(alphas, (std::vector<int>{15, 30, 45, 30, 15, 0, 0}));
  EXPECT_NE(button.graphicsEffect(), nullptr);  // the invisible alpha-0 glow stays
}

TEST(AutoTrimButton, StaysAtFullGlowAndChangesNothingForItsState) {
  AutoTrimButton button("Auto-Trim: OFF");
  send_enter(button);
  send_leave(button);
  button._fade_out_glow();  // a pass before any tick finds nothing to fade
  EXPECT_EQ(button.glow_opacity, 0);
  // With nothing to fade, no effect is created at all, unlike after a full fade-out, where one
  // with alpha 0 remains.
  EXPECT_EQ(button.graphicsEffect(), nullptr);
  EXPECT_FALSE(button.animation_timer->isActive());

  send_enter(button);
  int ticks = 0;
  while (button.animation_timer->isActive() && ticks < 50) {
    button._fade_in_glow();
    ++ticks;
  }
  EXPECT_EQ(ticks, 13);  // twelve steps to 180, the thirteenth stops the timer
  EXPECT_EQ(button.glow_opacity, 180);
  // The same pointer afterwards shows that set_enabled_state records the state without rebuilding
  // the glow.
  QGraphicsEffect* effect = button.graphicsEffect();
  button.set_enabled_state(true);
  EXPECT_TRUE(button.is_enabled_state);
  EXPECT_EQ(button.glow_opacity, 180);
  EXPECT_EQ(button.graphicsEffect(), effect);

  // Leaving after five steps of a fade-in fades out from 75 in five.
  send_leave(button);
  send_enter(button);
  // The glow still stands at 180 from before, so it is set to 0 by hand; five steps of 15 then
  // give 75.
  button.glow_opacity = 0;
  for (int i = 0; i < 5; ++i) button._fade_in_glow();
  send_leave(button);
  ticks = 0;
  while (button.animation_timer->isActive() && ticks < 50) {
    button._fade_out_glow();
    ++ticks;
  }
  // Five passes bring 75 down to 0, and the sixth stops the timer.
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(button.glow_opacity, 0);
}
