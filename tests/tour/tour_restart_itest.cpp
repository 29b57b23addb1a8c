// The self-restart between real processes, and the engine-start hint under a real click.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "app/main_script.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/xdo.h"
#include "tests/main_window/support/main_window_access.h"
#include "tour/engine_start_hint.h"

namespace fs = std::filesystem;
namespace reg = vorlix::platform::registry;
using vorlix::vorlix_gui_qt::EngineToggleSwitch;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace {

// One row of the report: a process id, then free text that may hold spaces. The row "4242 hint 0"
// becomes pid 4242 and what "hint 0".
struct Line {
  long long pid;
  std::string what;
};

// A report that does not exist yet gives an empty vector, since the stream fails to open and the
// loop never runs. The polling below can therefore call this before either process has written a
// row.
std::vector<Line> read_report(const fs::path& file) {
  std::vector<Line> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    Line l{};
    row >> l.pid;
    // std::ws drops the blank after the pid, so the text can be compared as a whole.
    std::getline(row >> std::ws, l.what);
    lines.push_back(l);
  }
  return lines;
}

// Both the pid and the full text must match: "hint 1" does not count as "hint 0".
bool has(const std::vector<Line>& lines, long long pid, const std::string& what) {
  for (const Line& l : lines)
    if (l.pid == pid && l.what == what) return true;
  return false;
}

}  // namespace

// Runs this same binary as the program and follows two generations of it through a shared report
// file. Both values of close_to_tray have to give the same rows.
TEST(TourRestart, TheSuccessorWaitsTakesTheGuardAndShowsTheHintOnce) {
  const fs::path appdir = std::getenv("APPDATA") + std::string("/Vorlix");
  for (bool close_to_tray : {false, true}) {
    SCOPED_TRACE(close_to_tray ? "close to tray on" : "close to tray off");
    fs::create_directories(appdir);
    std::ofstream(appdir / ".gui_tour_shown") << "shown";
    std::ofstream(appdir / "config.json") << (close_to_tray ? R"({"close_to_tray": true})" : "{}");
    // Starting from 0 means a hint seen in the successor comes from a request made during this
    // round, not from a value left by the one before.
    reg::set_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart", reg::Value::dword(0));
    const fs::path report = appdir / "report.txt";
    // Rows of the previous round must go: the search below takes any pid other than old_pid for
    // the successor.
    fs::remove(report);

    QProcess old;
    // setProcessEnvironment replaces the whole environment, so the system's is copied first.
    // Without it the child would lose APPDATA, among others.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLIX_TOUR_AS_PROGRAM"), QStringLiteral("1"));
    env.insert(QStringLiteral("VORLIX_TOUR_RESTART"), QStringLiteral("1"));
    env.insert(QStringLiteral("VORLIX_TOUR_REPORT"), QString::fromStdString(report.string()));
    old.setProcessEnvironment(env);
    old.setProcessChannelMode(QProcess::ForwardedChannels);
    old.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimized")});
    ASSERT_TRUE(old.waitForStarted(5000));
    // Read while the process is known to run, because QProcess gives 0 for the id once it has
    // ended.
    const long long old_pid = old.processId();
    ASSERT_TRUE(old.waitForFinished(20000)) << "the restarted instance did not end";
    EXPECT_EQ(old.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(old.exitCode(), 0);

    // The successor: its own process, started while the old one held the guard.
    long long successor = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto lines = read_report(report);
      // The successor is started by the old process and is no child of this test, so its pid can
      // only be learned from the report.
      for (const Line& l : lines)
        if (l.pid != old_pid) successor = l.pid;
      // A timeout is not reported here. The loop just ends, and the checks below then name the row
      // that is absent.
      if (successor && has(lines, successor, "exit")) break;
      QTest::qWait(100);
    }
    const auto lines = read_report(report);
    ASSERT_NE(successor, 0) << "no successor reported";
    EXPECT_TRUE(has(lines, old_pid, "started fresh"));
    EXPECT_TRUE(has(lines, old_pid, "restarting"));
    EXPECT_TRUE(has(lines, old_pid, "exit"));
    EXPECT_FALSE(has(lines, old_pid, "hint 0"));
    EXPECT_TRUE(has(lines, old_pid, "args 1"));
    EXPECT_TRUE(has(lines, successor, "args 0")) << "the successor is started without arguments";
    EXPECT_TRUE(has(lines, successor, "started after-gone"));
    EXPECT_FALSE(has(lines, successor, "second"));
    int hints = 0;
    // rfind with position 0 is a prefix test, so hint rows with any value are counted. Together
    // with the exact "hint 0" below this proves one hint, shown after the value was back at 0.
    for (const Line& l : lines) hints += l.pid == successor && l.what.rfind("hint", 0) == 0;
    EXPECT_EQ(hints, 1);
    EXPECT_TRUE(has(lines, successor, "hint 0")) << "the request was not reset before the hint";
    EXPECT_TRUE(has(lines, successor, "exit"));
    const auto v = reg::query_value("SOFTWARE\\Vorlix", "ShowEngineHintOnStart");
    ASSERT_TRUE(v);
    EXPECT_EQ(v.value.as_number(), 0u);
    // Waits up to 100 x 50 ms = 5 s for the successor to be gone, so that it does not overlap the
    // next round's processes.
    for (int i = 0; i < 100 && vorlix::platform::pid_alive(static_cast<pid_t>(successor)); ++i) QTest::qWait(50);
  }
}

TEST(TourRestart, AClickInTheHintsHoleClosesItAndLeavesTheEngineOff) {
  MainWindow w;
  auto* sw = new EngineToggleSwitch(&w);
  sw->move(120, 300);
  auto* label = new QLabel(QStringLiteral("Off"), &w);
  // The gap of 8 equals the hint's kLabelGap. The hole adds up widths and never reads the label's
  // position, so with this layout it ends 10 pixels beyond the label.
  label->setGeometry(120 + sw->width() + 8, 300, 30, sw->height());
  w._engine_toggle_label = label;
  w.engine_toggle_btn = sw;
  int clicks = 0;
  QObject::connect(sw, &EngineToggleSwitch::clicked, [&clicks] { ++clicks; });
  w.move(30, 30);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  MainWindow::engine_start_hint_factory = [](MainWindow* mw) -> QWidget* {
    return new vorlix::gui_tour::EngineStartHint(mw);
  };
  w._show_engine_start_hint();
  // A QPointer turns null when the hint deletes itself, which is how the end of the fade-out is
  // noticed below.
  QPointer<vorlix::gui_tour::EngineStartHint> h =
      qobject_cast<vorlix::gui_tour::EngineStartHint*>(MainWindowTestAccess::_engine_hint_widget(w).data());
  ASSERT_TRUE(h);
  ASSERT_TRUE(QTest::qWaitFor([&] { return h->windowOpacity() == 1.0; }, 3000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.data()));
  // With the switch at (120, 300) the hole starts at (110, 290), so this point is (80, 260), left
  // of the hole and above it.
  const QPoint outside = h->_hole_rect.topLeft() - QPoint(30, 30);
  vorlix::testing::click(h, outside);
  QTest::qWait(200);
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->_confirmed);
  vorlix::testing::click(h, h->_hole_rect.center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return h.isNull(); }, 3000));
  // Leaves time for a stray click to arrive before the counter is read.
  QTest::qWait(200);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(sw->_on);
  EXPECT_FALSE(w.engine_running);
  // The factory is static and outlives this window, so it is cleared for the tests that follow.
  MainWindow::engine_start_hint_factory = nullptr;
}
