// The virtual-cable driver reports, the manual rescan and the capture-method switch, with the
// devices from a table, the engine's start and stop behind the window's seam, and stand-ins
// for the picker, the routing instructions and the driver setup.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/support/widget_waits.h"
#include "engine/audio_method.h"
#include "kit/engine_toggle_switch.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "main_window/support/console_lines.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace registry = vorlix::platform::registry;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;
using vorlix::testing::wait_for;

namespace {

// The last two numbers set the direction: 2 and 0 make a capture device, 0 and 2 a playback
// device.
AudioDevice in(const std::string& name) { return AudioDevice{0, name, paALSA, 2, 0}; }
AudioDevice out(const std::string& name) { return AudioDevice{0, name, paALSA, 0, 2}; }
const AudioDevice kMic = in("Microphone (USB)");
const AudioDevice kHead = out("Headphones (USB)");
const AudioDevice kCableIn = out("CABLE Input (VB-Audio Virtual Cable)");
const AudioDevice kCableOut = in("CABLE Output (VB-Audio Virtual Cable)");
const AudioDevice kCableBOut = in("CABLE-B Output (VB-Audio Cable B)");
const AudioDevice kCableBIn = out("CABLE-B Input (VB-Audio Cable B)");

// The order of the list matters, because the restart test expects a capture index. With both flags
// set it runs microphone 0, headphones 1, CABLE Input 2, CABLE Output 3, CABLE-B Output 4, CABLE-B
// Input 5.
std::vector<AudioDevice> cables(bool base, bool ab) {
  std::vector<AudioDevice> v{kMic, kHead};
  if (base) v.insert(v.end(), {kCableIn, kCableOut});
  if (ab) v.insert(v.end(), {kCableBOut, kCableBIn});
  return v;
}

// Reports are recognised by their exact window title and by being visible, so a closed report that
// still exists does not count.
std::vector<QDialog*> driver_dialogs() {
  std::vector<QDialog*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == "Audio Drivers")
      out.push_back(d);
  return out;
}

// Buttons without text are left out. The tests compare the result with exact lists, so the order
// in which findChildren returns the buttons matters.
QStringList button_texts(QWidget* dlg) {
  QStringList out;
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (!b->text().isEmpty()) out << b->text();
  return out;
}

QPushButton* button(QWidget* dlg, const QString& text) {
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The backdrops laid over `w`: visible child widgets (not windows) covering it whole.
int backdrops(QWidget* w) {
  int n = 0;
  // Only direct children count, so a deeper widget that fills the window is no backdrop. A child's
  // geometry is in its parent's coordinates, which makes it comparable with w->rect().
  for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!c->isWindow() && c->isVisible() && c->geometry() == w->rect()) ++n;
  return n;
}

