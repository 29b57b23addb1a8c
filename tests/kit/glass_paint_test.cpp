#include "kit/glass_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "kit/support/glass_backdrop.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::BackdropWindow;

namespace {

std::vector<std::pair<double, double>> points(const QPainterPath& path) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return out;
}

QImage toggle_image(double t, bool hovered, bool enabled) {
  QImage img(38, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paint_toggle(p, 38, 20, t, hovered, enabled);
  p.end();
  return img;
}

}  // namespace

TEST(CardPath, CutsCornersAndMovesByTheOffset) {
  using P = std::vector<std::pair<double, double>>;
  const P cut{{15.5, 0.5}, {85.5, 0.5}, {100.5, 15.5}, {100.5, 25.5}, {85.5, 40.5},
              {15.5, 40.5}, {0.5, 25.5}, {0.5, 15.5}, {15.5, 0.5}};
  EXPECT_EQ(points(card_path(100, 40)), cut);

  const P square{{0.5, 0.5}, {85.5, 0.5}, {100.5, 15.5}, {100.5, 25.5}, {85.5, 40.5},
                 {15.5, 40.5}, {0.5, 25.5}, {0.5, 0.5}};
  EXPECT_EQ(points(card_path(100, 40, 15, true)), square);

  P moved;
  for (auto [x, y] : cut) moved.emplace_back(x - 0.5 + 10, y - 0.5 + 20);
  EXPECT_EQ(points(card_path(100, 40, 15, false, 10, 20)), moved);
}

TEST(PaintToggle, GreenFollowsTheSlideAndDisabledIsFaint) {
  // A track pixel away from the thumb: off the thumb spans x 3 to 17, on x 21 to 35.
  const QImage off = toggle_image(0.0, false, true);
  EXPECT_EQ(off.pixelColor(28, 10), QColor(0x36, 0x38, 0x36));
  for (int y = 0; y < off.height(); ++y)
    for (int x = 0; x < off.width(); ++x) {
      const QRgb c = off.pixel(x, y);  // premultiplied: faint edge pixels stay faint
      EXPECT_LE(qGreen(c) - qRed(c), 2) << x << "," << y;
    }

  const QColor on = toggle_image(1.0, false, true).pixelColor(10, 10);
  EXPECT_EQ(on.alpha(), 255);
  EXPECT_GT(on.green(), 220);
  EXPECT_LT(on.red(), 100);

  // Half way the green is laid at alpha 127 over the dark track (thumb at x 12 to 26).
  const QColor half = toggle_image(0.5, false, true).pixelColor(6, 10);
  const double f = 10.5 / 20.0;
  const double gr = 118 + (44 - 118) * f, gg = 255 + (222 - 255) * f;
  EXPECT_NEAR(half.red(), 0x36 + (gr - 0x36) * 127 / 255, 2);
  EXPECT_NEAR(half.green(), 0x38 + (gg - 0x38) * 127 / 255, 2);

  // Hovered deepens the track; disabled paints at opacity 0.35 and never hovered.
  EXPECT_EQ(toggle_image(0.0, true, true).pixelColor(28, 10), QColor(0x4a, 0x4c, 0x4a));
  const QColor disabled = toggle_image(0.0, true, false).pixelColor(28, 10);
  EXPECT_NEAR(disabled.alpha(), 89, 1);
  EXPECT_NEAR(disabled.red(), 0x36, 2);
  EXPECT_NEAR(disabled.green(), 0x38, 2);
}

// The fill takes shortcuts (a brush instead of a clip path, the sheen only where it is not
// transparent); it must look like the layers painted plainly, clipped to the outline.
TEST(PaintGlass, MatchesThePlainLayers) {
  QPixmap backdrop(320, 240);
  {
    QPainter p(&backdrop);
    QLinearGradient g(0, 0, 320, 240);
    g.setColorAt(0, QColor(200, 40, 10));
    g.setColorAt(1, QColor(10, 90, 220));
    p.fillRect(backdrop.rect(), g);
  }
  BackdropWindow window(backdrop);
  auto* card = new QWidget(&window);
  card->setGeometry(30, 50, 240, 160);
  const QPainterPath path = card_path(239, 159);

  QImage got(card->size(), QImage::Format_ARGB32_Premultiplied);
  got.fill(Qt::transparent);
  QPainter p(&got);
  paint_glass(p, card, path);
  p.end();

  QImage want(card->size(), QImage::Format_ARGB32_Premultiplied);
  want.fill(Qt::transparent);
  QPainter q(&want);
  q.setRenderHint(QPainter::Antialiasing);
  q.setClipPath(path);
  q.drawPixmap(0, 0, backdrop, 30, 50, 240, 160);
  QLinearGradient pane(0, 0, 0, 160);
  pane.setColorAt(0, QColor(27, 29, 28, 178));
  pane.setColorAt(1, QColor(12, 13, 12, 200));
  q.fillPath(path, pane);
  QLinearGradient sheen(0, 0, 120, 112);
  sheen.setColorAt(0, QColor(255, 255, 255, 7));
  sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  q.fillPath(path, sheen);
  q.setClipping(false);
  QLinearGradient edge(0, 0, 0, 160);
  edge.setColorAt(0, QColor(255, 255, 255, 40));
  edge.setColorAt(0.2, QColor(255, 255, 255, 17));
  edge.setColorAt(1, QColor(255, 255, 255, 13));
  q.setPen(QPen(QBrush(edge), 1.0));
  q.drawPath(path);
  q.end();

  // Pixels on the outline differ in how their partial coverage compounds; inside they agree.
  int worst = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      if (!path.contains(QRectF(x - 1, y - 1, 3, 3))) continue;
      const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
      for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b), qAlpha(a) - qAlpha(b)})
        worst = std::max(worst, std::abs(d));
    }
  EXPECT_LE(worst, 1);
}
