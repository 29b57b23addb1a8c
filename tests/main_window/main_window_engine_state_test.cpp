// The engine's state on the switch, its label, the window title and the tray tooltip; the
// attention pulse and its 20-second grace after launch; the one-time engine-start hint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "common/clock.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

namespace {

// Drives one window's engine state by hand, without starting an engine. Each test gets a new
// window with the switch, label and tray icon put in directly, then changes engine_running, the
// settings or the clock and reads back what the widgets show. _set_engine_toggle takes the state
// as an argument, while _refresh_engine_button_state and the hint take it from engine_running, so
// tests of those two set that field first. The hint's factory belongs to the class, not the
// window, and has to be put back after each test.
class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    // The settings file goes before the window is built, so the reminder and start-up settings
    // begin at their defaults. The error code keeps a file that isn't there from throwing.
    fs::remove(CFG_FILE(), ec);
    w = std::make_unique<MainWindow>();
    w->engine_toggle_btn = new EngineToggleSwitch(w.get());
    w->_engine_toggle_label = new QLabel(w.get());
    w->tray_icon = new QSystemTrayIcon(w.get());
  }
  // The factories set by the tests capture a local counter by reference. Left in place, one would
  // outlive its test and write to a dead variable.
  void TearDown() override { MainWindow::engine_start_hint_factory = nullptr; }
  std::unique_ptr<MainWindow> w;
};

// The title is the same for On and Off; only the tooltip and the label tell the state.
const QString kTitle = QStringLiteral("Vorlix - v1.2.1");

TEST_F(EngineStateTest, TitlesBeforeTheEngineEverRan) {
  w->setWindowTitle(QStringLiteral("something else"));
  MainWindowTestAccess::_update_state_titles(*w);
  EXPECT_EQ(w->windowTitle(), kTitle);
  EXPECT_EQ(w->tray_icon->toolTip(), QStringLiteral("Vorlix (Off)"));
}

TEST_F(EngineStateTest, OnAndOffStates) {
  // On: no pulse even though the reminder is wanted; the knob slides.
  ASSERT_TRUE(MainWindowTestAccess::_off_reminder_wanted(*w));
  MainWindowTestAccess::_set_engine_toggle(*w, true);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  // Read right after the call, with no event loop run in between, so the slide can't have finished
  // yet.
  EXPECT_TRUE(w->engine_toggle_btn->_anim->isActive());
  EXPECT_FALSE(w->engine_toggle_btn->_attention);
  EXPECT_EQ(w->_engine_toggle_label->text(), QStringLiteral("On"));
  EXPECT_EQ(w->_engine_toggle_label->styleSheet(),
            QStringLiteral("color: #39FF14; font-size: 11px; font-weight: 600; background: transparent;"));
  EXPECT_EQ(w->tray_icon->toolTip(), QStringLiteral("Vorlix (On)"));
  EXPECT_EQ(w->windowTitle(), kTitle);

  // Off with the reminder wanted: pulsing.
  MainWindowTestAccess::_set_engine_toggle(*w, false);
  EXPECT_FALSE(w->engine_toggle_btn->_on);
  EXPECT_TRUE(w->engine_toggle_btn->_attention);
  EXPECT_EQ(w->_engine_toggle_label->text(), QStringLiteral("Off"));
  EXPECT_EQ(w->_engine_toggle_label->styleSheet(),
            QStringLiteral("color: #666; font-size: 11px; font-weight: 600; background: transparent;"));
  EXPECT_EQ(w->tray_icon->toolTip(), QStringLiteral("Vorlix (Off)"));
  EXPECT_EQ(w->windowTitle(), kTitle);

  // Off without the reminder: still.
  w->cfg->set("remind_when_off", false);
  // The switch is already off here. Setting the same state again still reads the setting anew,
  // which is what stops the pulse.
  MainWindowTestAccess::_set_engine_toggle(*w, false);
  EXPECT_FALSE(w->engine_toggle_btn->_attention);
}

TEST_F(EngineStateTest, WithoutLabelOrTrayTheRestIsStillSet) {
  // Deleting a child takes it out of the window's child list, so the window doesn't delete it a
  // second time.
  delete w->_engine_toggle_label;
  w->_engine_toggle_label = nullptr;
  delete w->tray_icon;
  w->tray_icon = nullptr;
  // Emptied first, so that the title found below can only come from the call.
  w->setWindowTitle(QString());
  MainWindowTestAccess::_set_engine_toggle(*w, true);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  EXPECT_EQ(w->windowTitle(), kTitle);
}

TEST_F(EngineStateTest, RefreshJumpsToTheStateAndNeedsTheSwitch) {
  w->engine_running = true;
  MainWindowTestAccess::_refresh_engine_button_state(*w);
  // A refresh puts the knob straight at its end position with no animation, unlike
  // _set_engine_toggle, which slides it.
  EXPECT_EQ(w->engine_toggle_btn->_x, 1.0);
  EXPECT_FALSE(w->engine_toggle_btn->_anim->isActive());
  EXPECT_EQ(w->tray_icon->toolTip(), QStringLiteral("Vorlix (On)"));

  // Before the Home tab has built the switch nothing happens.
  delete w->engine_toggle_btn;
  w->engine_toggle_btn = nullptr;
  w->engine_running = false;
  MainWindowTestAccess::_refresh_engine_button_state(*w);
  // engine_running is false by now, yet the tooltip still says On: without a switch the refresh
  // leaves the tray icon alone too.
  EXPECT_EQ(w->tray_icon->toolTip(), QStringLiteral("Vorlix (On)"));
  // A state change that came before the switch still reaches the label and the tooltip.
  MainWindowTestAccess::_set_engine_toggle(*w, false);
  EXPECT_EQ(w->_engine_toggle_label->text(), QStringLiteral("Off"));
  EXPECT_EQ(w->tray_icon->toolTip(), QStringLiteral("Vorlix (Off)"));
}

