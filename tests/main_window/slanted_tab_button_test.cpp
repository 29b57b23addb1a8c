#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QWidget>

#include "main_window/controls/slanted_tab_button.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::test::widget_image;

namespace {

// Three tabs in a row, each 20 px over its left neighbour.
struct TabRow {
  QWidget bar;
  SlantedTabButton* tabs[3];
  TabRow() {
    bar.resize(300, 30);
    const char* labels[] = {"Home", "Settings", "Console"};
    for (int i = 0; i < 3; ++i) {
      tabs[i] = new SlantedTabButton(labels[i], &bar);
      tabs[i]->move(76 * i, 0);
    }
    bar.show();
  }
};

}  // namespace

TEST(SlantedTabButton, BuildsAsAFixedTransparentArrowTab) {
  SlantedTabButton tab("Home");
  EXPECT_EQ(tab.size(), QSize(96, 30));
  EXPECT_EQ(tab.cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(tab.isCheckable());
  EXPECT_FALSE(tab.is_active);
  EXPECT_FALSE(tab.is_hovered);
  tab.click();
  EXPECT_FALSE(tab.is_active);  // the owner decides
}

TEST(SlantedTabButton, LeftTabsLoseTheStripTheirRightNeighbourCovers) {
  TabRow row;
  SlantedTabButton alone("Home");
  const QImage whole = widget_image(alone);
  const QImage left = widget_image(*row.tabs[0]);
  const QImage middle = widget_image(*row.tabs[1]);

  // At mid height the neighbour's left edge stands at x 80 of the left tab.
  const QPoint covered(88, 15);
  EXPECT_GT(qAlpha(whole.pixel(covered)), 0);
  EXPECT_EQ(qAlpha(left.pixel(covered)), 0);
  EXPECT_EQ(qAlpha(middle.pixel(covered)), 0);
  EXPECT_EQ(left.pixel(QPoint(16, 8)), whole.pixel(QPoint(16, 8)));
  // The outline runs along the neighbour's edge.
  EXPECT_GT(qAlpha(left.pixel(QPoint(79, 15))), qAlpha(left.pixel(QPoint(60, 15))) + 40);

  // The rightmost tab lies on top and is whole.
  SlantedTabButton console("Console");
  EXPECT_EQ(widget_image(*row.tabs[2]), widget_image(console));

  // In the bar, the covered strip shows the neighbour: active green there would be the
  // left tab's.
  row.tabs[0]->set_active(true);
  const QImage bar = widget_image(row.bar);
  const QRgb own = bar.pixel(QPoint(40, 8));
  const QRgb strip = bar.pixel(covered);
  EXPECT_GT(qGreen(own), qRed(own) + 10);
  EXPECT_LE(std::abs(qGreen(strip) - qRed(strip)), 2);
}

TEST(SlantedTabButton, HiddenOrNotFurtherRightNeighboursCutNothing) {
  SlantedTabButton alone("Home");
  const QImage whole = widget_image(alone);

  TabRow row;
  row.tabs[1]->hide();  // the right tab is too far off to reach the left one
  EXPECT_EQ(widget_image(*row.tabs[0]), whole);

  QWidget bar;
  auto* a = new SlantedTabButton("Home", &bar);
  auto* b = new SlantedTabButton("Home", &bar);
  a->move(40, 0);
  b->move(40, 0);  // same x: neither cuts the other
  bar.show();
  EXPECT_EQ(widget_image(*a), whole);
  EXPECT_EQ(widget_image(*b), whole);
}

TEST(SlantedTabButton, AParentlessTabIsAWholeParallelogram) {
  SlantedTabButton tab("Home");
  const QImage img = widget_image(tab);
  EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);     // left of the top edge, which starts at x 8
  EXPECT_EQ(qAlpha(img.pixel(94, 28)), 0);   // right of the bottom edge, which ends at 88
  EXPECT_GT(qAlpha(img.pixel(2, 28)), 0);
  EXPECT_GT(qAlpha(img.pixel(93, 2)), 0);
}

TEST(SlantedTabButton, ActiveBeforeHoveredBeforeIdle) {
  SlantedTabButton tab("Home");
  auto fill = [&] { return widget_image(tab).pixel(QPoint(16, 8)); };
  const QRgb idle = fill();
  tab.is_hovered = true;
  const QRgb hovered = fill();
  EXPECT_GT(qAlpha(hovered), qAlpha(idle));
  EXPECT_EQ(qRed(hovered), qGreen(hovered));
  tab.set_active(true);
  const QRgb active = fill();
  EXPECT_GT(qGreen(active), qRed(active) + 100);
  tab.set_active(false);  // still under the pointer
  EXPECT_EQ(fill(), hovered);
  // The underline along the bottom edge shows on the active tab only.
  const QPoint underline(40, 29);
  const QRgb plain = widget_image(tab).pixel(underline);
  tab.set_active(true);
  const QRgb lined = widget_image(tab).pixel(underline);
  EXPECT_GT(qGreen(lined), qGreen(plain) + 60);
}
