// The window's ways out and back: a desktop without a tray, the in-game overlay while the
// window is in the tray, the instance guard through the engine's shutdown, and the
// engine-start hint for a window that is not on screen or an engine that came up anyway.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <filesystem>
#include <functional>

#include "app/config.h"
#include "app/main_script.h"
#include "app/single_instance.h"
#include "app/support/files.h"
#include "common/clock.h"
#include "dialogs/support/widget_waits.h"
#include "engine/audio_method.h"
#include "kit/engine_toggle_switch.h"
#include "kit/seen_watch.h"
#include "main_window/main_window.h"
#include "main_window/program_start.h"
#include "overlay/overlay_window.h"
#include "platform/keyboard_hook_sim.h"
#include "platform/single_instance.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace sim = vorlix::platform::keyboard_hook::simulated;
using vorlix::platform::InstanceLock;

namespace {

class WindowLifecycle : public ::testing::Test {
 public:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    ENGINE_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    saved_tray = MainWindowTestAccess::system_tray_available();
  }
  void TearDown() override {
    MainWindowTestAccess::system_tray_available() = saved_tray;
    MainWindow::engine_start_hint_factory = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
  }
  void make(const std::string& config) {
    vorlix::testing::put(CFG_FILE(), config);
    w = std::make_unique<MainWindow>();
    w->engine_toggle_btn = new EngineToggleSwitch(w.get());
    MainWindowTestAccess::vmic_idx(*w) = 2;
    w->head_idx = 1;
    MainWindowTestAccess::mic_idx(*w) = 0;
    MainWindowTestAccess::_devices_scanned_at(*w) = vorlix::common::monotonic();
    MainWindowTestAccess::engine_delays(*w).tray_notice = 20;
    MainWindowTestAccess::engine_calls(*w).load_record_length = [] {};
    MainWindowTestAccess::engine_calls(*w).init_engine = [](auto, auto, auto, auto) {
      vorlix::vorlix_engine_embeddable::StartResult r;
      r.outcome = vorlix::vorlix_engine_embeddable::StartResult::Outcome::DualStream;
      return r;
    };
    MainWindowTestAccess::engine_calls(*w).shutdown_engine = [this] {
      ++shutdowns;
      if (during_shutdown) during_shutdown();
    };
    MainWindowTestAccess::engine_calls(*w).default_playback_name = [] {
      return std::optional<std::string>("Speakers");
    };
    MainWindowTestAccess::tray_message_hook(*w) = [](const QString&, const QString&, const std::optional<QIcon>&, int) {
    };
    MainWindowTestAccess::request_quit(*w) = [] {};
  }
  void pretend_running() {
    w->engine_running = true;
    MainWindowTestAccess::engine_start_time(*w) = MainWindowTestAccess::_wall_now(*w);
  }
  vorlix::overlay_ui::OverlayWindow* overlay() const {
    return qobject_cast<vorlix::overlay_ui::OverlayWindow*>(MainWindowTestAccess::overlay_window(*w).data());
  }
  static void tap_f6() {
    ASSERT_TRUE(sim::tap("f6"));
    sim::wait_idle();
    QTest::qWait(20);
  }

  std::function<bool()> saved_tray;
  std::unique_ptr<MainWindow> w;
  int shutdowns = 0;
  std::function<void()> during_shutdown;
};

