// The tray's parts on the test environment: the engine-off reminder hears the play key with
// 1 sent through the X server (XInput2 backend), and a real close with the real engine
// running books the run, shuts the engine down and removes the lock file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "app/single_instance.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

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

}  // namespace
