// A name from outside inside a logged line (a key name from a hand-edited hotkeys.json holding a
// line break and a terminal escape) at each of the window's sinks: the console view, the
// activity feed, standard output and the day's log file each show it as one line with its
// controls as visible escapes, whether the line is logged on the window's thread or handed
// over from another; an ordinary line reaches them as before.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "app/support/files.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

const QString kForgedKey = QStringLiteral("f9\n[12:00:01] [import] forged switch line\x1b[32mgreen");
const QString kShownKey = QStringLiteral("f9\\n[12:00:01] [import] forged switch line\\u001B[32mgreen");

fs::path day_log() { return fs::path(std::getenv("APPDATA")) / "Vorlix" / "logs" / "console_2026-03-14.log"; }

class OutsideTextSinks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove(day_log(), ec);
    MainWindowTestAccess::_console_line_count(w) = 0;
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 26;
    t.tm_sec = 53;
    t.tm_isdst = -1;
    const double at = static_cast<double>(std::mktime(&t));
    MainWindowTestAccess::wall_clock(w) = [at] { return at; };
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
    MainWindowTestAccess::console_line_count_lbl(w) = new QLabel(&w);
    MainWindowTestAccess::activity_log(w) = new ActivityFeed(&w);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(day_log(), ec);
  }

  QPlainTextEdit* view() { return MainWindowTestAccess::console(w); }

  MainWindow w;
};

}  // namespace

TEST_F(OutsideTextSinks, AKeyNameStaysOneVisibleLineInTheViewTheOutputAndTheLogFile) {
  struct Case {
    const char* how;
    QString message;
    QString shown;
    bool from_worker;
  };
  const Case cases[] = {
      {"forged key, window thread", QStringLiteral("[HOTKEY ERROR] Failed to register ") + kForgedKey + QStringLiteral("+1"),
       QStringLiteral("[HOTKEY ERROR] Failed to register ") + kShownKey + QStringLiteral("+1"), false},
      {"forged key, handed over", QStringLiteral("[OVERLAY] Failed to register ") + kForgedKey + QStringLiteral(" hotkey"),
       QStringLiteral("[OVERLAY] Failed to register ") + kShownKey + QStringLiteral(" hotkey"), true},
      {"ordinary line", QStringLiteral("[HOTKEYS] Profile switch hotkeys registered"),
       QStringLiteral("[HOTKEYS] Profile switch hotkeys registered"), false},
  };
  std::string file_wanted;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ::testing::internal::CaptureStdout();
    if (c.from_worker)
      std::thread([&] { w.console_log(c.message); }).join();
    else
      w.console_log(c.message);
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::_console_line_count(w), n + 1, 5000);
    const std::string line = "[09:26:53] " + c.shown.toStdString();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + "\n");
    file_wanted += line + "\r\n";
    EXPECT_EQ(slurp(day_log()), file_wanted);
    EXPECT_EQ(view()->document()->blockCount(), n + 2);  // one block a line and the empty last
    EXPECT_EQ(view()->document()->findBlockByNumber(n).text(), QString::fromStdString(line));
    ++n;
  }
}

TEST_F(OutsideTextSinks, AnActivityLineWithAKeyNameIsOneVisibleLineInTheFeedAndTheView) {
  std::thread([&] { MainWindowTestAccess::log(w, QStringLiteral("Pressed ") + kForgedKey); }).join();
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::activity_log(w)->items().size(), size_t{1}, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::_console_line_count(w), 1, 5000);
  const QString feed = MainWindowTestAccess::activity_log(w)->items().front().text;
  EXPECT_TRUE(feed.contains(kShownKey)) << feed.toStdString();
  EXPECT_FALSE(feed.contains(QLatin1Char('\n')) || feed.contains(QChar(0x1b))) << feed.toStdString();
  EXPECT_EQ(view()->document()->findBlockByNumber(0).text(), QStringLiteral("[09:26:53] Pressed ") + kShownKey);
}
