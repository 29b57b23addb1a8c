/*
 * Puts GuidedTourOverlay objects on a TourTestHost and checks what they paint, where the hole and
 * the card go, and how a tour ends. A step change sets _target_hole; _tick_hole() then moves _hole
 * towards it while _place_card() positions, slides and fades the card. Many tests stop the timers
 * and write these fields directly, so that the results can be computed exactly. Tours given a step
 * list are widget tours; the others take their steps from the shared TOUR_STEPS(), which a test
 * must fill before it makes the overlay. Hooks such as mark_tour_shown are replaced right after
 * construction, before the event loop runs and the tour can end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>

#include "support/tour_test_host.h"
#include "tour/gui_tour.h"

using namespace vorlix::gui_tour;
using vorlix::testing::started_tour;
using vorlix::testing::tour_step;
using vorlix::testing::TourTestHost;

namespace {

StepTarget named(const char* name) { return QString::fromLatin1(name); }

QPixmap solid(QSize size, const QColor& c) {
  QPixmap pm(size);
  pm.fill(c);
  return pm;
}

// The overlay's own picture (its card hidden), on a transparent image.
QImage paint_overlay(GuidedTourOverlay* o) {
  // The card stays hidden afterwards, which is fine for tests that look only at the overlay's own
  // pixels.
  o->_card->hide();
  QImage img(o->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // DrawWindowBackground without DrawChildren keeps child widgets out of the picture; the
  // transparent fill before it lets the veil's own alpha be read back.
  o->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  return img;
}

// The veil and the black, white and red test pictures never have more green than red, so a margin
// of 30 singles out the rings and tolerates blending noise.
bool greenish(const QColor& c) { return c.green() > c.red() + 30; }

// The green a pixel adds over black: its premultiplied green.
double green_over_black(const QColor& c) { return c.green() * c.alpha() / 255.0; }

std::vector<TourStep> three_targets() {
  return {tour_step(1, named("tour_home_panel")), tour_step(2, named("tour_home_button")),
          tour_step(3, named("tour_edge_panel"))};
}

}  // namespace

// --- Painting ---

TEST(TourSpotlight, VeilWithoutHoleAndSharpPictureInsideTheHole) {
  TourTestHost host;
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  // _blur and _sharp are keyed by tab, and _tab_shown picks the entry to paint. White for the
  // blurred and red for the sharp picture make it plain which of the two a pixel came from.
  o->_tab_shown = 0;
  o->_blur[0] = solid(host.size(), Qt::white);
  o->_sharp[0] = solid(host.size(), Qt::red);
  o->_hole = QRectF();
  QImage img = paint_overlay(o);
  // White under black at 172: 255 x 83 / 255 everywhere, no rings anywhere.
  for (const QPoint at : {QPoint(0, 0), QPoint(320, 210), QPoint(639, 419), QPoint(120, 100)})
    EXPECT_EQ(img.pixelColor(at), QColor(83, 83, 83)) << at.x() << "," << at.y();
  // Looks at every third pixel in both directions, over the whole image, since a ring drawn for a
  // null hole could turn up anywhere.
  bool any_green = false;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) any_green |= greenish(img.pixelColor(x, y));
  EXPECT_FALSE(any_green);

  // The hole covers x 100 to 300 and y 100 to 200. (101, 150) lies just inside the middle of the
  // left edge and is sharp, while (102, 102) is equally close to two edges and is cut off by the
  // rounding.
  o->_hole = QRectF(100, 100, 200, 100);
  img = paint_overlay(o);
  EXPECT_EQ(img.pixelColor(200, 150), QColor(255, 0, 0));     // sharp inside
  EXPECT_EQ(img.pixelColor(101, 150), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(400, 150), QColor(83, 83, 83));     // veiled outside
  EXPECT_NE(img.pixelColor(102, 102), QColor(255, 0, 0));      // the corner is rounded

  // Pictures at a device-pixel ratio of 2 cover the window at its logical size.
  QImage halves(host.size() * 2, QImage::Format_RGB32);
  // Left half black, right half white, at twice the window's size in pixels. The halves show
  // whether the picture is scaled as a whole or cropped.
  halves.fill(Qt::black);
  for (int y = 0; y < halves.height(); ++y)
    for (int x = halves.width() / 2; x < halves.width(); ++x) halves.setPixel(x, y, qRgb(255, 255, 255));
  QPixmap hi = QPixmap::fromImage(halves);
  // With the ratio set, the logical size equals the window's. Were it ignored, only the top-left
  // quarter would be seen and x = 630 would still fall in the black half.
  hi.setDevicePixelRatio(2);
  o->_blur[0] = hi;
  o->_hole = QRectF();
  img = paint_overlay(o);
  EXPECT_EQ(img.pixelColor(10, 210), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(630, 210), QColor(83, 83, 83));
  // A partial repaint (drawn at the image's origin) takes the matching part of the picture.
  img = QImage(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Image pixel (5, 5) is overlay pixel (305, 205), left of the colour change at 320, and (25, 5)
  // is (325, 205), right of it. (35, 35) lies outside the 30 x 30 region and must stay
  // transparent.
  o->render(&img, QPoint(), QRegion(300, 200, 30, 30), QWidget::DrawWindowBackground);
  EXPECT_EQ(img.pixelColor(5, 5), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(25, 5), QColor(83, 83, 83));
  EXPECT_EQ(img.pixelColor(35, 35).alpha(), 0);
}

TEST(TourSpotlight, VeilAloneOverTheLiveHostAndRingsRoundADarkHole) {
  TourTestHost host;
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  // Both maps are emptied, so there is no entry for any tab and the paint code has to manage with
  // the veil alone.
  o->_blur.clear();
  o->_sharp.clear();
  o->_hole = QRectF();
  QImage img = paint_overlay(o);
  // No picture: only the veil, which lets the host show through.
  EXPECT_EQ(img.pixelColor(320, 210), QColor(0, 0, 0, DIM_ALPHA));

  // No sharp picture: the hole stays veiled, the rings are drawn round it. Over the black veil
  // a fully covered pixel's green is its ring alpha (the border over the glow).
  o->_hole = QRectF(100, 100, 200, 100);
  // A pulse phase in radians and the ring alpha expected there: 150 at phase 0 and 230 at a
  // quarter turn, where the sine is 1.
  struct Case {
    double pulse;
    int pa;
  };
  for (const Case c : {Case{0.0, 150}, Case{std::numbers::pi / 2, 230}}) {
    o->_pulse = c.pulse;
    img = paint_overlay(o);
    // Integer division: 150 / 6 = 25 and 230 / 6 = 38.
    const int glow = c.pa / 6;
    EXPECT_EQ(img.pixelColor(200, 150), QColor(0, 0, 0, DIM_ALPHA)) << c.pa;
    // x = 94 is 6 px left of the hole's edge at 100, past the border but still in the glow.
    EXPECT_NEAR(green_over_black(img.pixelColor(94, 150)), glow, 2) << c.pa;  // glow alone, 4..8 px out
    // Source-over blending of the border on the glow: 150 + 25 x 105 / 255 is about 160, and 230 +
    // 38 x 25 / 255 about 234. The tolerance takes up rounding and antialiasing.
    EXPECT_NEAR(green_over_black(img.pixelColor(99, 150)), c.pa + glow * (255 - c.pa) / 255.0, 3) << c.pa;  // border
    EXPECT_EQ(img.pixelColor(80, 150), QColor(0, 0, 0, DIM_ALPHA)) << c.pa;  // beyond the glow
  }
}

// Records the regions the overlay is asked to paint.
struct PaintLog : QObject {
  std::vector<QRect> rects;
  bool eventFilter(QObject*, QEvent* e) override {
    // rect() is the bounding rectangle of the area to repaint. Returning false below lets the
    // event go on to the overlay, so painting is watched but not changed.
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

TEST(TourSpotlight, PulseStaysInItsRangeAndRepaintsOnlyRoundTheHole) {
  TourTestHost host;
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  // With the timer stopped, the pulse advances only through the calls below, and no repaint of its
  // own gets into the log.
  o->_pulse_timer->stop();
  QTest::qWait(300);  // the card's fade-in is over
  PaintLog log;
  o->installEventFilter(&log);
  // With a null hole a tick has to advance the phase without asking for a repaint.
  o->_hole = QRectF();
  o->_pulse = 0;
  for (int i = 0; i < 200; ++i) {
    o->_tick_pulse();
    ASSERT_GE(o->_pulse, 0.0);
    ASSERT_LT(o->_pulse, 2 * std::numbers::pi);
  }
  // 200 ticks of 0.08 make 16 radians; less two full turns (12.566) that leaves about 3.434. The
  // loop has therefore been through the wrap-around twice.
  EXPECT_NEAR(o->_pulse, std::fmod(200 * 0.08, 2 * std::numbers::pi), 1e-9);
  // update() only posts a request, so the paint events, if there were any, would arrive here and
  // not during the ticks.
  QCoreApplication::processEvents();
  EXPECT_TRUE(log.rects.empty());  // no hole, nothing to repaint

  o->_hole = QRectF(100.4, 100.6, 200, 100);
  o->_tick_pulse();
  QCoreApplication::processEvents();
  ASSERT_EQ(log.rects.size(), 1u);
  // The hole is rounded to (100, 101, 200, 100) and grown by 14 px on each side: 100 - 14 = 86,
  // 101 - 14 = 87, 200 + 28 = 228, 100 + 28 = 128. That takes in the glow, which reaches 8 px out.
  // A smaller margin could leave traces of the old ring.
  EXPECT_EQ(log.rects[0], QRect(86, 87, 228, 128));
  o->removeEventFilter(&log);
}

// --- Glide ---

TEST(TourSpotlight, GlideEasesOutAndLandsOnItsFourteenthTick) {
  TourTestHost host;
  auto* o = started_tour(&host, three_targets());
  ASSERT_NE(o, nullptr);
  // The first step has a target and is shown without a glide, so this is a settled hole to start
  // from.
  const QRectF from = o->_hole;
  ASSERT_FALSE(from.isNull());
  o->_go_to_step(1, true);
  const QRectF to = o->_target_hole;
  ASSERT_TRUE(o->_hole_timer->isActive());
  EXPECT_EQ(o->_anim_from, from);
  o->_hole_timer->stop();  // ticked by hand from here
  // Started again only so that the last tick can be seen to stop it. No events are processed
  // below, so it does not fire by itself and the ticks counted are those called here.
  o->_hole_timer->start(16);
  // The part of the way covered, measured on x. It needs two targets with different left edges, or
  // it would divide by zero.
  const auto share = [&](const QRectF& r) { return (r.x() - from.x()) / (to.x() - from.x()); };
  o->_tick_hole();
  // One tick adds 0.075 to _anim_t, and the position follows 1 - (1 - t)^3, quick at first and
  // slow at the end.
  EXPECT_NEAR(share(o->_hole), 1 - std::pow(0.925, 3), 1e-9);  // about 21 %
  // The width follows the same curve as the position, so the hole changes size and place together.
  EXPECT_NEAR((o->_hole.width() - from.width()) / (to.width() - from.width()), 1 - std::pow(0.925, 3), 1e-9);
  for (int i = 2; i <= 13; ++i) o->_tick_hole();
  // 13 x 0.075 = 0.975, which leaves 0.025^3, about 1.6e-5 of the way. That is close to the target
  // but not equal to it, hence the two checks that follow.
  EXPECT_NEAR(o->_anim_t, 0.975, 1e-9);
  EXPECT_NE(o->_hole, to);
  EXPECT_NEAR(share(o->_hole), 1.0, 2e-5);
  EXPECT_TRUE(o->_hole_timer->isActive());
  o->_tick_hole();
  // The fourteenth tick would reach 1.05. The progress is held at 1.0 and the hole equals the
  // target exactly, with no rounding left over from the curve.
  EXPECT_EQ(o->_hole, to);
  EXPECT_EQ(o->_anim_t, 1.0);
  EXPECT_FALSE(o->_hole_timer->isActive());
}

TEST(TourSpotlight, NoGlideFromNoHoleAndANewGlideStartsWhereTheHoleIsDrawn) {
  TourTestHost host;
  std::vector<TourStep> steps = three_targets();
  // A step without a target goes in front, so the three targets become steps 1 to 3 and step 0 has
  // no hole.
  steps.insert(steps.begin(), tour_step(0));
  auto* o = started_tour(&host, steps);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->_hole.isNull());
  o->_go_to_step(1, true);  // from no hole: at once
  // There is no rectangle to start from, so the hole appears at its target instead of growing out
  // of the window's corner.
  EXPECT_EQ(o->_hole, o->_target_hole);
  EXPECT_FALSE(o->_hole_timer->isActive());

  o->_go_to_step(2, true);
  o->_hole_timer->stop();
  // _tick_hole() works with the timer stopped too. After two ticks t is 0.15 and the hole has
  // covered 1 - 0.85^3, about 39 % of the way.
  o->_tick_hole();
  o->_tick_hole();
  const QRectF drawn = o->_hole;
  o->_go_to_step(3, true);
  // Starting from the drawn hole and not from the abandoned target keeps the spotlight from
  // jumping when steps are changed quickly.
  EXPECT_EQ(o->_anim_from, drawn);
  EXPECT_EQ(o->_anim_t, 0.0);
  EXPECT_TRUE(o->_hole_timer->isActive());

  o->_go_to_step(0, true);  // to no hole: at once
  EXPECT_TRUE(o->_hole.isNull());
  EXPECT_FALSE(o->_hole_timer->isActive());
}

// --- Card placement ---

TEST(TourPlacement, CandidatesScoresAndTies) {
  TourTestHost host(QSize(1280, 800));
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  // The height otherwise depends on the step's text and fonts. Fixing it makes the expected
  // positions below plain arithmetic.
  o->_card->setFixedHeight(260);
  ASSERT_EQ(o->_card->size(), QSize(372, 260));
  struct Case {
    const char* what;
    QSize overlay;
    QRectF target;
    QPoint at;
  };
  // The card is 372 x 260 and keeps 18 px from the window's edges. Right of the target: its last
  // pixel is 339, so x = 339 + 18 = 357. Left: 1000 - 18 - 372 = 610. Below: 29 + 18 = 47. Corner:
  // 1280 - 372 - 18 = 890 and 800 - 260 - 18 = 522. In the narrow window x stays at 18, so the
  // card ends exactly at the right edge, 390. In the tie, the left place at 500 - 18 - 372 = 110
  // would be free as well.
  const Case cases[] = {
      {"right of the target", {1280, 800}, {40, 120, 300, 200}, {357, 120}},
      {"left of the target", {1280, 800}, {1000, 100, 250, 120}, {610, 100}},
      {"below a top strip", {1280, 800}, {0, 0, 1280, 30}, {18, 47}},
      {"bottom-right corner", {1280, 800}, {10, 10, 1260, 780}, {890, 522}},
      {"centred without target", {1280, 800}, {}, {454, 270}},
      {"narrow window", {390, 600}, {100, 100, 50, 50}, {18, 322}},
      {"tie: the earlier place", {1280, 800}, {500, 100, 374, 50}, {890, 100}},
  };
  for (const Case& c : cases) {
    o->resize(c.overlay);
    // Written directly, without a step change: the position comes from this rectangle, the
    // overlay's size and the card's size.
    o->_target_hole = c.target;
    o->_place_card(false);
    EXPECT_EQ(o->_card->pos(), c.at) << c.what;
    // A placement that is not animated fades in from nothing; the animated one starts at 15 %, as
    // the next test shows.
    EXPECT_EQ(o->_fx_anim->startValue().toDouble(), 0.0) << c.what;
  }
}

TEST(TourPlacement, SlideOnlyWhenMovedAndAlwaysTheFade) {
  TourTestHost host(QSize(1280, 800));
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  o->_card->setFixedHeight(260);
  o->_target_hole = QRectF(40, 120, 300, 200);
  o->_place_card(false);
  ASSERT_EQ(o->_card->pos(), QPoint(357, 120));

  // A step whose card lands in the same place would otherwise change its text with no visible
  // sign, so the fade runs even without a slide.
  o->_place_card(true);  // same place: no slide, a fade from 15 %
  EXPECT_EQ(o->_move_anim->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(o->_fx_anim->state(), QAbstractAnimation::Running);
  EXPECT_DOUBLE_EQ(o->_fx_anim->startValue().toDouble(), 0.15);
  EXPECT_DOUBLE_EQ(o->_fx_anim->endValue().toDouble(), 1.0);

  o->_target_hole = QRectF(1000, 100, 250, 120);
  o->_place_card(true);
  EXPECT_EQ(o->_move_anim->state(), QAbstractAnimation::Running);
  // The slide starts at the card's present position, so it continues from what is on screen.
  EXPECT_EQ(o->_move_anim->startValue().toPoint(), QPoint(357, 120));
  EXPECT_EQ(o->_move_anim->endValue().toPoint(), QPoint(610, 100));
  EXPECT_EQ(o->_move_anim->duration(), 280);
  EXPECT_TRUE(QTest::qWaitFor([&] { return o->_card->pos() == QPoint(610, 100); }, 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return o->_card_fx->opacity() == 1.0; }, 2000));
}

// --- The overlay ---

TEST(TourOverlay, HiddenFor150MsThenTheFirstStepAtOnce) {
  TourTestHost host;
  host.show();
  auto* o = new GuidedTourOverlay(&host, std::nullopt, true, three_targets());
  EXPECT_EQ(o->parentWidget(), &host);
  EXPECT_EQ(o->geometry(), host.rect());
  EXPECT_FALSE(o->isVisible());
  EXPECT_EQ(o->_card_fx->opacity(), 0.0);
  // Still within the 150 ms delay. The generous limit on the wait that follows allows for a slow
  // machine without weakening this check.
  QTest::qWait(100);
  EXPECT_FALSE(o->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 2000));
  EXPECT_EQ(o->_step, 0);
  EXPECT_FALSE(o->_hole.isNull());
  // The first step has no earlier hole to glide from, so the drawn and the target hole agree at
  // once.
  EXPECT_EQ(o->_hole, o->_target_hole);
  EXPECT_FALSE(o->_hole_timer->isActive());
  EXPECT_TRUE(o->_pulse_timer->isActive());
  // At 33 ms a tick and 0.08 radians per tick, a full pulse takes about 79 ticks, or 2.6 s.
  EXPECT_EQ(o->_pulse_timer->interval(), 33);
  EXPECT_DOUBLE_EQ(o->_fx_anim->startValue().toDouble(), 0.0);
  EXPECT_TRUE(o->hasFocus());
}

TEST(TourOverlay, KeysStepAndEndTheTour) {
  // Each key gets a fresh host and tour, because the last key press ends the tour.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    TourTestHost host;
    int done = 0;
    host.show();
    auto* o = new GuidedTourOverlay(&host, std::nullopt, true, three_targets(), [&done] { ++done; });
    ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 2000));
    QTest::keyClick(o, Qt::Key_Left);  // nothing before the first step
    EXPECT_EQ(o->_step, 0);
    EXPECT_FALSE(o->_finishing);
    QTest::keyClick(o, key);
    EXPECT_EQ(o->_step, 1) << key;
    QTest::keyClick(o, Qt::Key_Left);
    EXPECT_EQ(o->_step, 0);
    // Jumps to the last step without a glide; there the same key means finish instead of next.
    o->_go_to_step(2, false);
    QTest::keyClick(o, key);
    EXPECT_TRUE(o->_finishing) << key;
    // The callback has already run when the key press returns, while the overlay is still fading.
    EXPECT_EQ(done, 1);
  }
}

TEST(TourOverlay, SecondEndDuringTheFadeDoesNothing) {
  TourTestHost host;
  // The main tour takes its steps from this shared list, so a test assigns it before making the
  // overlay and does not rely on what an earlier test left there.
  TOUR_STEPS() = {tour_step(1, named("tour_home_panel"), 0)};
  host.show();
  int marks = 0;
  auto* o = new GuidedTourOverlay(&host, std::filesystem::path("/data"), true);
  // Replaces the hook that records the tour, so nothing is written to the path given above and the
  // calls can be counted.
  o->mark_tour_shown = [&marks](const std::filesystem::path&) { ++marks; };
  QPointer<GuidedTourOverlay> watch(o);
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 2000));
  QTest::keyClick(o, Qt::Key_Escape);
  ASSERT_TRUE(o->_fade_out);
  // Kept for comparison: a second end must not replace the running animation, which would start
  // the fade over.
  QVariantAnimation* fade = o->_fade_out;
  EXPECT_EQ(fade->duration(), 250);
  EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::InCubic);
  EXPECT_FALSE(o->_pulse_timer->isActive());
  // The whole overlay fades, its card with it.
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->_opacity < 0.9; }, 1000));
  // The card has an opacity effect of its own, which must not stay more opaque than the overlay
  // round it.
  EXPECT_LE(o->_card_fx->opacity(), o->_opacity + 1e-9);
  // Escape, the Skip button and a direct call all arrive while _finishing is set, and none may
  // record the tour again.
  QTest::keyClick(o, Qt::Key_Escape);
  o->_card->skip_btn->click();
  o->_finish_tour();
  EXPECT_EQ(o->_fade_out, fade);
  EXPECT_EQ(marks, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
  EXPECT_EQ(marks, 1);
}

TEST(TourOverlay, PressesAndTheWheelStayOnTheOverlay) {
  TourTestHost host;
  auto* o = started_tour(&host, three_targets());
  ASSERT_NE(o, nullptr);
  // No glide, so the hole is already on the button when its centre is tested below.
  o->_go_to_step(1, false);  // the spotlight is on the host's button
  const QPoint button_centre = host.home_button->mapTo(&host, host.home_button->rect().center());
  // Makes sure that the first press really lands in the hole, where the host's button is visible
  // and invites a click.
  ASSERT_TRUE(o->_hole.contains(button_centre));
  // Through the window, as the windowing system delivers them: the overlay is on top.
  for (const QPoint at : {button_centre, QPoint(600, 300)}) {
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  }
  EXPECT_EQ(host.button_clicks, 0);
  EXPECT_EQ(host.host_presses, 0);
  EXPECT_EQ(o->_step, 1);
  EXPECT_FALSE(o->_finishing);
  // An angle delta of 120 is one notch of an ordinary wheel.
  QWheelEvent wheel(QPointF(button_centre), QPointF(host.mapToGlobal(button_centre)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(o, &wheel);
  // Qt hands a wheel event that is not accepted on to the parent widget, so accepting it is what
  // keeps the host from scrolling.
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_EQ(o->_step, 1);
  // The card's own controls still work.
  QTest::mouseClick(o->_card->next_btn, Qt::LeftButton);
  EXPECT_EQ(o->_step, 2);
}

TEST(TourOverlay, HostResizeRetakesThePicturesWithoutAGlide) {
  TourTestHost host;
  TOUR_STEPS() = {tour_step(1, named("tour_home_panel"), 0), tour_step(2, named("tour_home_button"), 0)};
  auto* o = started_tour(&host, std::nullopt);
  ASSERT_NE(o, nullptr);
  o->_go_to_step(1, true);
  // The resize has to arrive during a glide, as the test also checks that the glide is dropped.
  ASSERT_TRUE(o->_hole_timer->isActive());
  const int switches = static_cast<int>(host.switches.size());
  host.resize(800, 500);
  // The new pictures are taken some time after the resize, so the size is polled. count() comes
  // first because at() throws when there is no entry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return o->_sharp.count(0) && o->_sharp.at(0).size() == QSize(800, 500); }, 2000));
  EXPECT_EQ(o->geometry(), QRect(0, 0, 800, 500));
  EXPECT_EQ(o->_blur.at(0).size(), QSize(800, 500));
  EXPECT_EQ(o->_step, 1);
  // The old rectangles belong to the old layout, so the hole goes straight to its new place
  // instead of gliding there.
  EXPECT_EQ(o->_hole, o->_target_hole);
  EXPECT_FALSE(o->_hole_timer->isActive());
  EXPECT_DOUBLE_EQ(o->_fx_anim->startValue().toDouble(), 0.0);
  // Exactly one more switch: a resize takes the current tab's pictures again and leaves the step
  // as it is.
  EXPECT_EQ(static_cast<int>(host.switches.size()), switches + 1);  // the tab shown again
}

TEST(TourOverlay, MainTourRecordsItselfHoweverItEndsAndLeavesHomeShown) {
  enum class End { Finish, Skip, Escape };
  for (bool replay : {true, false})
    for (End end : {End::Finish, End::Skip, End::Escape}) {
      // Six runs, three ways to end with and without replay, each on a fresh host and step list.
      TourTestHost host;
      TOUR_STEPS() = {tour_step(1, named("tour_home_panel"), 0), tour_step(2, named("tour_settings_panel"), 1)};
      host.show();
      std::vector<std::string> events;
      auto* o = new GuidedTourOverlay(&host, std::filesystem::path("/data/Vorlix"), replay);
      QPointer<GuidedTourOverlay> watch(o);
      o->mark_tour_shown = [&](const std::filesystem::path& p) { events.push_back("mark " + p.string()); };
      o->_post_tour = [&](QWidget* h) {
        // The text would end in "overlay shown" if the hook ran while the overlay was still
        // visible, and the comparison below would fail. The QPointer is tested first because the
        // overlay may already be deleted by then.
        events.push_back(std::string("post ") + (h == &host ? "host" : "other") +
                         (watch && watch->isVisible() ? " overlay shown" : ""));
      };
      ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 2000));
      // Goes to the step on tab 1, so that the return to tab 0 at the end is a real change.
      o->_go_to_step(1, false);
      EXPECT_EQ(host.stack->currentIndex(), 1);
      if (end == End::Finish) o->_card->next_btn->click();
      // Skip is pressed on the first step, whereas Finish and Escape end the tour from the last
      // one.
      if (end == End::Skip) o->_go_to_step(0, false), o->_card->skip_btn->click();
      if (end == End::Escape) QTest::keyClick(o, Qt::Key_Escape);
      ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
      std::vector<std::string> expected{"mark /data/Vorlix"};
      // A first run calls the follow-up after the flag is recorded; a replay records the flag but
      // has no follow-up.
      if (!replay) expected.push_back("post host");
      EXPECT_EQ(events, expected) << replay << static_cast<int>(end);
      EXPECT_EQ(host.switches.back(), 0);
      EXPECT_EQ(host.stack->currentIndex(), 0);
    }
}

TEST(TourOverlay, WidgetTourCallsItsCallbackOnceAndLeavesTheHostAlone) {
  TourTestHost host;
  host.tab_switch = false;
  host.show();
  int done = 0, marks = 0, posts = 0;
  // The count goes up before the throw, so done tells that the callback ran even though it failed.
  // The overlay must still fade out and delete itself.
  auto* o = new GuidedTourOverlay(&host, std::nullopt, true, three_targets(), [&done] {
    ++done;
    throw std::runtime_error("flag folder is gone");  // swallowed
  });
  // Both hooks belong to the main tour. They are replaced only to show that a widget tour does not
  // call them.
  o->mark_tour_shown = [&marks](const std::filesystem::path&) { ++marks; };
  o->_post_tour = [&posts](QWidget*) { ++posts; };
  QPointer<GuidedTourOverlay> watch(o);
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 2000));
  EXPECT_EQ(o->_card->skip_btn->text(), QStringLiteral("Skip"));
  o->_card->skip_btn->click();
  // A second end right after the first must not run the callback again.
  o->_finish_tour();
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(marks, 0);
  EXPECT_EQ(posts, 0);
  EXPECT_TRUE(host.switches.empty());
}

TEST(TourOverlay, StepBarClicks) {
  TourTestHost host;
  auto* o = started_tour(&host, three_targets());
  ASSERT_NE(o, nullptr);
  detail::Segments& bar = *o->_card->segments;
  // Segment i begins at i x (w + gap), so the press below, 2 px past 2 x (w + gap), falls in the
  // third segment.
  const auto [w, gap] = bar._seg_w();
  // A step change alters _change, so an equal value proves that the press on the current segment
  // started none, not even a change back to the same step.
  const int changes = o->_change;
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 5));  // the current step
  EXPECT_EQ(o->_change, changes);
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(2 * (w + gap)) + 2, 5));
  EXPECT_EQ(o->_step, 2);
  EXPECT_TRUE(o->_hole_timer->isActive());  // animated, like Next and Back
  EXPECT_EQ(bar._index, 2);
}

TEST(TourOverlay, NoStepsEndsAtOnce) {
  TourTestHost host;
  TOUR_STEPS().clear();
  host.show();
  int marks = 0;
  // An empty list is not the same as std::nullopt: with the latter the overlay would take
  // TOUR_STEPS() and count as the main tour.
  auto* o = new GuidedTourOverlay(&host, std::filesystem::path("/data"), true, std::vector<TourStep>{});
  EXPECT_TRUE(o->_custom);  // an empty list given still makes a widget tour
  o->mark_tour_shown = [&marks](const std::filesystem::path&) { ++marks; };
  QPointer<GuidedTourOverlay> watch(o);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
  EXPECT_EQ(marks, 0);

  auto* main_tour = new GuidedTourOverlay(&host, std::filesystem::path("/data"), true);
  main_tour->mark_tour_shown = [&marks](const std::filesystem::path&) { ++marks; };
  // The same QPointer now guards the second overlay, since the first has deleted itself.
  watch = main_tour;
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
  // The main tour is recorded even with no steps, so it would not be offered again on each start.
  EXPECT_EQ(marks, 1);
}

TEST(TourOverlay, HostGoneMidTourOrMidStepChange) {
  {
    auto* host = new TourTestHost;
    auto* o = started_tour(host, three_targets());
    ASSERT_NE(o, nullptr);
    QPointer<GuidedTourOverlay> watch(o);
    // The host is the overlay's parent, and deleting a QObject deletes its children.
    delete host;  // the overlay and its timers go with it
    EXPECT_TRUE(watch.isNull());
    // Time for about three pulse ticks, so that a timer which outlived the overlay would fire
    // here.
    QTest::qWait(100);
  }
  {
    // The host is deleted by the events processed inside a step change.
    auto* host = new TourTestHost;
    std::vector<TourStep> steps = three_targets();
    // The zero timer fires when the step change processes events, which is in the middle of
    // _go_next() and not after it.
    steps[1].before = [host](QWidget*) { QTimer::singleShot(0, [host] { delete host; }); };
    int done = 0;
    host->show();
    auto* o = new GuidedTourOverlay(host, std::nullopt, true, steps, [&done] { ++done; });
    QPointer<GuidedTourOverlay> watch(o);
    ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 2000));
    // The overlay is destroyed before this call returns, so from here on the test may use only the
    // QPointer, not o.
    o->_go_next();
    EXPECT_TRUE(watch.isNull());
    QTest::qWait(100);
    // Destroying the host is not an end of the tour, so the callback is not run.
    EXPECT_EQ(done, 0);
  }
  {
    // A step change run by those events stands; the one it interrupted does not overwrite it.
    TourTestHost host;
    std::vector<TourStep> steps = three_targets();
    // Captured by reference, because the hook has to be in the step list before the overlay it
    // refers to exists.
    GuidedTourOverlay* tour = nullptr;
    steps[1].before = [&tour](QWidget*) { QTimer::singleShot(0, [&tour] { tour->_go_to_step(2, false); }); };
    tour = started_tour(&host, steps);
    ASSERT_NE(tour, nullptr);
    tour->_go_to_step(1, false);
    // The inner change to step 2 is complete before the outer change to step 1 resumes. The outer
    // one must then give up, or the card would show the text of step 2 of 3 over the third step.
    EXPECT_EQ(tour->_step, 2);
    EXPECT_EQ(tour->_card->count_lbl->text(), QStringLiteral("3 / 3"));
    EXPECT_EQ(tour->_card->title->_text, QStringLiteral("STEP 3"));
  }
}
