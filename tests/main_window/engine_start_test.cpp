// The engine start's checks and steps, the stop, the toggle and the restart, with the engine's
// start and stop behind a seam (everything else real: devices from a table, the registry,
// the notices answered as a user would), and the second cable's "Listen" reminder.
#include <gtest/gtest.h>

#include <atomic>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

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
#include "common/clock.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "engine/audio_method.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "kit/engine_toggle_switch.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
// Qt defines `slots` as a macro; the engine state has a member of that name.
#pragma push_macro("slots")
#undef slots
#include "engine/engine_state.h"
#pragma pop_macro("slots")
#include "platform/shell.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace registry = vorlix::platform::registry;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

AudioDevice in(const std::string& name) { return AudioDevice{0, name, paALSA, 2, 0}; }
AudioDevice out(const std::string& name) { return AudioDevice{0, name, paALSA, 0, 2}; }
const AudioDevice kMic = in("Microphone (USB)");
const AudioDevice kHead = out("Headphones (USB)");
const AudioDevice kCableIn = out("CABLE Input (VB-Audio Virtual Cable)");
const AudioDevice kCableOut = in("CABLE Output (VB-Audio Virtual Cable)");
const AudioDevice kCableBOut = in("CABLE-B Output (VB-Audio Cable B)");
const AudioDevice kCableBIn = out("CABLE-B Input (VB-Audio Cable B)");
const AudioDevice kCableAOut = in("CABLE-A Output (VB-Audio Cable A)");

std::vector<AudioDevice> everything() { return {kMic, kHead, kCableIn, kCableOut, kCableBOut, kCableBIn}; }

// The visible top-level dialog of that title, or null.
QDialog* open_dialog(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title) return d;
  return nullptr;
}

QPushButton* button(QWidget* dlg, const QString& text) {
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text().compare(text, Qt::CaseInsensitive) == 0) return b;
  return nullptr;
}

void close_notices() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  QCoreApplication::processEvents();
}

void wait_ms(int ms) { QTest::qWait(ms); }

// The default output's name as the sound server gives it; an open warning asks for it on a
// worker as well.
class DefaultName {
 public:
  DefaultName& operator=(std::optional<std::string> name) {
    std::lock_guard<std::mutex> lock(mu_);
    name_ = std::move(name);
    return *this;
  }
  DefaultName& operator=(const char* name) { return *this = std::optional<std::string>(name); }
  void reset() { *this = std::optional<std::string>(); }
  std::optional<std::string> get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return name_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::string> name_ = "Headphones (USB)";
};