// Each test gets a new window whose seams are lambdas over this fixture: they append to the
// vectors and stamp the clocks, and the test body reads these afterwards. The flags and `pick` are
// read when a lambda runs, so a test may change them at any point before the call.
class DriverDialogs : public ::testing::Test {
 public:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    registry::delete_key("Software\\Vorlix\\Stats");
    ENGINE_AVAILABLE = true;
    AUDIO_IO_AVAILABLE = true;
    // The method is stored outside the window, so a switch made by one test would carry over into
    // the next without this.
    vorlix::audio_method::set_method("wasapi");
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::console(*w)->hide();
    MainWindowTestAccess::status_label(*w) = new QLabel(w.get());
    MainWindowTestAccess::status_label(*w)->hide();
    w->_audio_method_btn = new QPushButton(QStringLiteral("Quick Start"), w.get());
    w->_audio_method_btn->hide();
    // The window and the fixture share one table, so a test can change the devices under a living
    // window with set_devices or set_failure.
    MainWindowTestAccess::audio_devices(*w) = table;
    table->set_devices(cables(true, true));
    MainWindowTestAccess::engine_calls(*w).load_record_length = [] {};
    MainWindowTestAccess::engine_calls(*w).init_engine = [this](std::optional<int>, std::optional<int>,
                                                                std::optional<int>, std::optional<int> capture) {
      calls.push_back("init");
      init_capture = capture;
      engine::StartResult r;
      r.outcome = init_fails ? engine::StartResult::Outcome::Failed : engine::StartResult::Outcome::DualStream;
      r.message = "no capture source";
      // A restart makes started_at valid and sets it to zero, on a failed start too, so later
      // times count from the latest attempt. init_at keeps the same moment on `clock`, for delays
      // that begin before the start.
      started_at.restart();
      init_at = clock.elapsed();
      return r;
    };
    MainWindowTestAccess::engine_calls(*w).shutdown_engine = [this] {
      // Recorded before the throw, so a failing shutdown still shows up in `calls`.
      calls.push_back("shutdown");
      if (shutdown_throws) throw std::runtime_error("stream stuck");
    };
    MainWindowTestAccess::engine_calls(*w).default_playback_name = [this]() -> std::optional<std::string> {
      // The moment the window asks for the default output stands for its output check; the tests
      // look at when this happens and whether it does at all.
      output_checks.push_back(clock.elapsed());
      return std::string("Headphones (USB)");
    };
    MainWindowTestAccess::method_picker_dialog(*w) = [this](QWidget* parent, const std::string& current) {
      picker_calls.push_back(current);
      EXPECT_EQ(parent, w.get());
      // A confirmed pick stores its method before returning, so get_method() already gives the new
      // one when the window goes on. A cancelled pick leaves the stored method alone, whatever
      // name `pick` holds.
      if (pick.first) vorlix::audio_method::set_method(pick.second);
      return pick;
    };
    MainWindowTestAccess::routing_dialog(*w) = [this](QWidget* parent) {
      EXPECT_EQ(parent, w.get());
      routing_at.push_back(clock.elapsed());
      // -1 marks routing instructions shown before any engine start.
      routing_after_start.push_back(started_at.isValid() ? started_at.elapsed() : -1);
    };
    MainWindowTestAccess::driver_setup_dialog(*w) = [this](const fs::path& appdir, QWidget* parent) {
      EXPECT_EQ(appdir, APPDIR());
      EXPECT_EQ(parent, w.get());
      // Counted while the setup is open, so a result of {1} says two things: the setup ran once,
      // and exactly one backdrop lay over the window at that time.
      setup_backdrops.push_back(backdrops(w.get()));
    };
    vorlix::platform::shell::set_opener_for_testing([this](const QString& url) {
      opened << url;
      return true;
    });
    w->resize(1400, 1000);
    // The window has to be visible, since backdrops() counts visible children only and a child of
    // a hidden window is not visible.
    w->show();
    clock.start();
  }
  void TearDown() override {
    for (QDialog* d : driver_dialogs()) d->reject();
    QCoreApplication::processEvents();
    // The opener is set outside the window and its lambda holds `this`, so it must be dropped
    // before the fixture is gone.
    vorlix::platform::shell::set_opener_for_testing(nullptr);
    // Destroyed here and not left to the member destructors: `w` is declared first and would go
    // last, after the vectors and clocks its lambdas write to.
    w.reset();
  }

  QStringList lines() { return vorlix::testing::console_lines(MainWindowTestAccess::console(*w)); }
  // Pretends the engine runs since `since` (wall-clock seconds).
  void fake_running(double since) {
    w->engine_running = true;
    MainWindowTestAccess::engine_start_time(*w) = since;
    // The lifetime total at the start of the session, to which the session's own uptime is added.
    // A test that sets its own total must do so before this call.
    MainWindowTestAccess::session_start_lifetime(*w) = MainWindowTestAccess::lifetime_engine_uptime(*w).load();
  }

  std::unique_ptr<MainWindow> w;
  std::shared_ptr<TableAudioDevices> table = std::make_shared<TableAudioDevices>();
  std::vector<std::string> calls;
  std::optional<int> init_capture;
  bool init_fails = false, shutdown_throws = false;
  // Whether the picker was confirmed, and the method it returns.
  std::pair<bool, std::string> pick{false, "wasapi"};
  std::vector<std::string> picker_calls;
  // Times in milliseconds: routing_at and output_checks are read on `clock`, routing_after_start
  // on `started_at`. Values from the two must not be subtracted from each other.
  std::vector<qint64> routing_at, routing_after_start, output_checks;
  qint64 init_at = -1;  // when the engine was last started, on `clock`
  std::vector<int> setup_backdrops;
  QStringList opened;
  QElapsedTimer clock, started_at;
};

