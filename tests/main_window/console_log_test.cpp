// The main window's two logging entry points: the console view's colours, stamps, line count
// and scrolling; the hand-off of lines from other threads; the activity feed; the daily log
// file's bytes, its date at midnight, its sweep of old files and a data folder that cannot
// be made.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include "app/activity_signals.h"
#include "app/support/files.h"
#include "app/support/private_modes.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::put;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

// Reads APPDATA at each call, so it follows a test that changes the variable. The variable must be
// set, as a path cannot be built from a null pointer.
fs::path logs_folder() { return fs::path(std::getenv("APPDATA")) / "Vorlix" / "logs"; }

// Local noon of a fixed day, as wall-clock seconds: the tests' clock.
double local_time_of(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // tm counts years from 1900 and months from 0: March 2026 becomes 126 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime find out whether daylight saving applies; a fixed value could shift the result
  // by an hour.
  t.tm_isdst = -1;
  return static_cast<double>(std::mktime(&t));
}

// A window with a plain-text view and a feed standing in for the Console and Home tabs, on a
// clock the test sets, with no log files left from an earlier test.
class ConsoleLogTest : public ::testing::Test {
 protected:
  // The window is a member and so already built when this runs; what its construction logged is
  // cleared here, before the test's own widgets go in.
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(logs_folder(), ec);
    // Building the window may log already (the Settings page's device list without an audio
    // library); the tests start from a run that has written nothing.
    MainWindowTestAccess::_log_cleanup_done(w) = false;
    MainWindowTestAccess::_console_line_count(w) =
        0;  // the construction's own lines (the profile hotkeys') stay uncounted
    MainWindowTestAccess::wall_clock(w) = [this] { return now.load(); };
    // The window is the parent of the view, the label and the feed, and deletes them with itself.
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
    MainWindowTestAccess::console(w)->setReadOnly(true);
    MainWindowTestAccess::console_line_count_lbl(w) = new QLabel(QStringLiteral("Lines: 0"), &w);
    MainWindowTestAccess::activity_log(w) = new ActivityFeed(&w);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(logs_folder(), ec);
  }

  // Block i of the view: its text and the colours of its fragments in order.
  std::pair<QString, std::vector<QString>> line(int i) const {
    const QTextBlock block = MainWindowTestAccess::console(w)->document()->findBlockByNumber(i);
    std::vector<QString> colours;
    // A fragment is a run of text in one format, so a line with a stamp and a message in different
    // colours gives two entries. Upper case matches the way the tests write their colours.
    for (auto it = block.begin(); !it.atEnd(); ++it)
      colours.push_back(it.fragment().charFormat().foreground().color().name(QColor::HexRgb).toUpper());
    return {block.text(), colours};
  }
  // Each written line leaves an empty block after it, and an empty document has one block too: no
  // lines give 1 - 1 = 0.
  int lines() const {
    return MainWindowTestAccess::console(w)->document()->blockCount() - 1;
  }  // the last block is empty

  // Atomic because lines are also logged from worker threads. Declared before the window, it
  // outlives the window whose clock reads it. Its value gives the stamp [09:26:53] expected
  // throughout.
  std::atomic<double> now{local_time_of(2026, 3, 14, 9, 26, 53)};
  MainWindow w;
};

// Without a colour the tag decides, and only an exact match counts: [HOTKEY ERROR] and [Capture]
// get the default #B4BDB4, just like a line with no tag. A given colour wins over the tag.
TEST_F(ConsoleLogTest, LinesAreStampedAndColouredByTagOrByTheGivenColour) {
  struct Case {
    const char* message;
    std::optional<QString> colour;
    const char* drawn;
  };
  // nullopt means that no colour was given. An empty QString is a given one, so the last case is
  // drawn in the default and not in the red of its [ERROR] tag.
  const Case cases[] = {
      {"[ERROR] Engine start failed: no device", std::nullopt, "#FF5D5D"},
      {"[CAPTURE] Slot 3 captured", std::nullopt, "#39FF14"},
      {"[CONSOLE] Console cleared", std::nullopt, "#777777"},
      {"[SETTINGS] Saved", std::nullopt, "#8FA8B8"},
      {"[ENGINE] Switched to profile 2", std::nullopt, "#B4BDB4"},
      {"[AUTO-RECOVERY] Failed to restart stream: x", std::nullopt, "#B4BDB4"},
      {"[STREAM_MONITOR] Monitor error: x", std::nullopt, "#B4BDB4"},
      {"[HOTKEY ERROR] Handler failed: x", std::nullopt, "#B4BDB4"},
      {"[Capture] mixed case", std::nullopt, "#B4BDB4"},
      {"[] empty brackets", std::nullopt, "#B4BDB4"},
      {"no tag at all", std::nullopt, "#B4BDB4"},
      {"[SETTINGS] Failed to update startup registry", QStringLiteral("#FF4444"), "#FF4444"},
      {"[ERROR] explicit empty colour", QString(), "#B4BDB4"},
  };
  int n = 0;
  for (const Case& c : cases) {
    MainWindowTestAccess::_write_console_line(w, QString::fromUtf8(c.message), c.colour);
    ++n;
    const auto [text, colours] = line(n - 1);
    EXPECT_EQ(text, QStringLiteral("[09:26:53] ") + QString::fromUtf8(c.message));
    // Has to stop the test on a mismatch, since both entries are indexed next.
    ASSERT_EQ(colours.size(), 2u) << c.message;
    EXPECT_EQ(colours[0], QStringLiteral("#555555"));
    EXPECT_EQ(colours[1], QString::fromLatin1(c.drawn)) << c.message;
    EXPECT_EQ(MainWindowTestAccess::console_line_count_lbl(w)->text(), QStringLiteral("Lines: %1").arg(n));
  }
  EXPECT_EQ(MainWindowTestAccess::_console_line_count(w), n);
  EXPECT_EQ(lines(), n);
}