class EngineStart : public ::testing::Test {
 public:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    registry::delete_key("SOFTWARE\\Vorlix\\SuppressWarnings");
    registry::delete_key("Software\\Vorlix\\Stats");
    ENGINE_AVAILABLE = true;
    AUDIO_IO_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::status_label(*w) = new QLabel(w.get());
    w->engine_toggle_btn = new EngineToggleSwitch(w.get());
    w->_engine_toggle_label = new QLabel(w.get());
    MainWindowTestAccess::audio_devices(*w) = table;
    table->set_devices(everything());
    MainWindowTestAccess::engine_delays(*w) = {30, 80, 10, 10, 10, 10};
    MainWindowTestAccess::engine_delays(*w).output_restart = 30;
    MainWindowTestAccess::engine_calls(*w).load_record_length = [this] { calls.push_back("load"); };
    MainWindowTestAccess::engine_calls(*w).init_engine = [this](std::optional<int> vmic, std::optional<int> head,
                                                                std::optional<int> mic, std::optional<int> capture) {
      calls.push_back("init");
      init_args = {vmic, head, mic, capture};
      if (init_throws) throw std::runtime_error("device busy");
      engine::StartResult r;
      r.outcome = init_fails ? engine::StartResult::Outcome::Failed : engine::StartResult::Outcome::DualStream;
      if (init_fails) r.message = "no capture source";
      return r;
    };
    MainWindowTestAccess::engine_calls(*w).shutdown_engine = [this] {
      calls.push_back("shutdown");
      if (shutdown_throws) throw std::runtime_error("stream stuck");
    };
    MainWindowTestAccess::engine_calls(*w).default_playback_name = [this] { return default_name.get(); };
    MainWindowTestAccess::engine_calls(*w).listen_loopback_present = [this] { return loopback_there.load(); };
    MainWindowTestAccess::driver_setup_dialog(*w) = [](const fs::path&, QWidget*) {};  // the cable setup runs modally
    vorlix::platform::shell::set_opener_for_testing([this](const QString& url) {
      opened << url;
      return true;
    });
  }
  void TearDown() override {
    close_notices();
    vorlix::platform::shell::set_opener_for_testing(nullptr);
    // The engine keeps the callbacks; none may reach this window once it has gone.
    w.reset();
  }

  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  void clear() {
    MainWindowTestAccess::console(*w)->clear();
    calls.clear();
  }

  std::unique_ptr<MainWindow> w;
  std::shared_ptr<TableAudioDevices> table = std::make_shared<TableAudioDevices>();
  std::vector<std::string> calls;
  std::vector<std::optional<int>> init_args;
  bool init_throws = false, init_fails = false, shutdown_throws = false;
  DefaultName default_name;
  std::atomic<bool> loopback_there{false};  // the cable setup's loopback of the second cable
  QStringList opened;
};

TEST_F(EngineStart, ASuccessfulStartThenAStopBooksTheRun) {
  double now = 1000.0;
  MainWindowTestAccess::wall_clock(*w) = [&] { return now; };
  MainWindowTestAccess::lifetime_engine_uptime(*w) = 50.0;
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_EQ(calls, (std::vector<std::string>{"load", "init"}));
  EXPECT_EQ(init_args, (std::vector<std::optional<int>>{2, 1, 0, 4}));
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(MainWindowTestAccess::engine_start_time(*w), 1000.0);
  EXPECT_EQ(MainWindowTestAccess::session_start_lifetime(*w), 50.0);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Running");
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->styleSheet(),
            "color: #39FF14; font-size: 10px; font-weight: 600; background: transparent; border: none;");
  QStringList got = lines();
  EXPECT_TRUE(got.contains("Starting engine...")) << got.join('\n').toStdString();
  EXPECT_EQ(got.back(), "Engine started");

  // The engine now reports to this window.
  engine::state().capture_callback.call_reporting("", 4);
  EXPECT_EQ(MainWindowTestAccess::session_clips_recorded(*w), 1);

  clear();
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_EQ(lines(), QStringList{"[WARNING] Engine already running"});
  EXPECT_TRUE(calls.empty());

  now = 1012.25;
  MainWindowTestAccess::lifetime_engine_uptime(*w) = 999.0;  // whatever it holds meanwhile: the start's total counts
  MainWindowTestAccess::_stop_engine(*w);
  EXPECT_FALSE(w->engine_running);
  EXPECT_FALSE(MainWindowTestAccess::engine_start_time(*w));
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::lifetime_engine_uptime(*w), 62.25);
  EXPECT_EQ(registry::query_value("Software\\Vorlix\\Stats", "LifetimeEngineUptime").value.as_string(), "62.25");
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Stopped");
  EXPECT_EQ(calls, std::vector<std::string>{"shutdown"});
  EXPECT_EQ(lines().back(), "Engine stopped");
  // The hotkeys come back after the stop, and the line says so.
  QTRY_VERIFY_WITH_TIMEOUT(lines().contains("[HOTKEYS] Profile hotkeys re-registered after engine stop"), 3000);

  clear();
  MainWindowTestAccess::_stop_engine(*w);
  EXPECT_EQ(lines(), QStringList{"[WARNING] Engine not running"});
  EXPECT_TRUE(calls.empty());
}