TEST_F(EngineStateTest, ReminderGraceWhileTheEngineStartsByItself) {
  vorlix::common::ManualClock clock(detail::LAUNCH_T());
  clock.install();
  w->cfg->set("start_engine_on_startup", true);
  // The grace ends at exactly 20 seconds: at 19.9 the reminder is held back, at 20.0 it is wanted.
  clock.set(detail::LAUNCH_T() + 19.9);
  EXPECT_FALSE(MainWindowTestAccess::_off_reminder_wanted(*w));
  MainWindowTestAccess::_set_engine_toggle(*w, false);
  EXPECT_FALSE(w->engine_toggle_btn->_attention);
  clock.set(detail::LAUNCH_T() + 20.0);
  EXPECT_TRUE(MainWindowTestAccess::_off_reminder_wanted(*w));
  // Without the automatic start there is no grace; without the reminder never a pulse.
  w->cfg->set("start_engine_on_startup", false);
  clock.set(detail::LAUNCH_T() + 1.0);
  EXPECT_TRUE(MainWindowTestAccess::_off_reminder_wanted(*w));
  w->cfg->set("remind_when_off", false);
  // Long past the grace, so only the setting can be what holds the reminder back.
  clock.set(detail::LAUNCH_T() + 100.0);
  EXPECT_FALSE(MainWindowTestAccess::_off_reminder_wanted(*w));
}

TEST_F(EngineStateTest, OneHintAtATimeAndOnlyWhileTheEngineIsOff) {
  int built = 0;
  MainWindow::engine_start_hint_factory = [&built](MainWindow* owner) {
    ++built;
    // Qt::Tool makes the hint a window of its own, while the parent still owns it.
    return new QWidget(owner, Qt::Tool);
  };
  w->show();  // a hint only points at a switch on screen
  w->engine_running = true;
  w->_show_engine_start_hint();
  EXPECT_EQ(built, 0);

  w->engine_running = false;
  w->_show_engine_start_hint();
  w->_show_engine_start_hint();
  // The second call found the first hint still there and didn't ask the factory again.
  EXPECT_EQ(built, 1);
  ASSERT_TRUE(MainWindowTestAccess::_engine_hint_widget(*w));
  EXPECT_TRUE(MainWindowTestAccess::_engine_hint_widget(*w)->isVisible());

  // A separate guarded pointer, because dismissing clears the window's own reference while the
  // widget still exists, hidden.
  QPointer<QWidget> hint = MainWindowTestAccess::_engine_hint_widget(*w);
  MainWindowTestAccess::_dismiss_engine_hint(*w);
  EXPECT_FALSE(MainWindowTestAccess::_engine_hint_widget(*w));
  EXPECT_FALSE(hint->isVisible());
  // The deletion is only posted, and no event loop runs here to carry it out, so the event is
  // delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(hint) << "deleted";
  MainWindowTestAccess::_dismiss_engine_hint(*w);  // no hint: nothing to do

  // A hint that destroyed itself after the user confirmed it leaves no stale reference.
  w->_show_engine_start_hint();
  ASSERT_TRUE(MainWindowTestAccess::_engine_hint_widget(*w));
  delete MainWindowTestAccess::_engine_hint_widget(*w).data();
  MainWindowTestAccess::_dismiss_engine_hint(*w);
  w->_show_engine_start_hint();
  // One hint before the dismissal, one destroyed from outside and one after it: neither ending
  // blocks the next hint.
  EXPECT_EQ(built, 3);
}

TEST_F(EngineStateTest, HintNeedsTheSwitchAndReportsAFailure) {
  int built = 0;
  MainWindow::engine_start_hint_factory = [&built](MainWindow*) -> QWidget* {
    // Counted before the throw, so the failed attempt is included in the total.
    ++built;
    throw std::runtime_error("no spotlight");
  };
  w->show();
  ::testing::internal::CaptureStdout();
  w->_show_engine_start_hint();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[HINT] Could not show engine hint: no spotlight\n");
  EXPECT_FALSE(MainWindowTestAccess::_engine_hint_widget(*w));

  delete w->engine_toggle_btn;
  w->engine_toggle_btn = nullptr;
  w->_show_engine_start_hint();
  // Still the one failed attempt: without a switch the factory isn't called at all.
  EXPECT_EQ(built, 1);

  // Without a guided tour there is no hint to show, quietly.
  MainWindow::engine_start_hint_factory = nullptr;
  // The switch is back, so the missing factory is the only reason left for no hint.
  w->engine_toggle_btn = new EngineToggleSwitch(w.get());
  ::testing::internal::CaptureStdout();
  w->_show_engine_start_hint();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(MainWindowTestAccess::_engine_hint_widget(*w));
}

}  // namespace