TEST_F(ConsoleLogTest, AutoScrollFollowsOrKeepsThePlaceAndTheSelection) {
  MainWindowTestAccess::console(w)->resize(400, 200);
  // Shown at a small size so that the 200 lines overflow the view and the scroll bar gets a range;
  // the ASSERT below confirms it.
  MainWindowTestAccess::console(w)->show();
  for (int i = 0; i < 200; ++i) MainWindowTestAccess::_write_console_line(w, QStringLiteral("[ENGINE] line %1").arg(i));
  QScrollBar* bar = MainWindowTestAccess::console(w)->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 20);
  EXPECT_EQ(bar->value(), bar->maximum());

  MainWindowTestAccess::_console_autoscroll(w) = false;
  QTextCursor selection(MainWindowTestAccess::console(w)->document());
  selection.setPosition(5);
  selection.setPosition(40, QTextCursor::KeepAnchor);
  MainWindowTestAccess::console(w)->setTextCursor(selection);
  // Set after the selection, because setTextCursor() may itself scroll the cursor into view.
  bar->setValue(10);
  // With following off, a new line is added at the end without touching the reader's scroll
  // position or selection, here characters 5 to 40.
  MainWindowTestAccess::_write_console_line(w, QStringLiteral("[ENGINE] while reading"));
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(MainWindowTestAccess::console(w)->textCursor().anchor(), 5);
  EXPECT_EQ(MainWindowTestAccess::console(w)->textCursor().position(), 40);
  EXPECT_EQ(line(200).first, QStringLiteral("[09:26:53] [ENGINE] while reading"));

  MainWindowTestAccess::_console_autoscroll(w) = true;
  MainWindowTestAccess::_write_console_line(w, QStringLiteral("[ENGINE] follow"));
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(MainWindowTestAccess::console(w)->textCursor().hasSelection());
  // characterCount() includes the final block's separator, so the last cursor position is one
  // less.
  EXPECT_EQ(MainWindowTestAccess::console(w)->textCursor().position(),
            MainWindowTestAccess::console(w)->document()->characterCount() - 1);
}

TEST_F(ConsoleLogTest, LinesFromOtherThreadsArriveOnTheGuiThreadInEmissionOrder) {
  // Held over both taking a number and handing the line in. Without it a thread could take 7, be
  // overtaken by the one with 8, and the order checked below would not be the order of emission.
  std::mutex order;
  int next = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::lock_guard<std::mutex> lock(order);
        MainWindowTestAccess::_write_console_line(w, QStringLiteral("[CAPTURE] %1").arg(next++));
      }
    });
  for (auto& t : threads) t.join();
  // The event loop has not run since the threads started, so their lines are still queued. The
  // wait that follows runs it and lets all 4 * 50 = 200 arrive.
  EXPECT_EQ(lines(), 0);  // nothing was inserted on a worker
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::_console_line_count(w), 200, 5000);
  for (int i = 0; i < 200; ++i) {
    const auto [text, colours] = line(i);
    ASSERT_EQ(text, QStringLiteral("[09:26:53] [CAPTURE] %1").arg(i));
    ASSERT_EQ(colours.back(), QStringLiteral("#39FF14"));
  }
  EXPECT_EQ(MainWindowTestAccess::console_line_count_lbl(w)->text(), QStringLiteral("Lines: 200"));
}