TEST_F(EngineStart, ChecksThatEndTheAttempt) {
  struct Case {
    const char* what;
    std::function<void(EngineStart&)> arrange;
    QStringList want_lines;  // the start's lines, in order
    QString notice;          // a notice left open, by title
  };
  const QString drivers = "[ERROR] A+B drivers missing — engine cannot start";
  const std::vector<Case> cases = {
      {"engine missing", [](EngineStart&) { ENGINE_AVAILABLE = false; }, {"[ERROR] Engine not available"}, "Engine Error"},
      {"ab, no cable at all",
       [](EngineStart& t) {
         vorlix::audio_method::set_method("ab");
         t.table->set_devices({kMic, kHead});
       },
       {drivers},
       ""},
      {"ab, the A+B cables without the virtual cable",
       [](EngineStart& t) {
         vorlix::audio_method::set_method("ab");
         t.table->set_devices({kMic, kHead, kCableBOut, kCableBIn});
       },
       {drivers},
       ""},
      {"ab, the virtual cable without the A+B cables",
       [](EngineStart& t) {
         vorlix::audio_method::set_method("ab");
         t.table->set_devices({kMic, kHead, kCableIn, kCableOut});
       },
       {drivers},
       ""},
      {"headphones missing",
       [](EngineStart& t) { t.table->set_devices({kMic, kCableIn, kCableOut}); },
       {"[ERROR] Missing required devices", "[DEBUG] Current indices: Mic=0, Capture=None, VB-Cable=1, Head=None"},
       "Device Error"},
      {"microphone missing",
       [](EngineStart& t) { t.table->set_devices({kHead, kCableIn, kCableOut}); },
       {"[ERROR] Missing required devices", "[DEBUG] Current indices: Mic=None, Capture=None, VB-Cable=1, Head=0"},
       "Device Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    close_notices();
    ENGINE_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    MainWindowTestAccess::_devices_scanned_at(*w).reset();
    MainWindowTestAccess::_set_engine_toggle(*w, true);
    clear();
    c.arrange(*this);
    MainWindowTestAccess::_start_engine(*w);
    // The start's own lines end the console, after the device scan's.
    const QStringList got = lines();
    EXPECT_EQ(got.mid(got.size() - c.want_lines.size()).join('\n').toStdString(), c.want_lines.join('\n').toStdString())
        << got.join('\n').toStdString();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(w->engine_running);
    if (!c.notice.isEmpty()) {
      EXPECT_TRUE(open_dialog(c.notice));
    }
    // Only the driver cases turn the switch off themselves.
    EXPECT_EQ(w->engine_toggle_btn->_on, c.want_lines.value(0) != drivers);
  }
}

TEST_F(EngineStart, MissingVirtualCableOpensTheCableSetupOrWaitsForCancel) {
  table->set_devices({kMic, kHead});
  int setups = 0;
  MainWindowTestAccess::driver_setup_dialog(*w) = [&](const fs::path&, QWidget* parent) {
    EXPECT_EQ(parent, w.get());
    ++setups;
  };
  for (const QString answer : {"Cancel", "Set Up Cable"}) {
    SCOPED_TRACE(answer.toStdString());
    setups = 0;
    QString text;
    vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
      EXPECT_EQ(dlg->windowTitle(), "Audio Driver Required");
      for (QLabel* l : dlg->findChildren<QLabel*>()) text += l->text();
      button(dlg, answer)->click();
    });
    MainWindowTestAccess::_start_engine(*w);
    EXPECT_TRUE(text.contains("Vorlix creates it on your sound server")) << text.toStdString();
    EXPECT_FALSE(text.contains("Download")) << text.toStdString();
    EXPECT_EQ(setups, answer == "Cancel" ? 0 : 1);
    EXPECT_TRUE(opened.isEmpty());  // no web page
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(lines().contains("[DEBUG] Current indices: Mic=0, Capture=None, VB-Cable=None, Head=1"));
  }
}