// A delay the window waits out with a timer: never shorter than asked (Qt's coarse timers may
// fire 5 % early), and late by at most what a machine busy with other test programs under the
// sanitizers adds to an event loop.
void expect_delay(qint64 measured, double asked) {
  // For 500 ms asked, 470 to 1200 ms pass: 500 * 0.95 - 5 below and 500 + 700 above.
  EXPECT_GE(static_cast<double>(measured), asked * 0.95 - 5) << "the delay was cut short";
  EXPECT_LE(static_cast<double>(measured), asked + 700) << "the delay was far longer than asked";
}

// --- The driver reports ---

TEST_F(DriverDialogs, AVisibleReportIsRaisedAndKeepsItsContent) {
  MainWindowTestAccess::_show_base_cable_dialog(*w);
  ASSERT_EQ(driver_dialogs().size(), 1u);
  QDialog* first = driver_dialogs()[0];
  // The report does not block, so the calls below can ask for further reports while this one is
  // open.
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(button_texts(first), (QStringList{"Set Up the Cable", "Close"}));
  MainWindowTestAccess::_show_both_missing_dialog(*w);
  MainWindowTestAccess::_show_base_cable_dialog(*w);
  ASSERT_EQ(driver_dialogs().size(), 1u);
  // The same dialog with still two buttons: later requests, even for the other report, neither
  // open a second one nor add their buttons to the first.
  EXPECT_EQ(driver_dialogs()[0], first);
  EXPECT_EQ(button_texts(first).size(), 2);
}

TEST_F(DriverDialogs, CloseLiftsTheBlurAndNothingIsOfferedForDownload) {
  MainWindowTestAccess::_show_both_missing_dialog(*w);
  ASSERT_EQ(driver_dialogs().size(), 1u);
  QDialog* dlg = driver_dialogs()[0];
  EXPECT_EQ(button_texts(dlg), (QStringList{"Set Up the Cables", "Close"}));
  const QStringList labels = vorlix::testing::label_texts(dlg);
  EXPECT_TRUE(labels.contains("VB-Audio Virtual Cable"));
  EXPECT_TRUE(labels.contains("VB-Audio A+B"));
  for (const QString& l : labels) {
    EXPECT_FALSE(l.contains("$") || l.contains("Download") || l.contains("donationware") || l.contains("installed"))
        << l.toStdString();
  }
  EXPECT_EQ(backdrops(w.get()), 1);

  // The lone "Close" stands in the middle of the footer.
  QPushButton* close = button(dlg, "Close");
  // The button's rect is in its own coordinates, so its centre is mapped into the dialog before it
  // is compared with half the dialog's width.
  const int centre = close->mapTo(dlg, close->rect().center()).x();
  EXPECT_NEAR(centre, dlg->width() / 2, 3);
  close->click();
  EXPECT_TRUE(wait_for([&] { return driver_dialogs().empty() && backdrops(w.get()) == 0; }, 2000));
  EXPECT_TRUE(setup_backdrops.empty());
}

