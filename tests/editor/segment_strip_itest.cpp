// The segment strip on the test environment's X display: a card dragged with the real
// pointer (XTEST through xdotool) and the real drag machinery lands in the gap it is
// dropped on.
#include "editor/segment_strip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "support/qt_printers.h"
#include "support/strip_segments.h"

using namespace vorlix::trim_editor;

namespace {

bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

}  // namespace

// The editor's tests run on the offscreen platform, which has no drag and drop: the test
// runs itself again on the X display and checks the outcome there.
TEST(SegmentStripOnDisplay, ACardDraggedBetweenTwoOthersMovesThere) {
  if (QGuiApplication::platformName() != "xcb") {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "DISPLAY is not set: start the test environment";
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"-platform", "xcb", "--gtest_filter=SegmentStripOnDisplay.ACardDraggedBetweenTwoOthersMovesThere"});
    ASSERT_TRUE(child.waitForStarted());
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished();
      FAIL() << "the drag on the display did not end within 60 s";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    return;
  }

  SegmentStrip strip;
  vorlix::test::fill_strip(strip, 3);
  strip.resize(700, strip.height());
  strip.move(100, 100);
  strip.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
  QStringList seen;
  QObject::connect(&strip, &SegmentStrip::changed, [&] { seen << "changed"; });
  QObject::connect(&strip, &SegmentStrip::selected, [&](int i) { seen << QString("selected(%1)").arg(i); });
  bool bar_shown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { bar_shown |= strip._drop == 2; });
  watch.start(10);

  // Card A's body to the gap between B and C (x 337), in small steps as a hand moves.
  const QPoint from = strip.mapToGlobal(QPoint(84, 80)), to = strip.mapToGlobal(QPoint(337, 80));
  std::atomic<bool> moved{false}, ok{true};
  std::thread hand([&] {
    using namespace std::chrono_literals;
    ok = ok && xdotool("mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()));
    std::this_thread::sleep_for(200ms);
    ok = ok && xdotool("mousedown 1");
    std::this_thread::sleep_for(100ms);
    for (int x = from.x() + 4; x <= to.x() && ok; x += 12) {
      ok = ok && xdotool("mousemove " + std::to_string(x) + " " + std::to_string(from.y()));
      std::this_thread::sleep_for(15ms);
    }
    ok = ok && xdotool("mousemove " + std::to_string(to.x()) + " " + std::to_string(to.y()));
    std::this_thread::sleep_for(300ms);
    ok = ok && xdotool("mouseup 1");
    moved = true;
  });
  const bool done = QTest::qWaitFor([&] { return moved && vorlix::test::order_of(strip) == "BAC"; }, 20000);
  hand.join();
  ASSERT_TRUE(ok) << "xdotool failed";
  EXPECT_TRUE(done);
  QTest::qWait(100);  // the drag's end
  EXPECT_EQ(vorlix::test::order_of(strip), "BAC");
  EXPECT_EQ(strip.sel, 1);
  // The press selected A, the drop moved it.
  EXPECT_EQ(seen, (QStringList{"selected(0)", "changed", "selected(1)"}));
  EXPECT_TRUE(bar_shown);
  EXPECT_EQ(strip._drop, -1);
}
