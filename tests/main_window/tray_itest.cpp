// The tray's parts on the test environment: the engine-off reminder hears the play key with
// 1 sent through the X server (XInput2 backend), a real close with the real engine
// running books the run, shuts the engine down and removes the lock file, and a real tray
// host on the display that goes and comes back leaves the window closable to it, and a window
// closed to that tray during an import of a backup without a tray is mapped again after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "app/single_instance.h"
#include "engine/audio_method.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "engine/vorlix_engine_embeddable.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"
#include "app/support/files.h"
#include "tests/main_window/support/import_rig.h"
#include "test_paths.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace registry = vorlix::platform::registry;
namespace fs = std::filesystem;

namespace {

template <class F>
bool wait_for(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

TEST(TrayOnTheTestEnvironment, PlayKeyWithOneThroughTheXServerAsksForTheBalloon) {
  MainWindow w;
  std::vector<QString> titles;
  MainWindowTestAccess::tray_message_hook(w) = [&](const QString& title, const QString&, const std::optional<QIcon>&,
                                                   int) { titles.push_back(title); };
  w.show();
  MainWindowTestAccess::_sync_off_hotkey_watch(w);
  ASSERT_EQ(MainWindowTestAccess::_off_watch(w).size(), 2u);
  QTest::qWait(300);  // the listener is up
  ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "Return", "keydown", "1", "keyup", "1", "keyup", "Return"}), 0);
  EXPECT_TRUE(wait_for([&] { return !titles.empty(); }, 3000));
  EXPECT_EQ(titles, std::vector<QString>{"Vorlix is off"});
}

TEST(TrayOnTheTestEnvironment, ARealCloseWithTheEngineRunningBooksShutsDownAndRemovesTheLock) {
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("wasapi");
  const InstanceCheck guard = check_single_instance();
  // The guard is given up at the end: the program that later tests start would otherwise
  // find it held and ask whether to close this process.
  struct Release {
    ~Release() { cleanup(); }
  } release;
  ASSERT_TRUE(guard.can_run);
  ASSERT_TRUE(fs::exists(guard.lock_file));

  MainWindow w;
  MainWindowTestAccess::status_label(w) = new QLabel(&w);
  int shutdowns = 0;
  MainWindowTestAccess::engine_calls(w).shutdown_engine = [&] {
    ++shutdowns;
    engine::shutdown_engine();
  };
  w.show();
  MainWindowTestAccess::_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  QTest::qWait(700);
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.engine_running);
  EXPECT_EQ(shutdowns, 1);
  const double booked = MainWindowTestAccess::lifetime_engine_uptime(w).load();
  EXPECT_GT(booked, 0.6);
  const auto stored = registry::query_value("Software\\Vorlix\\Stats", "LifetimeEngineUptime").value.as_string();
  ASSERT_TRUE(stored);
  EXPECT_DOUBLE_EQ(std::stod(*stored), booked);
  EXPECT_FALSE(fs::exists(guard.lock_file));
}

// The tray host helper, started and stopped as a panel comes and goes.
class TrayHost {
 public:
  ~TrayHost() { stop(); }
  void start() {
    out_.clear();
    p_.setProgram(QStringLiteral(VORLIX_TRAY_HOST));
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start();
    ASSERT_TRUE(wait_for([&] { return read().contains("ready"); }, 3000)) << "the tray host did not start";
  }
  void stop() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.terminate();
    p_.waitForFinished(3000);
  }
  bool docked() { return read().contains("docked"); }
  // The X window of the last icon docked here; 0 before one is.
  unsigned long icon() {
    const QStringList lines = read().split('\n', Qt::SkipEmptyParts);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->startsWith("docked ")) return it->mid(7).toULong();
    return 0;
  }

 private:
  QString read() {
    out_ += QString::fromLocal8Bit(p_.readAllStandardOutput());
    return out_;
  }
  QProcess p_;
  QString out_;
};