TEST_F(EngineStart, SecondCableMissingInTheAbMethodEndsAtItsOwnNotice) {
  vorlix::audio_method::set_method("ab");
  table->set_devices({kMic, kHead, kCableIn, kCableOut, kCableAOut});  // the A+B pack without CABLE-B
  bool asked = false;
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
    asked = dlg->windowTitle() == "Audio Driver Required" && button(dlg, "Set Up Cables");
    button(dlg, "Set Up Cables")->click();
  });
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_TRUE(asked);
  QStringList got = lines();
  EXPECT_EQ(got.back(), "[ERROR] CABLE-B not found - engine cannot start without VB-Audio A+B");
  EXPECT_TRUE(calls.empty());
}

// Answers the next output warning with the button of that text.
void answer_output_warning(const QString& button_text, QString* message = nullptr) {
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([=](vorlix::popup_kit::NoticeDialog* dlg) {
    EXPECT_EQ(dlg->windowTitle(), "Audio Output Warning");
    if (message) {
      for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->text().contains("default audio output")) *message = l->text();
    }
    button(dlg, button_text)->click();
  });
}

TEST_F(EngineStart, TheVirtualCableAsDefaultOutputEndsTheStart) {
  default_name = "cable Input (VB-Audio Virtual Cable)";
  answer_output_warning("Stop Engine");
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_TRUE(calls.empty());
  default_name.reset();  // unreadable: the start goes on
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_EQ(calls, (std::vector<std::string>{"load", "init"}));
}

TEST_F(EngineStart, AFailedStartClosesWhatItOpenedAndShowsTheError) {
  for (bool throws : {true, false}) {
    SCOPED_TRACE(throws ? "init throws" : "init opens nothing");
    close_notices();
    clear();
    init_throws = throws;
    init_fails = !throws;
    MainWindowTestAccess::_start_engine(*w);
    const QString error = throws ? "device busy" : "no capture source";
    EXPECT_EQ(lines().back(), "[ERROR] Engine start failed: " + error);
    EXPECT_EQ(calls, (std::vector<std::string>{"load", "init", "shutdown"}));
    EXPECT_FALSE(w->engine_running);
    EXPECT_FALSE(MainWindowTestAccess::engine_start_time(*w));
    EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Stopped");
    QDialog* notice = open_dialog("Engine Error");
    ASSERT_TRUE(notice);
    bool names_error = false;
    for (QLabel* l : notice->findChildren<QLabel*>())
      names_error |= l->text().contains("Failed to start engine:") || l->text().contains(error);
    EXPECT_TRUE(names_error);
  }
}

TEST_F(EngineStart, AFailedStopKeepsTheSwitchOnAndTheClockRunning) {
  double now = 100.0;
  MainWindowTestAccess::wall_clock(*w) = [&] { return now; };
  MainWindowTestAccess::_start_engine(*w);
  shutdown_throws = true;
  now = 130.0;
  MainWindowTestAccess::_stop_engine(*w);
  EXPECT_EQ(lines().back(), "[ERROR] Engine stop failed: stream stuck");
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Running");
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::lifetime_engine_uptime(*w), 30.0);
  // The rest of the run is booked by the next stop.
  shutdown_throws = false;
  now = 140.0;
  MainWindowTestAccess::_stop_engine(*w);
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::lifetime_engine_uptime(*w), 40.0);
  EXPECT_FALSE(w->engine_running);
}