TEST_F(ConsoleLogTest, ActivityLineFromAWorkerReachesFeedAndViewButNotFileOrOutput) {
  ::testing::internal::CaptureStdout();
  // log() is the entry point for activity lines; unlike console_log() it feeds the view and the
  // activity list, and neither standard output nor the day's file.
  std::thread hook([&] { MainWindowTestAccess::log(w, QStringLiteral("Slot 4 saved as favorite")); });
  hook.join();
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::_console_line_count(w), 1, 5000);
  // Waited for on its own, so the test does not depend on the view and the feed being filled in
  // the same step.
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::activity_log(w)->items().size(), size_t{1}, 5000);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The feed keeps hours and minutes, while the view's stamp has seconds too.
  EXPECT_EQ(MainWindowTestAccess::activity_log(w)->items().front().time, QStringLiteral("09:26"));
  EXPECT_EQ(line(0).first, QStringLiteral("[09:26:53] Slot 4 saved as favorite"));
  // SetUp removed the folder, so its absence shows that this line made no file.
  EXPECT_FALSE(fs::exists(logs_folder()));
}

TEST_F(ConsoleLogTest, TechnicalLinesGoToOutputAndTheDaysFileAcrossMidnight) {
  // The two lines fall one second before and one second after midnight. Stamp and file name both
  // follow the window's clock, so each line lands in the file of its own day without a restart.
  const double midnight = local_time_of(2026, 3, 15, 0, 0, 0);
  now = midnight - 1;
  ::testing::internal::CaptureStdout();
  w.console_log(QStringLiteral("[ENGINE] Gerät bereit ✓"));
  now = midnight + 1;
  w.console_log(QStringLiteral("[STOP] after midnight"), QStringLiteral("#FF4444"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[23:59:59] [ENGINE] Ger\xc3\xa4t bereit \xe2\x9c\x93\n[00:00:01] [STOP] after midnight\n");
  // The file holds the same UTF-8 bytes as the output, but its lines end in \r\n where the output
  // has \n.
  EXPECT_EQ(slurp(logs_folder() / "console_2026-03-14.log"), "[23:59:59] [ENGINE] Ger\xc3\xa4t bereit \xe2\x9c\x93\r\n");
  EXPECT_EQ(slurp(logs_folder() / "console_2026-03-15.log"), "[00:00:01] [STOP] after midnight\r\n");
  EXPECT_EQ(line(1).second.back(), QStringLiteral("#FF4444"));
  // The first line that reaches a file also marks the sweep of old files as done.
  EXPECT_TRUE(MainWindowTestAccess::_log_cleanup_done(w));
}

// The logs folder and the day's file are the user's only under the usual umask; a day's file
// whose mode its owner widened keeps it.
TEST_F(ConsoleLogTest, TheLogsFolderAndFileAreTheUsersOnly) {
  // This mask alone would leave a folder at 0755 and a file at 0644, so the 0700 and 0600 below
  // must come from the logging code itself.
  vorlix::testing::ScopedUmask mask(022);
  ::testing::internal::CaptureStdout();
  w.console_log(QStringLiteral("[ENGINE] first"));
  EXPECT_EQ(vorlix::testing::mode_of(logs_folder()), 0700u);
  EXPECT_EQ(vorlix::testing::mode_of(logs_folder() / "console_2026-03-14.log"), 0600u);
  // Widened between two lines: the second has to append to the existing file without setting its
  // mode again.
  ASSERT_EQ(::chmod((logs_folder() / "console_2026-03-14.log").c_str(), 0640), 0);
  w.console_log(QStringLiteral("[ENGINE] second"));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(slurp(logs_folder() / "console_2026-03-14.log"), "[09:26:53] [ENGINE] first\r\n[09:26:53] [ENGINE] second\r\n");
  EXPECT_EQ(vorlix::testing::mode_of(logs_folder() / "console_2026-03-14.log"), 0640u);
}

TEST_F(ConsoleLogTest, LinesOfSeveralThreadsStayWholeInTheFile) {
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The 200 trailing characters make each line long, so that pieces of two lines mixed
      // together would break the parsing or the length check.
      for (int i = 0; i < 100; ++i) w.console_log(QStringLiteral("[ENGINE] thread %1 line %2 ").arg(t).arg(i) + QString(200, QLatin1Char('x')));
    });
  for (auto& th : threads) th.join();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string file = slurp(logs_folder() / "console_2026-03-14.log");
  std::vector<int> next(4, 0);  // each thread's lines keep their order
  size_t at = 0, count = 0;
  // Takes the file apart line by line. Threads may alternate freely, but the numbers of any one
  // thread must run 0, 1, 2 and so on.
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string l = file.substr(at, end - at);
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(l.c_str(), "[09:26:53] [ENGINE] thread %d line %d ", &t, &i), 2) << l;
    ASSERT_TRUE(t >= 0 && t < 4);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
    // 201 is the space after the number plus the 200 x. Thread numbers have one digit, so "thread
    // 0" has the right length for all four.
    EXPECT_EQ(l.size(), std::string("[09:26:53] [ENGINE] thread 0 line ").size() + std::to_string(i).size() + 201);
    at = end + 2;
    ++count;
  }
  EXPECT_EQ(count, 400u);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 400);
  // The workers' lines reach the view only through the event loop, which this wait runs.
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::_console_line_count(w), 400, 5000);
}