// Both reports (the rescan's and the engine start's, in either method) lead into the
// program's own cable setup: the report closes, the setup runs over the blurred window.
TEST_F(DriverDialogs, EachReportOpensTheCableSetup) {
  struct Case {
    const char* name;
    // A member pointer lets one loop run both reports through the same steps.
    void (MainWindow::*show)();
    const char* button;
  } cases[] = {
      {"both missing", MainWindowTestAccess::_show_both_missing_dialog_ptr, "Set Up the Cables"},
      {"base cable missing", MainWindowTestAccess::_show_base_cable_dialog_ptr, "Set Up the Cable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setup_backdrops.clear();
    (w.get()->*c.show)();
    ASSERT_EQ(driver_dialogs().size(), 1u);
    button(driver_dialogs()[0], c.button)->click();
    EXPECT_TRUE(wait_for([&] { return setup_backdrops.size() == 1; }, 2000));
    EXPECT_EQ(setup_backdrops, std::vector<int>{1});
    EXPECT_TRUE(wait_for([&] { return driver_dialogs().empty() && backdrops(w.get()) == 0; }, 2000));
    // The button leads to the setup inside the program; no address goes to the shell opener.
    EXPECT_TRUE(opened.isEmpty());
  }
}

// --- The rescan ---

TEST_F(DriverDialogs, RescanPicksTheReportByMethodAndCables) {
  struct Case {
    const char* method;
    bool base, ab;
    QStringList buttons;  // of the report left open; empty: none
    bool setup;
  };
  const QString cable = "Set Up the Cable";
  // Under "ab" both cables are needed. A missing base cable gives a report, whose wording depends
  // on whether A+B is missing too; if A+B alone is missing, the setup runs at once and no report
  // stays open. Under "wasapi" only the base cable counts, so the A+B flag changes nothing.
  const std::vector<Case> cases = {
      {"ab", true, true, {}, false},
      {"ab", false, false, {"Set Up the Cables", "Close"}, false},
      {"ab", false, true, {cable, "Close"}, false},
      {"ab", true, false, {}, true},
      {"wasapi", false, true, {cable, "Close"}, false},
      {"wasapi", false, false, {cable, "Close"}, false},
      {"wasapi", true, false, {}, false},
      {"wasapi", true, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.base ? " base" : " -") + (c.ab ? " ab" : " -"));
    vorlix::audio_method::set_method(c.method);
    table->set_devices(cables(c.base, c.ab));
    // The check below reads the first console line, so the lines of the previous case have to go.
    MainWindowTestAccess::console(*w)->clear();
    setup_backdrops.clear();
    fake_running(MainWindowTestAccess::_wall_now(*w));
    MainWindowTestAccess::_rescan_devices(*w);
    const auto open = driver_dialogs();
    if (c.buttons.isEmpty()) {
      EXPECT_TRUE(open.empty());
    } else {
      ASSERT_EQ(open.size(), 1u);
      EXPECT_EQ(button_texts(open[0]), c.buttons);
    }
    // The setup runs modally over a blurred window, which is clear again afterwards.
    EXPECT_EQ(setup_backdrops, c.setup ? std::vector<int>{1} : std::vector<int>{});
    const QStringList got = lines();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.front(), "[DEVICE] Manual device rescan...");
    // A running engine keeps running.
    EXPECT_TRUE(w->engine_running);
    EXPECT_TRUE(calls.empty());
    // A report left open would be raised again with its old buttons in the next case, and a
    // backdrop left over would spoil the count taken during the setup.
    for (QDialog* d : open) d->reject();
    EXPECT_TRUE(wait_for([&] { return backdrops(w.get()) == 0; }, 2000));
  }
}

TEST_F(DriverDialogs, AnUnreadableDeviceListReportsBothMissing) {
  vorlix::audio_method::set_method("ab");
  // A list that cannot be read counts as having neither cable, so "ab" gives the same report as a
  // table without both.
  table->set_failure("device list gone");
  MainWindowTestAccess::_rescan_devices(*w);
  ASSERT_EQ(driver_dialogs().size(), 1u);
  EXPECT_EQ(button_texts(driver_dialogs()[0]), (QStringList{"Set Up the Cables", "Close"}));
}

// --- The capture-method switch ---

TEST_F(DriverDialogs, CancelChangesNothing) {
  pick = {false, "ab"};
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  EXPECT_EQ(picker_calls, std::vector<std::string>{"wasapi"});
  EXPECT_EQ(vorlix::audio_method::get_method(), "wasapi");
  EXPECT_EQ(w->_audio_method_btn->text(), "Quick Start");
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(routing_at.empty());
}