TEST_F(WindowLifecycle, WithoutATrayTheRowsSaySoACloseEndsTheProgramAndAStartShowsTheWindow) {
  const QString no_tray_start = "This desktop shows no system tray, so Vorlix opens its window instead";
  const QString no_tray_close = "This desktop shows no system tray, so the X button closes Vorlix";
  make(R"({"close_to_tray": true, "start_in_tray": true})");
  {
    std::unique_ptr<QWidget> tab(MainWindowTestAccess::_create_settings_tab(*w));
    const QStringList texts = vorlix::testing::label_texts(tab.get());
    EXPECT_FALSE(texts.contains(no_tray_start));
    EXPECT_FALSE(texts.contains(no_tray_close));
  }
  MainWindowTestAccess::system_tray_available() = [] { return false; };
  {
    std::unique_ptr<QWidget> tab(MainWindowTestAccess::_create_settings_tab(*w));
    const QStringList texts = vorlix::testing::label_texts(tab.get());
    EXPECT_TRUE(texts.contains(no_tray_start));
    EXPECT_TRUE(texts.contains(no_tray_close));
  }

  w->show();
  pretend_running();
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->engine_running);
  EXPECT_EQ(shutdowns, 1);  // a real close, as without the setting

  // A start with "Start in system tray" shows the window rather than an icon nobody sees.
  StartHooks h;
  MainWindow* started = nullptr;
  h.single_shot = [](int, std::function<void()>) {};
  h.exec = [&started](MainWindow& mw) {
    started = &mw;
    return 0;
  };
  EXPECT_EQ(run_start({QStringLiteral("vorlix")}, {true, runtime_file("vorlix.lock")}, h), 0);
  ASSERT_NE(started, nullptr);
  std::unique_ptr<MainWindow> owned(started);
  EXPECT_TRUE(started->isVisible());
  EXPECT_FALSE(started->isMinimized());
}

// A tray that starts or stops while the program runs: the rows' texts follow it.
TEST_F(WindowLifecycle, TheTrayRowsFollowATrayThatComesAndGoes) {
  const QString no_tray_start = "This desktop shows no system tray, so Vorlix opens its window instead";
  const QString no_tray_close = "This desktop shows no system tray, so the X button closes Vorlix";
  const QString tray_start = "Launch quietly into the system tray instead of the taskbar";
  const QString tray_close = "The X button keeps Vorlix running in the tray";
  make("{}");
  MainWindowTestAccess::tray_watch_ms(*w) = 10;
  bool tray = false;
  MainWindowTestAccess::system_tray_available() = [&tray] { return tray; };
  std::unique_ptr<QWidget> tab(MainWindowTestAccess::_create_settings_tab(*w));
  auto shows = [&](const QString& start, const QString& close) {
    return vorlix::testing::wait_for([&] {
      const QStringList texts = vorlix::testing::label_texts(tab.get());
      return texts.contains(start) && texts.contains(close);
    });
  };
  EXPECT_TRUE(shows(no_tray_start, no_tray_close));
  tray = true;
  EXPECT_TRUE(shows(tray_start, tray_close));
  tray = false;
  EXPECT_TRUE(shows(no_tray_start, no_tray_close));
  tab.reset();
  MainWindowTestAccess::system_tray_available() = saved_tray;
}