// With "Close to system tray" on, a tray host that is stopped and started again (twice) with
// the window closed to it each time: the window comes back when the tray goes, goes to the
// tray that came back with its icon docked there, and the notice of that close is shown on
// the icon of the tray that is there now, the program living on.
TEST(TrayOnTheTestEnvironment, ATrayHostThatGoesAndComesBackLeavesTheWindowClosableToIt) {
  // Qt's own answer, from the display, instead of the tests' stand-in.
  auto& available = MainWindowTestAccess::system_tray_available();
  const auto stand_in = available;
  available = nullptr;
  struct Restore {
    std::function<bool()>& to;
    std::function<bool()> was;
    ~Restore() { to = was; }
  } restore{available, stand_in};
  vorlix::testing::put(CFG_FILE(), R"({"close_to_tray": true})");
  TrayHost host;
  host.start();
  ASSERT_TRUE(wait_for([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 3000));
  MainWindow w;
  ASSERT_NE(w.tray_icon, nullptr);
  const int notice = MainWindowTestAccess::engine_delays(w).tray_notice;
  w.show();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(wait_for([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 3000));
    QTest::qWait(round ? 4000 : 300);  // the tray host settled, as a user would find it
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.tray_icon->isVisible());
    EXPECT_TRUE(wait_for([&] { return host.docked(); }, 3000)) << "the icon is not in the tray";
    QTest::qWait(notice + 500);  // the notice of the close is shown
    if (round == 2) break;
    host.stop();
    EXPECT_TRUE(wait_for([&] { return w.isVisible(); }, 5000)) << "the window did not come back";
    host.start();
  }
  EXPECT_TRUE(w.tray_icon->isVisible());
}

// Whether the X server shows the window `id` (mapped, its parents too), as xwininfo tells it;
// a window that no longer exists is not shown.
bool viewable(unsigned long id) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
  p.waitForFinished(5000);
  return p.exitCode() == 0 && QString::fromLocal8Bit(p.readAllStandardOutput()).contains("Map State: IsViewable");
}

// "Close to system tray" on and a real tray host: the user closes the window while an import
// of a backup whose settings keep no tray runs. The icon that held the window goes with the
// imported settings, and the window is mapped again after "Import Complete" instead of the
// program running with neither (Overwrite and Merge).
TEST(TrayOnTheTestEnvironment, AWindowClosedToTheTrayDuringAnImportOfABackupWithoutATrayIsMappedAfterIt) {
  auto& available = MainWindowTestAccess::system_tray_available();
  const auto stand_in = available;
  available = nullptr;
  struct Restore {
    std::function<bool()>& to;
    std::function<bool()> was;
    ~Restore() {
      to = was;
      vorlix::backup_archive::detail::set_fault_point_for_testing(nullptr);
      vorlix::testing::close_notices();
    }
  } restore{available, stand_in};
  TrayHost host;
  host.start();
  ASSERT_TRUE(wait_for([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 3000));
  QTest::qWait(300);  // the tray host settled
  const fs::path archive = APPDIR() / "no_tray_itest.vorlix";
  for (const char* mode : {"overwrite", "merge"}) {
    SCOPED_TRACE(mode);
    vorlix::testing::put(CFG_FILE(), R"({"close_to_tray": true})");
    vorlix::testing::make_backup(archive, {{"metadata.json", R"({"export_date": "2026-12-16T14:30:05"})"},
                                           {"config.json", R"({"close_to_tray": false, "start_in_tray": false})"}});
    MainWindow w;
    ASSERT_NE(w.tray_icon, nullptr);
    w.show();
    const unsigned long window = w.winId();
    ASSERT_TRUE(wait_for([&] { return viewable(window); }, 3000));
    // The import waits at its swap until the window has gone to the tray.
    std::atomic<bool> release{false};
    vorlix::backup_archive::detail::set_fault_point_for_testing([&](int step) {
      for (int i = 0; step == 0 && i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    vorlix::testing::start_import(w, archive, mode);
    ASSERT_TRUE(file_work_running());
    const unsigned long earlier_icon = host.icon();
    w.close();
    EXPECT_TRUE(wait_for([&] { return !viewable(window); }, 3000)) << "the window did not go to the tray";
    ASSERT_TRUE(wait_for([&] { return host.icon() != earlier_icon; }, 3000)) << "the icon is not in the tray";
    const unsigned long icon = host.icon();
    EXPECT_TRUE(viewable(icon));
    release = true;
    ASSERT_TRUE(vorlix::testing::wait_for_import_end());
    EXPECT_FALSE(vorlix::testing::notice_texts("Import Complete").isEmpty());
    EXPECT_TRUE(wait_for([&] { return viewable(window); }, 3000)) << "no window after the import";
    EXPECT_FALSE(viewable(icon)) << "the icon of a tray the settings no longer keep is still there";
    vorlix::testing::close_notices();
    vorlix::backup_archive::detail::set_fault_point_for_testing(nullptr);
  }
}

}  // namespace