TEST_F(EngineStart, ToggleRestartAndStartOnLaunch) {
  // Two clicks within the toggle's delay: two starts, the second finds the engine running.
  MainWindowTestAccess::_toggle_engine(*w);
  MainWindowTestAccess::_toggle_engine(*w);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  EXPECT_TRUE(calls.empty());
  wait_ms(120);
  EXPECT_EQ(calls, (std::vector<std::string>{"load", "init"}));
  EXPECT_TRUE(lines().contains("[WARNING] Engine already running"));
  EXPECT_TRUE(w->engine_running);

  // A click while running: off at once, stopped after the delay.
  MainWindowTestAccess::_toggle_engine(*w);
  EXPECT_FALSE(w->engine_toggle_btn->_on);
  EXPECT_TRUE(w->engine_running);
  wait_ms(120);
  EXPECT_FALSE(w->engine_running);

  // A failing start through the switch turns it off again.
  clear();
  init_throws = true;
  MainWindowTestAccess::_toggle_engine(*w);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  wait_ms(120);
  EXPECT_FALSE(w->engine_toggle_btn->_on);
  close_notices();
  init_throws = false;

  // A restart of a running engine: stopped, then running again.
  MainWindowTestAccess::_auto_start_engine(*w);
  EXPECT_TRUE(w->engine_running);
  EXPECT_TRUE(w->engine_toggle_btn->_on);
  clear();
  MainWindowTestAccess::_restart_engine(*w);
  EXPECT_EQ(lines().value(0), "Restarting engine...");
  wait_ms(60);
  EXPECT_FALSE(w->engine_running);
  wait_ms(150);
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(calls, (std::vector<std::string>{"shutdown", "load", "init"}));

  // Start on launch that ends at a check leaves the switch off.
  MainWindowTestAccess::_stop_engine(*w);
  MainWindowTestAccess::_set_engine_toggle(*w, false);
  default_name = "CABLE Input";
  answer_output_warning("Stop Engine");
  MainWindowTestAccess::_auto_start_engine(*w);
  EXPECT_FALSE(w->engine_toggle_btn->_on);
}

TEST_F(EngineStart, APostStartActionRunsOnceAfterTheNextSuccessfulStart) {
  int runs = 0;
  MainWindowTestAccess::_post_engine_start_callback(*w) = [&] { ++runs; };
  init_throws = true;
  MainWindowTestAccess::_start_engine(*w);
  close_notices();
  wait_ms(40);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(MainWindowTestAccess::_post_engine_start_callback(*w));
  init_throws = false;
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_FALSE(MainWindowTestAccess::_post_engine_start_callback(*w));
  EXPECT_EQ(runs, 0);
  wait_ms(40);
  EXPECT_EQ(runs, 1);
  MainWindowTestAccess::_stop_engine(*w);
  MainWindowTestAccess::_start_engine(*w);
  wait_ms(40);
  EXPECT_EQ(runs, 1);
}

TEST_F(EngineStart, TheFirstStartAsksForTheCaptureMethod) {
  for (const char* name : {"AudioMethod", "AudioMethodChosen"})
    registry::open_key("SOFTWARE\\Vorlix")->delete_value(name);
  ASSERT_FALSE(vorlix::audio_method::has_chosen());
  int asked = 0;
  MainWindowTestAccess::audio_method_picker(*w) = [&](QWidget* parent) {
    ++asked;
    EXPECT_EQ(parent, w.get());
    return false;
  };
  MainWindowTestAccess::_set_engine_toggle(*w, true);
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(w->engine_toggle_btn->_on);
  EXPECT_TRUE(calls.empty());
  MainWindowTestAccess::audio_method_picker(*w) = [&](QWidget*) {
    ++asked;
    return vorlix::audio_method::set_method("wasapi");
  };
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(w->engine_running);
}

// --- The second cable's "Listen" reminder ---

QPushButton* got_it(QWidget* dlg) { return dlg->findChild<QPushButton*>(QStringLiteral("got_it")); }