TEST_F(DriverDialogs, TheSameMethodRescansAndShowsTheRoutingWithTheEngineKept) {
  fake_running(MainWindowTestAccess::_wall_now(*w));
  // A marker text reveals any rewrite of the label, even one that would set the same method name
  // again.
  w->_audio_method_btn->setText("untouched");
  pick = {true, "wasapi"};
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  EXPECT_EQ(lines().front(), "[DEVICE] Manual device rescan...");
  EXPECT_EQ(routing_at.size(), 1u);
  EXPECT_TRUE(w->engine_running);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(w->_audio_method_btn->text(), "untouched");
  // No default-output check follows.
  QTest::qWait(700);
  // The wait of 700 ms outlasts the 500 ms after which a real switch makes this check.
  EXPECT_TRUE(output_checks.empty());
}

TEST_F(DriverDialogs, AStoredMethodOfAnotherKindCountsAsLoopback) {
  // Written straight to the registry, past set_method. The picker must then be given "wasapi" as
  // the current method.
  registry::set_value("SOFTWARE\\Vorlix", "AudioMethod", registry::Value::sz("mystery"));
  pick = {false, ""};
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  EXPECT_EQ(picker_calls, std::vector<std::string>{"wasapi"});
}

TEST_F(DriverDialogs, SwitchWithTheEngineOffShowsTheRoutingThenTheCheck) {
  pick = {true, "ab"};
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  EXPECT_EQ(w->_audio_method_btn->text(), "Clean Voice");
  // Already recorded when the call returns: with no engine to restart, the routing comes up within
  // the call, and only the output check waits for a timer.
  ASSERT_EQ(routing_at.size(), 1u);
  EXPECT_FALSE(w->engine_running);
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(wait_for([&] { return !output_checks.empty(); }, 2000));
  expect_delay(output_checks[0] - routing_at[0], 500.0);
  EXPECT_FALSE(lines().contains("[DEVICE] Manual device rescan..."));
}

// Follows a restart in three steps: the shutdown within the call, a new start about 400 ms later,
// and the routing about 300 ms after that start. Until the routing is shown it waits in
// _post_engine_start_callback, which is empty again afterwards.
TEST_F(DriverDialogs, SwitchWhileRunningRestartsThenShowsTheRouting) {
  // The window outlives this body (the fixture ends it, and its clock may be read then): the
  // clock it reads is its own copy.
  const double now = 2000.0;
  MainWindowTestAccess::wall_clock(*w) = [now] { return now; };
  // Must precede fake_running, which copies this total as the session's starting point.
  MainWindowTestAccess::lifetime_engine_uptime(*w) = 10.0;
  fake_running(1990.0);
  w->engine_toggle_btn = new EngineToggleSwitch(w.get());
  MainWindowTestAccess::_set_engine_toggle(*w, true, false);
  pick = {true, "ab"};
  const qint64 switched = clock.elapsed();
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  // These checks run before the event loop turns again, so they see the state between the shutdown
  // and the timed start. The toggle stays on although the engine is off, because a restart is
  // pending.
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Restarting...");
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->styleSheet(),
            "color: #FFD700; font-size: 10px; font-weight: 600; background: transparent; border: none;");
  EXPECT_EQ(calls, std::vector<std::string>{"shutdown"});
  EXPECT_FALSE(w->engine_running);
  // The stopped session is added to the total: 10 + (2000 - 1990) = 20 seconds.
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::lifetime_engine_uptime(*w), 20.0);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  EXPECT_TRUE(MainWindowTestAccess::_post_engine_start_callback(*w));

  ASSERT_TRUE(wait_for([&] { return w->engine_running.load(); }, 2000));
  expect_delay(init_at - switched, 400.0);
  EXPECT_EQ(init_capture, std::optional<int>(4));  // CABLE-B's output
  ASSERT_TRUE(wait_for([&] { return !routing_at.empty(); }, 2000));
  // Measured from the engine start, so the 400 ms before it are not included.
  expect_delay(routing_after_start[0], 300.0);
  EXPECT_FALSE(MainWindowTestAccess::_post_engine_start_callback(*w));
}

