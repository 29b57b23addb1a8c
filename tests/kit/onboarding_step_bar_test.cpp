/*
 * Checks the step bar and the close cross. Bars are rendered at a chosen width and sampled in the
 * middle of each segment, using the geometry of equal segments with 4-px gaps. The cross sits in a
 * shown window and is driven with simulated mouse and key events, and its state is read from its
 * flags, its pixels and the clicked signal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "kit/onboarding_ui.h"
#include "kit/support/kit_support.h"

using namespace vorlix::onboarding_ui;
using vorlix::testing::render;

namespace {

const Rgb kGreen{57, 255, 20};
const QColor kCurrent(57, 255, 20, 255);
// Same accent as the current step, told apart only by its lower alpha.
const QColor kDone(57, 255, 20, 110);
const QColor kToCome(255, 255, 255, 30);

QImage bar(int n, int total, int width = 200) {
  detail::StepBar b(n, total, kGreen);
  b.resize(width, b.height());
  return render(&b);
}

// The colour in the middle of segment i of `total` across `width`.
QColor segment(const QImage& img, int i, int total) {
  // For 200 px and 5 steps this gives (200 - 16) / 5 = 36.8, so the middle of segment 2 is 2 *
  // 40.8 + 18.4 = 100. Row 4 is the middle of the 8-px bar.
  const double w = (img.width() - 4.0 * (total - 1)) / total;
  return img.pixelColor(static_cast<int>(i * (w + 4) + w / 2), 4);
}

// Equal up to the rounding of the premultiplied image.
::testing::AssertionResult near(const QColor& got, const QColor& want) {
  // The worst of the four channels decides. At alpha 110 a red of 57 is stored as about 25 and
  // reads back as about 58, so exact equality would fail.
  const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                          std::abs(got.blue() - want.blue()), std::abs(got.alpha() - want.alpha())});
  if (d <= 3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.name(QColor::HexArgb).toStdString() << " is not "
                                       << want.name(QColor::HexArgb).toStdString();
}

}  // namespace

TEST(OnboardingStepBar, SegmentColoursByStep) {
  struct Row {
    int n;
    int total;
    std::vector<QColor> colours;
  };
  // Steps count from 1 and segments from 0: with step 3 of 5, segments 0 and 1 are done, 2 is
  // current and the rest are to come. The last two rows show that a step outside the range is not
  // clamped, so no segment is current.
  const Row rows[] = {
      {1, 5, {kCurrent, kToCome, kToCome, kToCome, kToCome}},
      {3, 5, {kDone, kDone, kCurrent, kToCome, kToCome}},
      {5, 5, {kDone, kDone, kDone, kDone, kCurrent}},
      {0, 5, {kToCome, kToCome, kToCome, kToCome, kToCome}},
      {7, 5, {kDone, kDone, kDone, kDone, kDone}},
  };
  for (const Row& r : rows) {
    const QImage img = bar(r.n, r.total);
    for (int i = 0; i < r.total; ++i)
      EXPECT_TRUE(near(segment(img, i, r.total), r.colours[i])) << r.n << " of " << r.total << ", segment " << i;
  }
}

TEST(OnboardingStepBar, FourPixelGapsFractionalEdgesAndTheRightEdge) {
  detail::StepBar b(1, 5, kGreen);
  EXPECT_EQ(b.minimumHeight(), 8);
  EXPECT_EQ(b.maximumHeight(), 8);

  // 200 px over 5: segments 36.8 wide, the first gap from 36.8 to 40.8.
  QImage img = bar(2, 5);
  // Pixels 36 and 40 are partly covered by the neighbouring segments, so only pixels wholly inside
  // the gap are tested.
  EXPECT_EQ(img.pixelColor(37, 4).alpha(), 0);
  EXPECT_EQ(img.pixelColor(39, 4).alpha(), 0);
  EXPECT_EQ(img.pixelColor(20, 1).alpha(), 0);  // 2 px clear above
  EXPECT_EQ(img.pixelColor(20, 6).alpha(), 0);  // and below
  EXPECT_TRUE(near(img.pixelColor(20, 2), kDone));
  EXPECT_TRUE(near(img.pixelColor(20, 5), kDone));

  // 202 px over 3: segments 64.67 wide; the last ends on the right edge.
  img = bar(3, 3, 202);
  // (202 - 8) / 3 is 64.67, so the gap runs to 68.67 with 66 inside it, and 63 and 69 belong to
  // the segments on either side.
  EXPECT_EQ(img.pixelColor(66, 4).alpha(), 0);
  EXPECT_GT(img.pixelColor(63, 4).alpha(), 0);
  EXPECT_GT(img.pixelColor(69, 4).alpha(), 0);
  EXPECT_GT(img.pixelColor(201, 4).alpha(), 150);

  // One step spans the whole width.
  img = bar(1, 1);
  // The outermost columns need only be strong, not full, which leaves room for softened ends.
  EXPECT_GT(img.pixelColor(0, 4).alpha(), 150);
  for (int x : {2, 100, 197}) EXPECT_TRUE(near(img.pixelColor(x, 4), kCurrent)) << x;
  EXPECT_GT(img.pixelColor(199, 4).alpha(), 150);

  // No steps at all: nothing.
  img = bar(1, 0);
  for (int x : {0, 100, 199}) EXPECT_EQ(img.pixelColor(x, 4).alpha(), 0);
}

TEST(OnboardingCloseX, StatesFromTheMouse) {
  QWidget window;
  auto* x = new CloseX(&window);
  window.resize(100, 100);
  x->move(10, 10);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(x->size(), QSize(30, 30));
  EXPECT_EQ(x->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(x->focusPolicy(), Qt::NoFocus);

  QImage img = render(x);
  // Column 4 lies beside the cross, so it shows only the backing, which is absent at rest, faint
  // under the pointer and stronger while pressed.
  EXPECT_EQ(img.pixelColor(4, 15).alpha(), 0);
  EXPECT_EQ(img.pixelColor(15, 15).name(), QStringLiteral("#b4b8b4"));

  QTest::mouseMove(x, QPoint(15, 15));
  EXPECT_TRUE(x->_hover);
  img = render(x);
  EXPECT_EQ(img.pixelColor(4, 15), QColor(255, 255, 255, 28));
  EXPECT_EQ(img.pixelColor(15, 15), QColor(255, 255, 255));

  QSignalSpy clicked(x, &QPushButton::clicked);
  QTest::mousePress(x, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_TRUE(x->isDown());
  img = render(x);
  EXPECT_EQ(img.pixelColor(4, 15), QColor(255, 255, 255, 55));
  // While pressed, the backing does not reach the outer edge.
  EXPECT_EQ(img.pixelColor(1, 15).alpha(), 0);
  EXPECT_EQ(img.pixelColor(15, 15).name(), QStringLiteral("#9a9e9a"));
  // Released outside: no click, and the cross is up again.
  QTest::mouseRelease(x, Qt::LeftButton, {}, QPoint(60, 60));
  // The release point is in the button's own coordinates, beyond its 30 px, and a Qt button clicks
  // only when released inside.
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(x->isDown());

  QTest::mouseClick(x, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(clicked.count(), 1);

  // The button covers 10 to 40 in the window, so this point is outside and must end the hover.
  QTest::mouseMove(&window, QPoint(90, 90));
  EXPECT_FALSE(x->_hover);
}

TEST(OnboardingCloseX, TabNeverReachesTheCross) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QLineEdit;
  auto* x = new CloseX;
  auto* last = new QLineEdit;
  layout->addWidget(first);
  // Placed between the two fields, where Tab would stop if the cross accepted focus.
  layout->addWidget(x);
  layout->addWidget(last);
  window.show();
  QApplication::setActiveWindow(&window);
  // Key focus needs an active window; without one focusWidget could be null in the loop below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  // Four presses go round the two fields twice, so wrapping past the end is covered too.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), x);
    EXPECT_TRUE(QApplication::focusWidget() == first || QApplication::focusWidget() == last);
  }
  QSignalSpy clicked(x, &QPushButton::clicked);
  // Space would click a focused button; here it goes to a text field.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(clicked.count(), 0);
}