TEST_F(ConsoleLogTest, OldLogFilesAreSweptOncePerRun) {
  const double t = now;
  // 604800 seconds are seven days of 86400. A file goes when its modification time is before this
  // moment; one exactly at it stays.
  const double cutoff = t - 604800;
  fs::create_directories(logs_folder());
  // Writes first and sets the times afterwards, since writing would move the modification time to
  // the present.
  auto file_at = [&](const std::string& name, double mtime) {
    put(logs_folder() / name, "old\r\n");
    const struct timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    ::utimensat(AT_FDCWD, (logs_folder() / name).c_str(), times, 0);
  };
  file_at("console_2026-03-01.log", cutoff - 1);
  // The date in the name plays no part: the start console_, the end .log and the file's age
  // decide. The match is case-sensitive, so the old Console_ file below stays, as do notes.log and
  // the .bak.
  file_at("console_anything at all.log", cutoff - 86400);
  file_at("console_2026-03-07.log", cutoff);  // exactly at the cutoff: stays
  file_at("console_2026-03-13.log", t - 86400);
  file_at("notes.log", cutoff - 86400);
  file_at("console_2026-03-01.log.bak", cutoff - 86400);
  file_at("Console_2026-03-01.log", cutoff - 86400);
  fs::create_directories(logs_folder() / "console_folder.log");

  w.console_log(QStringLiteral("[ENGINE] first line"));
  EXPECT_FALSE(fs::exists(logs_folder() / "console_2026-03-01.log"));
  EXPECT_FALSE(fs::exists(logs_folder() / "console_anything at all.log"));
  for (const char* kept : {"console_2026-03-07.log", "console_2026-03-13.log", "console_2026-03-14.log", "notes.log",
                           "console_2026-03-01.log.bak", "Console_2026-03-01.log", "console_folder.log"})
    EXPECT_TRUE(fs::exists(logs_folder() / kept)) << kept;

  // As old as the files just swept, but placed after the first line; a sweep with every line would
  // remove it.
  file_at("console_2026-02-01.log", cutoff - 86400);
  w.console_log(QStringLiteral("[ENGINE] second line"));  // no second sweep in this run
  EXPECT_TRUE(fs::exists(logs_folder() / "console_2026-02-01.log"));
  EXPECT_EQ(slurp(logs_folder() / "console_2026-03-14.log"),
            "[09:26:53] [ENGINE] first line\r\n[09:26:53] [ENGINE] second line\r\n");
}

TEST_F(ConsoleLogTest, NoDataFolderStillReachesViewAndOutput) {
  // Copied into a string, because the pointer from getenv() may no longer be valid after setenv().
  const std::string saved = std::getenv("APPDATA");
  // An ordinary file stands where the data folder should be, so creating folders below it fails
  // whatever rights the user running the test has.
  const fs::path blocker = fs::path(saved) / "not_a_folder";
  put(blocker, "x");
  ::setenv("APPDATA", blocker.c_str(), 1);
  ::testing::internal::CaptureStdout();
  w.console_log(QStringLiteral("[ENGINE] nowhere to write"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::setenv("APPDATA", saved.c_str(), 1);
  // APPDATA is restored by now, so TearDown again clears the usual logs folder.
  fs::remove(blocker);
  EXPECT_EQ(out, "[09:26:53] [ENGINE] nowhere to write\n");
  EXPECT_EQ(line(0).first, QStringLiteral("[09:26:53] [ENGINE] nowhere to write"));
  EXPECT_FALSE(MainWindowTestAccess::_log_cleanup_done(w));  // a later line tries the file again
}

TEST_F(ConsoleLogTest, NoViewYetDropsTheLineForTheViewOnly) {
  // A deleted child leaves its parent's list, so the window will not delete it a second time. The
  // pointer must be cleared as well, as null is what tells the window that there is no view.
  delete MainWindowTestAccess::console(w);
  MainWindowTestAccess::console(w) = nullptr;
  std::thread worker([&] { MainWindowTestAccess::_write_console_line(w, QStringLiteral("[ENGINE] early")); });
  worker.join();
  MainWindowTestAccess::_write_console_line(w, QStringLiteral("[ENGINE] early, GUI thread"));
  // Delivers whatever the worker's call may have queued; only then does a count of 0 show that
  // neither line was counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(MainWindowTestAccess::_console_line_count(w), 0);
  // The missing view does not hold up the file: console_log() writes there all the same.
  w.console_log(QStringLiteral("[ENGINE] file only"));
  EXPECT_EQ(slurp(logs_folder() / "console_2026-03-14.log"), "[09:26:53] [ENGINE] file only\r\n");
}

}  // namespace