TEST_F(DriverDialogs, AFailedShutdownIsIgnored) {
  fake_running(MainWindowTestAccess::_wall_now(*w));
  // The exception must not stop the switch: the engine counts as stopped, nothing about it reaches
  // the console, and the timed start still follows.
  shutdown_throws = true;
  pick = {true, "ab"};
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  EXPECT_FALSE(w->engine_running);
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Restarting...");
  EXPECT_TRUE(lines().filter("stream stuck").isEmpty());
  ASSERT_TRUE(wait_for([&] { return w->engine_running.load(); }, 2000));
}

TEST_F(DriverDialogs, AFailedRestartKeepsTheRoutingForTheNextStart) {
  fake_running(MainWindowTestAccess::_wall_now(*w));
  init_fails = true;
  pick = {true, "ab"};
  MainWindowTestAccess::_open_audio_method_dialog(*w);
  ASSERT_TRUE(wait_for([&] { return calls.size() >= 3; }, 2000));  // shutdown, init, shutdown after the failure
  // Rejects every visible dialog whatever its title, since driver_dialogs() finds the driver
  // reports only.
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(t); d && d->isVisible()) d->reject();
  // Longer than the 300 ms between a start and the routing, so instructions wrongly shown after
  // the failed start would have been recorded by now.
  QTest::qWait(400);
  EXPECT_FALSE(w->engine_running);
  EXPECT_TRUE(routing_at.empty());
  EXPECT_TRUE(MainWindowTestAccess::_post_engine_start_callback(*w));

  init_fails = false;
  // The callback kept from the failed switch runs after this start, although no new switch was
  // made. init restarts started_at, so the delay counts from this attempt and not from the failed
  // one.
  MainWindowTestAccess::_start_engine(*w);
  ASSERT_TRUE(w->engine_running);
  ASSERT_TRUE(wait_for([&] { return !routing_at.empty(); }, 2000));
  expect_delay(routing_after_start[0], 300.0);
}

TEST_F(DriverDialogs, MissingDriversStopTheSwitch) {
  struct Case {
    const char* from;
    const char* to;
    bool base, ab;
    bool setup;           // the driver setup ran over a blurred window
    bool base_report;     // the base-cable report is open
  };
  const std::vector<Case> cases = {
      {"wasapi", "ab", true, false, true, false},
      {"wasapi", "ab", false, false, true, false},  // never the both-missing report here
      {"ab", "wasapi", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to) + (c.base ? " base" : " -") + (c.ab ? " ab" : " -"));
    vorlix::audio_method::set_method(c.from);
    table->set_devices(cables(c.base, c.ab));
    setup_backdrops.clear();
    calls.clear();
    w->engine_toggle_btn = new EngineToggleSwitch(w.get());
    MainWindowTestAccess::_set_engine_toggle(*w, true, false);
    fake_running(MainWindowTestAccess::_wall_now(*w));
    pick = {true, c.to};
    MainWindowTestAccess::_open_audio_method_dialog(*w);
    EXPECT_EQ(setup_backdrops, c.setup ? std::vector<int>{1} : std::vector<int>{});
    const auto open = driver_dialogs();
    EXPECT_EQ(open.size(), c.base_report ? 1u : 0u);
    if (c.base_report) {
      EXPECT_EQ(button_texts(open[0]).size(), 2);
    }
    EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Stopped");
    EXPECT_EQ(MainWindowTestAccess::status_label(*w)->styleSheet(),
              "color: #FF4444; font-size: 10px; font-weight: 600; background: transparent; border: none;");
    EXPECT_FALSE(w->engine_toggle_btn->_on);
    // The new method stays stored and shown on the button even though the engine was not started
    // again.
    EXPECT_EQ(vorlix::audio_method::get_method(), c.to);
    EXPECT_EQ(w->_audio_method_btn->text(), std::string(c.to) == "ab" ? "Clean Voice" : "Quick Start");
    // Outlasts the 400 ms restart delay, so a start still pending would turn up as "init" after
    // "shutdown" in `calls`.
    QTest::qWait(500);
    EXPECT_FALSE(w->engine_running);
    EXPECT_EQ(calls, std::vector<std::string>{"shutdown"});
    EXPECT_TRUE(routing_at.empty());
    for (QDialog* d : open) d->reject();
    QCoreApplication::processEvents();
  }
}

}  // namespace