TEST_F(EngineStart, ListenReminderComesBackUntilGotIt) {
  vorlix::audio_method::set_method("ab");
  w->show();
  int shown = 0;
  // A reminder that is due is waited for (a loaded machine runs the start's timers late);
  // one that is not gets 150 ms to appear.
  auto start_and_answer = [&](std::function<void(vorlix::cable_b_listen_dialog::CableBListenDialog*)> answer,
                              bool due = true) {
    const int before = shown;
    vorlix::testing::answer_next_modal<vorlix::cable_b_listen_dialog::CableBListenDialog>(
        [&shown, answer](vorlix::cable_b_listen_dialog::CableBListenDialog* dlg) {
          ++shown;
          answer(dlg);
        });
    MainWindowTestAccess::_start_engine(*w);
    ASSERT_TRUE(w->engine_running);
    wait_ms(150);
    for (int i = 0; due && shown == before && i < 100; ++i) wait_ms(50);
    MainWindowTestAccess::_stop_engine(*w);
  };
  start_and_answer([](auto* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(MainWindowTestAccess::_check_cable_b_listen());
  start_and_answer([](auto* dlg) { got_it(dlg)->click(); });
  EXPECT_EQ(shown, 2);
  const registry::QueryResult q = registry::query_value("SOFTWARE\\Vorlix\\SuppressWarnings", "CableB_Listen");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.value.type(), registry::ValueType::REG_DWORD);
  EXPECT_EQ(q.value.as_number(), 1u);
  start_and_answer([](auto* dlg) { dlg->reject(); }, false);
  EXPECT_EQ(shown, 2);  // confirmed once: never again

  // Only the number 1 as a DWORD counts.
  registry::set_value("SOFTWARE\\Vorlix\\SuppressWarnings", "CableB_Listen", registry::Value::sz("1"));
  EXPECT_FALSE(MainWindowTestAccess::_check_cable_b_listen());
  registry::set_value("SOFTWARE\\Vorlix\\SuppressWarnings", "CableB_Listen", registry::Value::dword(2));
  EXPECT_FALSE(MainWindowTestAccess::_check_cable_b_listen());
}

// Without the setup's loopback, the start's how-to offers the program's cable setup: its
// button runs the setup the window runs for a missing cable; the reminder stays unconfirmed.
TEST_F(EngineStart, TheListenReminderOffersTheCableSetupAndItsButtonRunsIt) {
  vorlix::audio_method::set_method("ab");
  w->show();
  int setups = 0;
  MainWindowTestAccess::driver_setup_dialog(*w) = [&](const std::filesystem::path&, QWidget*) { ++setups; };
  bool answered = false;
  vorlix::testing::answer_next_modal<vorlix::cable_b_listen_dialog::CableBListenDialog>(
      [&](vorlix::cable_b_listen_dialog::CableBListenDialog* dlg) {
        answered = true;
        dlg->findChild<QPushButton*>(QStringLiteral("set_up_cables"))->click();
      });
  MainWindowTestAccess::_start_engine(*w);
  ASSERT_TRUE(w->engine_running);
  for (int i = 0; !answered && i < 100; ++i) wait_ms(50);
  for (int i = 0; setups == 0 && i < 40; ++i) wait_ms(50);
  EXPECT_TRUE(answered);
  EXPECT_EQ(setups, 1);
  EXPECT_FALSE(MainWindowTestAccess::_check_cable_b_listen());
  if (w->engine_running) MainWindowTestAccess::_stop_engine(*w);
}

// The cable setup's loopback already plays the second cable: the how-to does not come up at
// every start, though it was never confirmed.
TEST_F(EngineStart, NoListenReminderWhileTheSetupsLoopbackPlays) {
  vorlix::audio_method::set_method("ab");
  loopback_there = true;
  w->show();
  QTimer watch;  // the test's own, gone with it
  watch.setInterval(5);
  int shown = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<vorlix::cable_b_listen_dialog::CableBListenDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    ++shown;
    dlg->reject();
  });
  watch.start();
  for (int run = 0; run < 2; ++run) {
    MainWindowTestAccess::_start_engine(*w);
    ASSERT_TRUE(w->engine_running);
    wait_ms(300);
    MainWindowTestAccess::_stop_engine(*w);
  }
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(MainWindowTestAccess::_check_cable_b_listen());
}

