#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;
using vorlix::testing::render;

namespace {

std::vector<QPointF> points_of(const QPainterPath& path) {
  std::vector<QPointF> pts;
  for (int i = 0; i < path.elementCount(); ++i) pts.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return pts;
}

QImage sheet_image(const QString& accent, double pulse) {
  vorlix::testing::SheetView w(accent, pulse);
  return render(&w);
}

}  // namespace

TEST(PopupKitSheet, OutlinePoints) {
  const std::vector<QPointF> expected{{18.5, 0.5},   {281.5, 0.5},   {299.5, 18.5}, {299.5, 181.5},
                                      {281.5, 199.5}, {18.5, 199.5}, {0.5, 181.5},  {0.5, 18.5},
                                      {18.5, 0.5}};
  EXPECT_EQ(points_of(sheet_path(300, 200)), expected);

  // With cut 0 each corner's two points coincide; the path keeps one of each (the
  // toolkit drops a line of length zero), which outlines the same rectangle.
  const std::vector<QPointF> rect{{0.5, 0.5}, {299.5, 0.5}, {299.5, 199.5}, {0.5, 199.5}, {0.5, 0.5}};
  EXPECT_EQ(points_of(sheet_path(300, 200, 0)), rect);

  // A cut larger than half the area is used unchanged: the edges cross.
  const auto crossed = points_of(sheet_path(20, 20, 15));
  EXPECT_EQ(crossed[0], QPointF(15.5, 0.5));
  EXPECT_EQ(crossed[1], QPointF(4.5, 0.5));
}

TEST(PopupKitSheet, GlowAlphaByPulse) {
  struct Row {
    double pulse;
    int a, a_div_5;
  };
  // In steps of 8: the whole parts 58, 69, 74, 69, 58, 46, 42, 46 taken down to a step.
  const Row table[] = {{0, 56, 11},    {0.125, 64, 12}, {0.25, 72, 14}, {0.375, 64, 12},
                       {0.5, 56, 11},  {0.625, 40, 8},  {0.75, 40, 8},  {0.875, 40, 8}};
  for (const Row& r : table) {
    EXPECT_EQ(detail::sheet_glow_alpha(r.pulse), r.a) << r.pulse;
    EXPECT_EQ(detail::sheet_glow_alpha(r.pulse) / 5, r.a_div_5) << r.pulse;
  }
}

TEST(PopupKitSheet, GlowBreathesAtTheTopMiddle) {
  const QImage bright = sheet_image(QStringLiteral("green"), 0.25);
  const QImage dim = sheet_image(QStringLiteral("green"), 0.75);
  const QImage still0 = sheet_image(QStringLiteral("green"), 0.0);
  const QImage still5 = sheet_image(QStringLiteral("green"), 0.5);
  // Below the accent line, in the middle of the glow.
  const QColor b = bright.pixelColor(150, 12), d = dim.pixelColor(150, 12);
  EXPECT_GT(b.green(), d.green() + 10);
  EXPECT_EQ(still0, still5);
  // The body is opaque inside the outline and the cut corners stay clear.
  EXPECT_EQ(still0.pixelColor(150, 150).alpha(), 255);
  EXPECT_EQ(still0.pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(still0.pixelColor(298, 198).alpha(), 0);
  // Far from the top middle the glow has faded: the body's dark gradient alone.
  const QColor low = still0.pixelColor(10, 190);
  EXPECT_LT(low.red() + low.green() + low.blue(), 40);
  // The accent line crowns the middle of the top edge in green.
  const QColor top = still0.pixelColor(150, 1);
  EXPECT_GT(top.green(), 200);
  EXPECT_LT(top.blue(), 120);
}

TEST(PopupKitSheet, UnknownAccentPaintsGreen) {
  EXPECT_EQ(sheet_image(QStringLiteral("purple"), 0.25), sheet_image(QStringLiteral("green"), 0.25));
  const QColor red = sheet_image(QStringLiteral("red"), 0.25).pixelColor(150, 1);
  EXPECT_GT(red.red(), red.green());
}

// The sheet is laid on from layers kept per size and accent: what it paints matches the
// sheet drawn afresh, at every breath, for several sizes and accents in turn (so kept layers
// of one size never stand in for another).
TEST(PopupKitSheet, KeptLayersPaintWhatAFreshDrawingPaints) {
  for (const QSize size : {QSize(300, 200), QSize(460, 320), QSize(300, 201)})
    for (const char* accent : {"green", "red"})
      for (double pulse : {0.0, 0.25, 0.6}) {
        vorlix::testing::SheetView w(QString::fromLatin1(accent), pulse, size);
        const QImage kept = render(&w);
        QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        QPainter p(&fresh);
        p.setRenderHint(QPainter::Antialiasing);
        detail::paint_sheet_afresh(p, size.width(), size.height(), QString::fromLatin1(accent), pulse);
        p.end();
        int worst = 0;
        for (int y = 0; y < size.height(); y += 3)
          for (int x = 0; x < size.width(); x += 3) {
            const QRgb a = kept.pixel(x, y), b = fresh.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
          }
        EXPECT_LE(worst, 3) << accent << " " << size.width() << "x" << size.height() << " at " << pulse;
      }
}