// A window hidden to the tray is shown again when the tray goes away (a panel restarted or
// closed): the program never runs on with neither a window nor an icon. A window in sight,
// and a tray that stays, are left alone; the engine runs on throughout.
TEST_F(WindowLifecycle, AWindowHiddenToATrayThatGoesIsShownAgain) {
  make(R"({"close_to_tray": true})");
  bool tray = true;
  MainWindowTestAccess::system_tray_available() = [&tray] { return tray; };
  w->show();
  pretend_running();
  MainWindowTestAccess::_follow_tray(*w);
  w->close();
  ASSERT_FALSE(w->isVisible());
  ASSERT_TRUE(w->tray_icon->isVisible());
  MainWindowTestAccess::_follow_tray(*w);
  EXPECT_FALSE(w->isVisible());  // the tray is still there
  tray = false;
  MainWindowTestAccess::_follow_tray(*w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(shutdowns, 0);
  // Without a tray a close now ends the program, as on any desktop without one.
  tray = true;
  MainWindowTestAccess::_follow_tray(*w);
  tray = false;
  MainWindowTestAccess::_follow_tray(*w);
  EXPECT_TRUE(w->isVisible());
  // The light poll itself follows the tray: hidden again, then the tray goes.
  tray = true;
  MainWindowTestAccess::_follow_tray(*w);
  w->close();
  ASSERT_FALSE(w->isVisible());
  tray = false;
  EXPECT_TRUE(vorlix::testing::wait_for([&] { return w->isVisible(); }, 5000));
  MainWindowTestAccess::system_tray_available() = saved_tray;
}

TEST_F(WindowLifecycle, GoingToTheTrayLeavesTheOverlayAsItWasAndItsKeyWorks) {
  make(R"({"close_to_tray": true, "overlay_enabled": true})");
  w->_create_overlay();
  ASSERT_NE(overlay(), nullptr);
  QPointer<QWidget> kept = overlay();
  EXPECT_TRUE(overlay()->isVisible());
  QPointer<QDialog> other = new QDialog;
  other->show();

  w->show();
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(other.isNull()) << "other windows still close";
  ASSERT_FALSE(kept.isNull()) << "the overlay was deleted";
  EXPECT_TRUE(overlay()->isVisible());
  tap_f6();
  EXPECT_FALSE(overlay()->isVisible());
  tap_f6();
  EXPECT_TRUE(overlay()->isVisible());

  // Hidden when the window goes: still hidden, and the key brings it back.
  tap_f6();
  MainWindowTestAccess::_show_from_tray(*w);
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(kept.isNull());
  EXPECT_FALSE(overlay()->isVisible());
  tap_f6();
  EXPECT_TRUE(overlay()->isVisible());
  // A real close takes the overlay along.
  w->_force_quit = true;
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(kept.isNull());
}

TEST_F(WindowLifecycle, TheInstanceGuardOutlastsTheEngineShutdownOnBothRoads) {
  const std::string guard_name = "VorlixMutex_" + vorlix::platform::login_name();
  for (bool tray_quit : {false, true}) {
    SCOPED_TRACE(tray_quit ? "quit from the tray" : "real close");
    const InstanceCheck guard = check_single_instance();
    ASSERT_TRUE(guard.can_run);
    make("{}");
    std::optional<InstanceLock::Outcome> while_shutting_down;
    bool lock_file_during = true;
    during_shutdown = [&] {
      while_shutting_down = InstanceLock::try_acquire(guard_name).outcome;
      lock_file_during = fs::exists(guard.lock_file);
    };
    pretend_running();
    w->show();
    if (tray_quit)
      MainWindowTestAccess::_quit_from_tray(*w);
    else
      w->close();
    ASSERT_TRUE(while_shutting_down);
    EXPECT_EQ(*while_shutting_down, InstanceLock::Outcome::taken) << "a second start could run beside the shutdown";
    EXPECT_EQ(lock_file_during, !tray_quit);  // the tray road removes the file first
    EXPECT_FALSE(fs::exists(guard.lock_file));
    EXPECT_EQ(InstanceLock::try_acquire(guard_name).outcome, InstanceLock::Outcome::taken);
    // What the exit handler does at the end of the process.
    cleanup();
    EXPECT_EQ(InstanceLock::try_acquire(guard_name).outcome, InstanceLock::Outcome::acquired);
  }
}

TEST_F(WindowLifecycle, TheEngineHintIsForAVisibleWindowAndGoesAtEveryStart) {
  int built = 0;
  MainWindow::engine_start_hint_factory = [&built](MainWindow* owner) {
    ++built;
    return new QWidget(owner, Qt::Tool);
  };
  make("{}");
  w->_show_engine_start_hint();  // in the tray or not shown yet
  w->showMinimized();
  w->_show_engine_start_hint();
  EXPECT_EQ(built, 0);
  EXPECT_FALSE(MainWindowTestAccess::_engine_hint_widget(*w));

  w->showNormal();
  w->_show_engine_start_hint();
  ASSERT_TRUE(MainWindowTestAccess::_engine_hint_widget(*w));
  QPointer<QWidget> hint = MainWindowTestAccess::_engine_hint_widget(*w);
  // Started without the switch (start on launch, the tray): the hint goes all the same.
  MainWindowTestAccess::_start_engine(*w);
  ASSERT_TRUE(w->engine_running);
  EXPECT_FALSE(MainWindowTestAccess::_engine_hint_widget(*w));
  EXPECT_FALSE(hint && hint->isVisible());
  MainWindowTestAccess::engine_calls(*w).shutdown_engine = [] {};
  MainWindowTestAccess::_stop_engine(*w);
}

}  // namespace

// A window that was seen and is then destroyed: the base class hides it on its way out, and
// nothing of the window's own may be called then (the sanitizer run catches such a call).
TEST(WindowEnd, AShownWindowIsDestroyedWithoutCallingIntoItself) {
  auto* w = new MainWindow();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_TRUE(MainWindowTestAccess::_window_seen(*w) && MainWindowTestAccess::_window_seen(*w)->seen());
  delete w;
}
