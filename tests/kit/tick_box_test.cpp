#include <gtest/gtest.h>

#include <QFontMetrics>

#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;
using vorlix::testing::render;

namespace {

int green_pixels(const QImage& img, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.green() > 120 && c.green() > c.red() * 2 && c.green() > c.blue() * 2) ++n;
    }
  return n;
}

}  // namespace

TEST(PopupKitTickBox, SizeHintsAndLabelRectangle) {
  TickBox empty;
  EXPECT_EQ(empty.sizeHint(), QSize(28, 24));
  EXPECT_EQ(empty.minimumSizeHint(), QSize(28, 24));
  EXPECT_EQ(empty.focusPolicy(), Qt::NoFocus);

  TickBox labelled(QStringLiteral("Start with the system"));
  // The widget's own font differs: the hint still measures with the label font.
  labelled.setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
  const int advance = QFontMetrics(labelled._font()).horizontalAdvance(labelled.text());
  EXPECT_EQ(labelled._font().pixelSize(), 11);
  EXPECT_EQ(labelled.sizeHint(), QSize(24 + advance + 4, 24));
  EXPECT_EQ(labelled.minimumSizeHint(), labelled.sizeHint());

  EXPECT_EQ(detail::tick_label_rect(QSize(200, 24)), QRect(25, 0, 175, 24));
  EXPECT_EQ(detail::tick_label_rect(QSize(25, 24)).width(), 0);
  EXPECT_EQ(detail::tick_label_rect(QSize(12, 30)), QRect(25, 0, 0, 30));
}

TEST(PopupKitTickBox, TickPaintedOnlyWhenTicked) {
  TickBox box(QStringLiteral("Loop"));
  box.resize(box.sizeHint());
  const QRect square(1, 4, 17, 17);
  EXPECT_EQ(green_pixels(render(&box), square), 0);
  box.setChecked(true);
  const QImage ticked = render(&box);
  EXPECT_GT(green_pixels(ticked, square), 10);
  EXPECT_EQ(ticked.pixelColor(12, 9), QColor(QStringLiteral("#39FF14")));  // on the long stroke
  // Label text in light grey right of the square.
  bool light = false;
  for (int x = 25; x < box.width() && !light; ++x)
    for (int y = 6; y < 18 && !light; ++y) light = ticked.pixelColor(x, y).red() > 150;
  EXPECT_TRUE(light);

  // At another height the box stays centred on half the height.
  box.resize(box.width(), 40);
  EXPECT_GT(green_pixels(render(&box), QRect(1, 12, 17, 17)), 10);
  EXPECT_EQ(green_pixels(render(&box), QRect(1, 0, 17, 10)), 0);
}

TEST(PopupKitTickBox, HotUnderTheMouseUnlessDisabledWhichPaintsAtFortyPercent) {
  TickBox box(QStringLiteral("Loop"));
  box.resize(box.sizeHint());
  const QPoint inside(9, 12);
  EXPECT_EQ(render(&box).pixelColor(inside), QColor(QStringLiteral("#0d0d0d")));
  EXPECT_EQ(render(&box).pixelColor(1, 12), QColor(QStringLiteral("#2a2a2a")));
  box.setAttribute(Qt::WA_UnderMouse, true);  // anywhere on the widget, the label included
  EXPECT_EQ(render(&box).pixelColor(inside), QColor(QStringLiteral("#1a1a1a")));
  EXPECT_EQ(render(&box).pixelColor(1, 12), QColor(QStringLiteral("#3a3a3a")));

  box.setEnabled(false);
  const QImage off = render(&box);
  // Not hot although the mouse is over it, and painted at opacity 0.4 over nothing.
  const QColor c = off.pixelColor(inside);
  EXPECT_NEAR(c.alpha(), 102, 1);
  EXPECT_NEAR(c.red(), 0x0d, 1);
  box.setChecked(true);
  // The tick at 0.4 over the square at 0.4: 0.4 + 0.6 x 0.4 = 0.64 coverage.
  const QColor tick = render(&box).pixelColor(12, 9);
  EXPECT_NEAR(tick.alpha(), 163, 2);
  EXPECT_GT(tick.green(), 150);
}
