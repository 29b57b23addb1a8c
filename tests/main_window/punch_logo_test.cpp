#include <gtest/gtest.h>

#include <vector>

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "app/resources.h"
#include "main_window/controls/punch_logo.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::widget_image;

namespace {

QPixmap solid(int size, QColor colour) {
  QPixmap p(size, size);
  p.fill(colour);
  return p;
}

// A core that is opaque everywhere, above the lettering too, over an empty ring.
struct SolidLogo : PunchLogo {
  SolidLogo() : PunchLogo(solid(150, QColor(40, 40, 40)), solid(150, Qt::transparent)) {}
};

void expect_at_rest(const PunchLogo& logo) {
  EXPECT_EQ(logo._angle, 0.0);
  EXPECT_EQ(logo._sweep, -1.0);
  EXPECT_EQ(logo._clock, -1.0);
  EXPECT_FALSE(logo._timer->isActive());
}

}  // namespace

TEST(PunchLogo, ConstantsAsFractionsOfTheSize) {
  EXPECT_EQ(PunchLogo::CENTRE[0], 0.5206896551724138);
  EXPECT_EQ(PunchLogo::CENTRE[1], 0.3448275862068966);
  EXPECT_EQ(PunchLogo::TEXT_TOP, 0.6413793103448275);
  EXPECT_EQ(static_cast<int>(PunchLogo::TEXT_TOP * 150), 96);
  // The ring stops as the band has crossed, and nothing moves until the end.
  EXPECT_DOUBLE_EQ(PunchLogo::SWEEP_AT + PunchLogo::SWEEP_LEN, PunchLogo::SPIN);
  EXPECT_LT(PunchLogo::SPIN, PunchLogo::TOTAL);
}

TEST(PunchLogo, TakesTheCoresSizeAndRestsWithTheMaskBelowTheLetteringTop) {
  SolidLogo logo;
  EXPECT_EQ(logo.size(), QSize(150, 150));
  EXPECT_TRUE(logo.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(logo._timer->interval(), 16);
  expect_at_rest(logo);
  const QImage mask = logo._text.toImage();
  EXPECT_EQ(qAlpha(mask.pixel(75, 95)), 0);
  EXPECT_EQ(qAlpha(mask.pixel(75, 96)), 255);
  EXPECT_EQ(qAlpha(mask.pixel(0, 149)), 255);
}

TEST(PunchLogo, OneSpinRunsOneHundredNineteenTicks) {
  SolidLogo logo;
  logo.spin();
  EXPECT_TRUE(logo._timer->isActive());
  EXPECT_EQ(logo._clock, 0.0);
  std::vector<int> band_ticks;
  double last_angle = 0.0;
  int tick = 0;
  while (logo._timer->isActive() && tick < 500) {
    logo._step();
    ++tick;
    if (tick == 1) {
      EXPECT_NEAR(logo._angle, 19.03, 0.01);
    }
    if (tick <= 112) {
      EXPECT_GT(logo._angle, last_angle) << tick;  // clockwise, slowing down, never back
      last_angle = logo._angle;
    }
    if (tick == 113) {
      EXPECT_EQ(logo._angle, 0.0);
    }
    if (logo._sweep >= 0.0) band_ticks.push_back(tick);
  }
  EXPECT_EQ(tick, 119);
  ASSERT_FALSE(band_ticks.empty());
  EXPECT_EQ(band_ticks.front(), 91);
  EXPECT_EQ(band_ticks.back(), 112);
  EXPECT_EQ(band_ticks.size(), 22u);
  expect_at_rest(logo);
}

TEST(PunchLogo, SpinOrPunchDuringASpinRestartsIt) {
  SolidLogo logo;
  logo.spin();
  for (int i = 0; i < 100; ++i) logo._step();
  EXPECT_GE(logo._sweep, 0.0);
  logo.punch();
  EXPECT_EQ(logo._clock, 0.0);
  logo._step();
  EXPECT_NEAR(logo._angle, 19.03, 0.01);
  EXPECT_EQ(logo._sweep, -1.0);
  int ticks = 1;
  while (logo._timer->isActive()) {
    logo._step();
    ++ticks;
  }
  EXPECT_EQ(ticks, 119);
}

TEST(PunchLogo, TheBandLightsOnlyTheLettering) {
  SolidLogo logo;
  const QImage rest = widget_image(logo);
  logo._sweep = 0.5;  // the band's centre at x 75
  const QImage lit = widget_image(logo);
  // On the band's bright line below the lettering's top, and on its continuation above.
  const QPoint below(75, 121);
  const QPoint above(114, 80);
  EXPECT_GT(qRed(lit.pixel(below)), qRed(rest.pixel(below)) + 150);
  EXPECT_EQ(lit.pixel(above), rest.pixel(above));
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 150; x += 7) ASSERT_EQ(lit.pixel(x, y), rest.pixel(x, y)) << x << "," << y;

  // At either end of its way the band lies wholly outside the widget.
  for (double edge : {0.0, 1.0}) {
    logo._sweep = edge;
    EXPECT_EQ(widget_image(logo).pixel(75, 121), rest.pixel(75, 121)) << edge;
  }
}

TEST(PunchLogo, TheRingTurnsAboutItsCentre) {
  // A ring that is one bright dot right of the turning point.
  QPixmap ring = solid(150, Qt::transparent);
  {
    QPainter p(&ring);
    p.fillRect(QRect(100, 50, 4, 4), Qt::white);
  }
  PunchLogo logo(solid(150, Qt::transparent), ring);
  const double cx = PunchLogo::CENTRE[0] * 150;
  const double cy = PunchLogo::CENTRE[1] * 150;
  logo._angle = 90.0;  // clockwise on the screen: the dot goes below the centre
  const QImage img = widget_image(logo);
  const int dx = 102 - static_cast<int>(cx);
  const QPoint turned(static_cast<int>(cx - (52 - cy)), static_cast<int>(cy + dx));
  EXPECT_GT(qAlpha(img.pixel(turned)), 200);
  EXPECT_EQ(qAlpha(img.pixel(102, 52)), 0);
}

TEST(PunchLogo, NullLayersPaintNothingAndDoNotCrash) {
  PunchLogo empty{QPixmap(), QPixmap()};
  EXPECT_EQ(empty.size(), QSize(0, 0));
  empty._sweep = 0.5;
  empty.repaint();
  QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
  empty.render(&img);
  empty.spin();
  empty._step();
}

TEST(PunchLogo, TheProgramsPicturesFitTogether) {
  const QPixmap core(resource_path("images/logo_core.png"));
  const QPixmap ring(resource_path("images/logo_ring.png"));
  ASSERT_FALSE(core.isNull());
  ASSERT_FALSE(ring.isNull());
  EXPECT_EQ(core.size(), ring.size());
  PunchLogo logo(core.scaledToHeight(150, Qt::SmoothTransformation),
                 ring.scaledToHeight(150, Qt::SmoothTransformation));
  EXPECT_EQ(logo.height(), 150);
  // The lettering lies below its top line: the mask holds some of it, and nothing above.
  const QImage mask = logo._text.toImage();
  int lettering = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < logo.width(); ++x) {
      const int a = qAlpha(mask.pixel(x, y));
      if (y < 96) {
        ASSERT_EQ(a, 0);
      }
      lettering += a > 128 ? 1 : 0;
    }
  EXPECT_GT(lettering, 200);
}