TEST_F(EngineStart, NoListenReminderInTheWasapiMethod) {
  bool shown = false;
  QTimer watch;  // the test's own: no answer is left waiting for the next test's how-to
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<vorlix::cable_b_listen_dialog::CableBListenDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    shown = true;
    dlg->reject();
  });
  watch.start();
  MainWindowTestAccess::_start_engine(*w);
  wait_ms(100);
  EXPECT_FALSE(shown);
}

}  // namespace

// --- The default playback device check ---

namespace {

TEST_F(EngineStart, OutputWarningStopEngineAndEscapeStopTheEngine) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "Stop Engine");
    default_name = "Speakers";
    MainWindowTestAccess::_start_engine(*w);
    ASSERT_TRUE(w->engine_running);
    default_name = "CABLE Input (VB-Audio Virtual Cable)";
    QString message;
    vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
      for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->text().contains("default audio output")) message = l->text();
      if (escape)
        QTest::keyClick(dlg, Qt::Key_Escape);
      else
        button(dlg, "Stop Engine")->click();
    });
    MainWindowTestAccess::_check_default_output_warning(*w);
    EXPECT_TRUE(message.contains("<b>CABLE Input (VB-Audio Virtual Cable)</b>")) << message.toStdString();
    EXPECT_FALSE(w->engine_running);
    EXPECT_FALSE(w->engine_toggle_btn->_on);
    EXPECT_FALSE(MainWindowTestAccess::_cable_output_warning_active(*w));
  }
}

// The recorder still records the cable when the user has chosen another default: "Check
// Again" restarts the engine, so that it starts on the real default.
TEST_F(EngineStart, OutputWarningCheckAgainReopensUntilTheDeviceChanges) {
  MainWindowTestAccess::engine_calls(*w).default_output_is_cable = [] { return true; };
  double now = 100.0;
  MainWindowTestAccess::wall_clock(*w) = [&] { return now; };
  MainWindowTestAccess::lifetime_engine_uptime(*w) = 5.0;
  MainWindowTestAccess::_start_engine(*w);
  default_name = "my cable <i>thing</i>";  // lower case counts; the name is shown as text
  now = 110.0;
  int shown = 0;
  QString first, second;
  int nested_dialogs = 0;
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
    ++shown;
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->text().contains("default audio output")) first = l->text();
    // A check arriving meanwhile (the 300 ms one after a start, say) returns at once.
    MainWindowTestAccess::_check_default_output_warning(*w);
    for (QWidget* top : QApplication::topLevelWidgets())
      nested_dialogs += top->isVisible() && top->windowTitle() == "Audio Output Warning";
    vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* again) {
      ++shown;
      for (QLabel* l : again->findChildren<QLabel*>())
        if (l->text().contains("default audio output")) second = l->text();
      default_name = "Headphones (USB)";  // the user chose the headphones
      button(again, "Check Again")->click();
    });
    button(dlg, "Check Again")->click();
  });
  calls.clear();
  MainWindowTestAccess::_check_default_output_warning(*w);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(nested_dialogs, 1);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first.contains("<b>my cable &lt;i&gt;thing&lt;/i&gt;</b>")) << first.toStdString();
  EXPECT_EQ(lines().back(), "[ENGINE] Restarting for correct output device...");
  EXPECT_EQ(calls, std::vector<std::string>{"shutdown"});
  EXPECT_FALSE(w->engine_running);
  // The run that ended is booked.
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::lifetime_engine_uptime(*w), 15.0);
  wait_ms(60);
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(calls, (std::vector<std::string>{"shutdown", "load", "init"}));
  EXPECT_EQ(MainWindowTestAccess::session_start_lifetime(*w), 15.0);
}

