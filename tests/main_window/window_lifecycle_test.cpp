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
    saved_tray = MainWindow::system_tray_available;
  }
  void TearDown() override {
    MainWindow::system_tray_available = saved_tray;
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
    w->vmic_idx = 2;
    w->head_idx = 1;
    w->mic_idx = 0;
    w->_devices_scanned_at = vorlix::common::monotonic();
    w->engine_delays.tray_notice = 20;
    w->engine_calls.load_record_length = [] {};
    w->engine_calls.init_engine = [](auto, auto, auto, auto) {
      vorlix::vorlix_engine_embeddable::StartResult r;
      r.outcome = vorlix::vorlix_engine_embeddable::StartResult::Outcome::DualStream;
      return r;
    };
    w->engine_calls.shutdown_engine = [this] {
      ++shutdowns;
      if (during_shutdown) during_shutdown();
    };
    w->engine_calls.default_playback_name = [] { return std::optional<std::string>("Speakers"); };
    w->tray_message_hook = [](const QString&, const QString&, const std::optional<QIcon>&, int) {};
    w->request_quit = [] {};
  }
  void pretend_running() {
    w->engine_running = true;
    w->engine_start_time = w->_wall_now();
  }
  vorlix::overlay_ui::OverlayWindow* overlay() const {
    return qobject_cast<vorlix::overlay_ui::OverlayWindow*>(w->overlay_window.data());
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
    std::unique_ptr<QWidget> tab(w->_create_settings_tab());
    const QStringList texts = vorlix::testing::label_texts(tab.get());
    EXPECT_FALSE(texts.contains(no_tray_start));
    EXPECT_FALSE(texts.contains(no_tray_close));
  }
  MainWindow::system_tray_available = [] { return false; };
  {
    std::unique_ptr<QWidget> tab(w->_create_settings_tab());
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
  w->_show_from_tray();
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
      w->_quit_from_tray();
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
  EXPECT_FALSE(w->_engine_hint_widget);

  w->showNormal();
  w->_show_engine_start_hint();
  ASSERT_TRUE(w->_engine_hint_widget);
  QPointer<QWidget> hint = w->_engine_hint_widget;
  // Started without the switch (start on launch, the tray): the hint goes all the same.
  w->_start_engine();
  ASSERT_TRUE(w->engine_running);
  EXPECT_FALSE(w->_engine_hint_widget);
  EXPECT_FALSE(hint && hint->isVisible());
  w->engine_calls.shutdown_engine = [] {};
  w->_stop_engine();
}

}  // namespace

// A window that was seen and is then destroyed: the base class hides it on its way out, and
// nothing of the window's own may be called then (the sanitizer run catches such a call).
TEST(WindowEnd, AShownWindowIsDestroyedWithoutCallingIntoItself) {
  auto* w = new MainWindow();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_TRUE(w->_window_seen && w->_window_seen->seen());
  delete w;
}
