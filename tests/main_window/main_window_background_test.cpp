// The main window's painted background and its blurred glass copy: made once per size, at
// the window's size, with the dot grid standing out on the right and no detail on the left;
// the title bar styled at the first show only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <QColor>
#include <QImage>
#include <QTest>

#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;

namespace {

int channel_gap(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Counts the title bar styling and notes whether the flag was already set when it ran.
class CountingWindow : public MainWindow {
 public:
  int styled = 0;
  bool flag_set_first = false;

 protected:
  void _style_native_titlebar() override {
    ++styled;
    flag_set_first = MainWindowTestAccess::_titlebar_styled(*this);
  }
};

}  // namespace

TEST(MainWindowBackground, MadeAtTheFirstPaintAndKeptWhileTheSizeStays) {
  MainWindow w;
  EXPECT_TRUE(MainWindowTestAccess::_background_cache(w).isNull());
  EXPECT_TRUE(MainWindowTestAccess::_glass_cache(w).isNull());
  w.grab();
  ASSERT_FALSE(MainWindowTestAccess::_background_cache(w).isNull());
  EXPECT_EQ(MainWindowTestAccess::_background_cache(w).size(), QSize(1400, 1000));
  EXPECT_EQ(MainWindowTestAccess::_glass_cache(w).size(), QSize(1400, 1000));
  EXPECT_EQ(MainWindowTestAccess::_background_cache(w).devicePixelRatio(), 1.0);
  const qint64 bg = MainWindowTestAccess::_background_cache(w).cacheKey();
  const qint64 glass = MainWindowTestAccess::_glass_cache(w).cacheKey();
  w.grab();
  EXPECT_EQ(MainWindowTestAccess::_background_cache(w).cacheKey(), bg);
  EXPECT_EQ(MainWindowTestAccess::_glass_cache(w).cacheKey(), glass);

  // A new size rebuilds both at that size.
  w.setFixedSize(800, 600);
  w.grab();
  EXPECT_EQ(MainWindowTestAccess::_background_cache(w).size(), QSize(800, 600));
  EXPECT_EQ(MainWindowTestAccess::_glass_cache(w).size(), QSize(800, 600));

  // A missing glass copy rebuilds both.
  const qint64 bg2 = MainWindowTestAccess::_background_cache(w).cacheKey();
  MainWindowTestAccess::_glass_cache(w) = QPixmap();
  w._ensure_background_cache();
  EXPECT_NE(MainWindowTestAccess::_background_cache(w).cacheKey(), bg2);
  EXPECT_EQ(MainWindowTestAccess::_glass_cache(w).size(), QSize(800, 600));
}

TEST(MainWindowBackground, AGlassPanelThatPaintsFirstMakesTheCaches) {
  MainWindow w;
  auto* panel = new Panel(QStringLiteral("Status"));
  w.centralWidget()->layout()->addWidget(panel);
  panel->resize(300, 200);
  panel->grab();
  EXPECT_EQ(MainWindowTestAccess::_background_cache(w).size(), QSize(1400, 1000));
  ASSERT_NE(w.glass_pixmap(), nullptr);
  EXPECT_EQ(w.glass_pixmap()->size(), QSize(1400, 1000));
}

TEST(MainWindowBackground, GlassSteps) {
  using S = std::array<QSize, 3>;
  EXPECT_EQ(MainWindowTestAccess::glass_steps(1400, 1000), (S{QSize(116, 83), QSize(466, 333), QSize(1400, 1000)}));
  EXPECT_EQ(MainWindowTestAccess::glass_steps(20, 5), (S{QSize(1, 1), QSize(6, 1), QSize(20, 5)}));
  EXPECT_EQ(MainWindowTestAccess::glass_steps(0, 0), (S{QSize(1, 1), QSize(1, 1), QSize(1, 1)}));
}

TEST(MainWindowBackground, GridOnTheRightNoDetailOnTheLeft) {
  MainWindow w;
  w._ensure_background_cache();
  const QImage img = MainWindowTestAccess::_background_cache(w).toImage();

  // The last grid column and first row: a green dot over the surface between two dots.
  const QColor dot = img.pixelColor(1397, 11);
  const QColor between = img.pixelColor(1386, 11);
  EXPECT_GT(dot.green() - between.green(), 8);
  // A grid position equal to the width gets no dot: 1419 would be the next column.
  EXPECT_EQ(img.width(), 1400);

  // The left 22 % (x < 308): where dots and the first slanted line would be, the surface is
  // as smooth as between them.
  for (int gy = 11; gy < 1000; gy += 22 * 5)
    for (int gx = 11; gx < 308; gx += 22) {
      ASSERT_LE(channel_gap(img.pixelColor(gx, gy), img.pixelColor(gx + 11, gy)), 2) << gx << "," << gy;
    }
  // The line from (700, 0) leans to x 284 at y 990.
  EXPECT_LE(channel_gap(img.pixelColor(284, 990), img.pixelColor(270, 990)), 2);
  // On the right the same line shows: at y 100 it crosses x 658, where it is laid
  // antialiased over two pixels.
  const int line = img.pixelColor(657, 100).green() + img.pixelColor(658, 100).green();
  EXPECT_GT(line - 2 * img.pixelColor(648, 100).green(), 6);

  // The thin green line along the bottom edge, brightest past the middle.
  EXPECT_GT(img.pixelColor(770, 999).green() - img.pixelColor(770, 990).green(), 20);

  // Every pixel is opaque: the window's surface is this picture alone.
  for (const QPoint p : {QPoint(0, 0), QPoint(1399, 0), QPoint(0, 999), QPoint(700, 500)})
    EXPECT_EQ(img.pixelColor(p).alpha(), 255);
}

TEST(MainWindowBackground, RepaintIsTheCachedPicture) {
  MainWindow w;
  const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage cached = MainWindowTestAccess::_background_cache(w).toImage().convertToFormat(QImage::Format_RGB32);
  // Where no child paints (the empty page area), the window shows the cache as it is.
  for (const QPoint p : {QPoint(1397, 990), QPoint(700, 970), QPoint(30, 995)})
    EXPECT_EQ(shown.pixel(p), cached.pixel(p)) << p.x() << "," << p.y();
}

TEST(MainWindowTitleBar, StyledOnceAtTheFirstShow) {
  CountingWindow w;
  EXPECT_FALSE(MainWindowTestAccess::_titlebar_styled(w));
  w.show();
  EXPECT_EQ(w.styled, 1);
  EXPECT_TRUE(w.flag_set_first);  // set before the attempt, so a failure is not retried
  w.hide();
  w.show();
  EXPECT_EQ(w.styled, 1);

  CountingWindow hidden;  // no show, no styling
  EXPECT_EQ(hidden.styled, 0);
}