// The engine runs and the default output turns a cable (the server chose it, or the user by
// mistake): the stream watch shows the same warning as a start; "Check Again" with a real
// default again, which the recorder already follows, restarts nothing.
TEST_F(EngineStart, ARunningEngineThatFindsTheDefaultTurnedACableShowsTheOutputWarning) {
  std::atomic<bool> on_cable{false};
  MainWindowTestAccess::engine_calls(*w).default_output_is_cable = [&] { return on_cable.load(); };
  MainWindowTestAccess::_start_engine(*w);
  ASSERT_TRUE(w->engine_running);
  int shown = 0;
  QTimer watch;  // no warning while the default is a real device
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (qobject_cast<vorlix::popup_kit::NoticeDialog*>(QApplication::activeModalWidget())) ++shown;
  });
  watch.start();
  MainWindowTestAccess::_check_stream_health(*w);
  wait_ms(30);
  EXPECT_EQ(shown, 0);
  watch.stop();

  on_cable = true;
  default_name = "CABLE Input (VB-Audio Virtual Cable)";
  QString message;
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
    ++shown;
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->text().contains("default audio output")) message = l->text();
    default_name = "Headphones (USB)";
    on_cable = false;
    button(dlg, "Check Again")->click();
  });
  calls.clear();
  MainWindowTestAccess::_check_stream_health(*w);
  wait_ms(30);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(message.contains("<b>CABLE Input (VB-Audio Virtual Cable)</b>")) << message.toStdString();
  EXPECT_TRUE(lines().contains("[ENGINE] Default output is now Headphones (USB): no restart needed"));
  EXPECT_FALSE(lines().contains("[ENGINE] Restarting for correct output device..."));
  wait_ms(60);
  EXPECT_TRUE(w->engine_running);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(MainWindowTestAccess::_cable_output_warning_active(*w));
}

// The warning follows the default output while it is open: a headset made the default
// closes it by itself, as "Check Again" would. A running engine whose recorder follows goes
// on untouched; a start that the warning ended goes ahead.
TEST_F(EngineStart, TheOutputWarningGoesByItselfOnceTheDefaultIsNoLongerACable) {
  std::atomic<bool> on_cable{false};
  MainWindowTestAccess::engine_calls(*w).default_output_is_cable = [&] { return on_cable.load(); };
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "running engine" : "start ended by the warning");
    if (running) MainWindowTestAccess::_start_engine(*w);
    ASSERT_EQ(w->engine_running, running);
    on_cable = running;
    default_name = "CABLE Input (VB-Audio Virtual Cable)";
    bool shown = false;
    vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog*) {
      shown = true;
      default_name = "Test Headset";  // chosen in the desktop's sound settings; no click
      on_cable = false;
    });
    calls.clear();
    QElapsedTimer took;
    took.start();
    if (running)
      MainWindowTestAccess::_check_stream_health(*w);
    else
      MainWindowTestAccess::_start_engine(*w);  // ends at the warning
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_LT(took.elapsed(), 4000);
    EXPECT_FALSE(MainWindowTestAccess::_cable_output_warning_active(*w));
    wait_ms(60);
    EXPECT_TRUE(w->engine_running);
    if (running) {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(lines().contains("[ENGINE] Default output is now Test Headset: no restart needed"));
    } else {
      EXPECT_EQ(calls, (std::vector<std::string>{"shutdown", "load", "init"}));
    }
    MainWindowTestAccess::_stop_engine(*w);
    close_notices();
  }
}

TEST_F(EngineStart, NoOutputWarningWithoutAReadableCableName) {
  int shown = 0;
  // The test's own watcher, gone with it: no answer is left waiting for the next test's notice.
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<vorlix::popup_kit::NoticeDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    ++shown;
    dlg->reject();
  });
  watch.start();
  for (std::optional<std::string> name : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>("Speakers")}) {
    default_name = name;
    table->set_defaults(std::nullopt, std::nullopt);
    MainWindowTestAccess::_check_default_output_warning(*w);
  }
  // The sound server names nothing: PortAudio's default output is asked next.
  default_name.reset();
  table->set_defaults(std::nullopt, 2);  // the cable input
  EXPECT_EQ(MainWindowTestAccess::_get_current_output(*w), "CABLE Input (VB-Audio Virtual Cable)");
  EXPECT_EQ(shown, 0);
}

}  // namespace
