// The tray icon and its menu, the engine-off reminder on the simulated keyboard, closing to
// the tray and quitting from it. Neither the offscreen platform nor the virtual display has
// a tray host: the icon keeps its visibility state all the same, and balloons are recorded.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fstream>
#include <thread>

#include <unistd.h>

#include "app/config.h"
#include "app/main_script.h"
#include "app/resources.h"
#include "app/single_instance.h"
#include "app/support/files.h"
#include "common/clock.h"
#include "engine/audio_method.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/controls/punch_logo.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/main_window.h"
#include "platform/keyboard_hook_sim.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace registry = vorlix::platform::registry;
namespace sim = vorlix::platform::keyboard_hook::simulated;
namespace fs = std::filesystem;

namespace {

struct Balloon {
  QString title, text;
  bool information = false;  // the information icon rather than a picture
  int ms = 0;
  Qt::HANDLE thread = nullptr;
};

class Tray : public ::testing::Test {
 public:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    fs::remove(vorlix::hotkey_config::HOTKEY_CFG_PATH(), ec);
    registry::delete_key("Software\\Vorlix\\Stats");
    ENGINE_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
  }
  void make(const std::string& config = "{}") {
    vorlix::testing::put(CFG_FILE(), config);
    w = std::make_unique<MainWindow>();
    w->engine_toggle_btn = new EngineToggleSwitch(w.get());
    // Devices as a scan just found them.
    MainWindowTestAccess::vmic_idx(*w) = 2;
    w->head_idx = 1;
    MainWindowTestAccess::mic_idx(*w) = 0;
    MainWindowTestAccess::_devices_scanned_at(*w) = vorlix::common::monotonic();
    MainWindowTestAccess::engine_delays(*w).tray_refresh = 5;
    MainWindowTestAccess::engine_delays(*w).tray_restart = 30;
    MainWindowTestAccess::engine_delays(*w).tray_notice = 20;
    MainWindowTestAccess::off_icon_hide_delay(*w) = 40;
    MainWindowTestAccess::engine_calls(*w).load_record_length = [] {};
    MainWindowTestAccess::engine_calls(*w).init_engine = [this](auto, auto, auto, auto) {
      ++inits;
      vorlix::vorlix_engine_embeddable::StartResult r;
      r.outcome = vorlix::vorlix_engine_embeddable::StartResult::Outcome::DualStream;
      return r;
    };
    MainWindowTestAccess::engine_calls(*w).shutdown_engine = [this] { ++shutdowns; };
    MainWindowTestAccess::engine_calls(*w).default_playback_name = [] {
      return std::optional<std::string>("Speakers");
    };
    MainWindowTestAccess::tray_message_hook(*w) = [this](const QString& t, const QString& m,
                                                         const std::optional<QIcon>& icon, int ms) {
      balloons.push_back({t, m, !icon, ms, QThread::currentThreadId()});
    };
    MainWindowTestAccess::request_quit(*w) = [this] { ++quits; };
  }
  // A running engine as far as the window knows, without a start.
  void pretend_running() {
    w->engine_running = true;
    MainWindowTestAccess::engine_start_time(*w) = MainWindowTestAccess::_wall_now(*w);
  }
  QStringList menu_entries() const {
    QStringList out;
    for (QAction* a : MainWindowTestAccess::tray_menu(*w)->actions()) {
      if (a->isSeparator())
        out << "-";
      else if (a->isVisible())
        out << a->text();
    }
    return out;
  }

  std::unique_ptr<MainWindow> w;
  std::vector<Balloon> balloons;
  int inits = 0, shutdowns = 0, quits = 0;
};

QRgb centre(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8); }

TEST_F(Tray, IconFilesFallBackInOrder) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("images");
  const QString png = dir.filePath("images/icon.png"), ico = dir.filePath("images/vorlix.ico");
  QImage red(64, 64, QImage::Format_ARGB32), blue(32, 32, QImage::Format_ARGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(ico, "ICO"));
  set_resources_folder_for_tests(dir.path());
  const QRgb standard = centre(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
  struct Case {
    const char* what;
    const char* png_bytes;  // null: no file; "": a picture; else these bytes
    bool with_ico;
    QRgb want;
  };
  const Case cases[] = {
      {"picture", "", true, QColor(Qt::red).rgb()},
      {"unreadable picture", "not a picture", true, QColor(Qt::blue).rgb()},
      {"no picture", nullptr, true, QColor(Qt::blue).rgb()},
      {"unreadable picture, no icon file", "not a picture", false, standard},
      {"neither", nullptr, false, standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(png);
    if (c.png_bytes && !*c.png_bytes) {
      ASSERT_TRUE(red.save(png, "PNG"));
    }
    if (c.png_bytes && *c.png_bytes) vorlix::testing::put(png.toStdString(), c.png_bytes);
    if (!c.with_ico) QFile::rename(ico, ico + ".off");
    make();
    ASSERT_TRUE(w->tray_icon);
    EXPECT_EQ(centre(w->tray_icon->icon()), c.want);
    if (c.png_bytes && !*c.png_bytes) {
      EXPECT_EQ(w->tray_icon->icon().availableSizes().size(), 3);
    }
    if (!c.with_ico) QFile::rename(ico + ".off", ico);
  }
  set_resources_folder_for_tests(QString());
}

TEST_F(Tray, MenuFollowsTheEngineStateOnceRebuilt) {
  make();
  EXPECT_FALSE(w->tray_icon->isVisible());
  const QStringList all{"Show Window", "-", "Start Engine", "Restart Engine", "Stop Engine", "-", "Quit"};
  EXPECT_EQ(menu_entries(), all);
  EXPECT_EQ(w->tray_icon->contextMenu(), MainWindowTestAccess::tray_menu(*w).get());
  MainWindowTestAccess::_update_tray_menu(*w);  // hidden icon: no rebuild
  EXPECT_EQ(menu_entries(), all);

  w->tray_icon->show();
  MainWindowTestAccess::_start_engine(*w);
  EXPECT_EQ(menu_entries(), (QStringList{"Show Window", "-", "Restart Engine", "Stop Engine", "-", "Quit"}));
  EXPECT_EQ(w->tray_icon->contextMenu(), MainWindowTestAccess::tray_menu(*w).get());
  MainWindowTestAccess::_stop_engine(*w);
  EXPECT_EQ(menu_entries(), (QStringList{"Show Window", "-", "Start Engine", "-", "Quit"}));
  // The menu's entries run their actions.
  for (QAction* a : MainWindowTestAccess::tray_menu(*w)->actions()) {
    if (a->text() == "Start Engine") a->trigger();
  }
  EXPECT_TRUE(w->engine_running);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the replaced menus go
}

TEST_F(Tray, EngineActionsCheckTheStateThemselves) {
  make();
  MainWindowTestAccess::_stop_engine_from_tray(*w);
  EXPECT_EQ(shutdowns, 0);
  MainWindowTestAccess::_start_engine_from_tray(*w);
  EXPECT_EQ(inits, 1);
  EXPECT_TRUE(MainWindowTestAccess::logo_widget(*w) == nullptr ||
              MainWindowTestAccess::logo_widget(*w)->_clock >= 0.0);  // the logo spins
  MainWindowTestAccess::_start_engine_from_tray(*w);
  EXPECT_EQ(inits, 1);
  w->engine_toggle_btn->set_state(false, false);
  QTest::qWait(20);
  EXPECT_TRUE(w->engine_toggle_btn->_on);  // brought in line with the engine

  // A restart: stopped at once, started again after the pause, no logo spin.
  if (MainWindowTestAccess::logo_widget(*w)) MainWindowTestAccess::logo_widget(*w)->_clock = -1.0;
  MainWindowTestAccess::_restart_engine_from_tray(*w);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_FALSE(w->engine_running);
  QTest::qWait(60);
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(inits, 2);
  if (MainWindowTestAccess::logo_widget(*w)) {
    EXPECT_LT(MainWindowTestAccess::logo_widget(*w)->_clock, 0.0);
  }
  MainWindowTestAccess::_stop_engine_from_tray(*w);
  EXPECT_FALSE(w->engine_running);
  MainWindowTestAccess::_restart_engine_from_tray(*w);  // while off: a plain start
  EXPECT_TRUE(w->engine_running);
}

TEST_F(Tray, IconVisibility) {
  make(R"({"start_in_tray": true})");
  EXPECT_TRUE(w->tray_icon->isVisible());
  MainWindowTestAccess::_show_from_tray(*w);  // start_in_tray keeps it
  EXPECT_TRUE(w->tray_icon->isVisible());

  make(R"({"close_to_tray": true})");
  EXPECT_FALSE(w->tray_icon->isVisible());
  w->show();
  w->close();  // to the tray
  EXPECT_TRUE(w->tray_icon->isVisible());
  EXPECT_FALSE(w->isVisible());
  w->setWindowState(Qt::WindowMinimized);
  MainWindowTestAccess::_tray_activated(*w, QSystemTrayIcon::DoubleClick);
  MainWindowTestAccess::_tray_activated(*w, QSystemTrayIcon::MiddleClick);
  EXPECT_FALSE(w->isVisible());
  MainWindowTestAccess::_tray_activated(*w, QSystemTrayIcon::Trigger);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowState(), Qt::WindowNoState);
  EXPECT_FALSE(w->tray_icon->isVisible());  // close_to_tray without start_in_tray

  // The off reminder's balloon shows a hidden icon and hides it again while the engine is off.
  MainWindowTestAccess::_show_off_toast(*w);
  EXPECT_TRUE(w->tray_icon->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->tray_icon->isVisible(); }, 2000));  // after its 40 ms
  // Never neither the window nor the icon: a window gone to the tray meanwhile keeps it.
  MainWindowTestAccess::_off_toast_shown(*w) = false;
  MainWindowTestAccess::_show_off_toast(*w);
  w->hide();
  QTest::qWait(80);
  EXPECT_TRUE(w->tray_icon->isVisible());
  // An engine started meanwhile keeps it too.
  w->show();
  w->tray_icon->hide();
  MainWindowTestAccess::_off_toast_shown(*w) = false;
  MainWindowTestAccess::_show_off_toast(*w);
  pretend_running();
  QTest::qWait(80);
  EXPECT_TRUE(w->tray_icon->isVisible());

  MainWindowTestAccess::_quit_from_tray(*w);
  EXPECT_FALSE(w->tray_icon->isVisible());
}

// --- The engine-off reminder ---

class OffReminder : public Tray {
 public:
  void SetUp() override {
    sim::install();
    Tray::SetUp();
  }
  void tap(const char* combination) {
    sim::tap(combination);
    sim::wait_idle();
    QTest::qWait(10);
  }
};

TEST_F(OffReminder, CaptureKeyWithOneAsksOncePerOffPeriod) {
  make();
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  EXPECT_EQ(MainWindowTestAccess::_off_watch(*w).size(), 2u);
  EXPECT_TRUE(w->engine_toggle_btn->_attention);
  tap("num add+3");
  EXPECT_TRUE(balloons.empty());
  tap("num add+1");
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].title, "Vorlix is off");
  EXPECT_EQ(balloons[0].text,
            "Turn it on in the app to use your hotkeys. You can switch this reminder off in Settings.");
  EXPECT_TRUE(balloons[0].information);
  EXPECT_EQ(balloons[0].ms, 5000);
  EXPECT_EQ(balloons[0].thread, QThread::currentThreadId());  // handed to the GUI thread
  tap("enter+1");
  EXPECT_EQ(balloons.size(), 1u);

  // On, seen by a tick, off again: the next press asks again.
  pretend_running();
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  EXPECT_TRUE(MainWindowTestAccess::_off_watch(*w).empty());
  EXPECT_FALSE(w->engine_toggle_btn->_attention);
  tap("enter+1");  // no watch while on
  w->engine_running = false;
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  tap("enter+1");
  EXPECT_EQ(balloons.size(), 2u);
}

TEST_F(OffReminder, NothingWhileNotWanted) {
  vorlix::common::ManualClock clock(detail::LAUNCH_T() + 5.0);  // within the 20 s grace after launch
  clock.install();
  make(R"({"start_engine_on_startup": true})");
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  EXPECT_TRUE(MainWindowTestAccess::_off_watch(*w).empty());
  tap("num add+1");
  MainWindowTestAccess::_show_off_toast(*w);
  EXPECT_TRUE(balloons.empty());

  make(R"({"remind_when_off": false})");
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  EXPECT_TRUE(MainWindowTestAccess::_off_watch(*w).empty());
  MainWindowTestAccess::_show_off_toast(*w);
  EXPECT_TRUE(balloons.empty());
}

TEST_F(OffReminder, KeysAreTrimmedLowerCasedAndUnassignedOnesSkipped) {
  {
    vorlix::common::json map = vorlix::hotkey_config::DEFAULT_HOTKEYS;
    map["capture"] = "";
    map["play"] = "  F7 ";
    fs::create_directories(vorlix::hotkey_config::HOTKEY_CFG_PATH().parent_path());
    ASSERT_TRUE(vorlix::common::write_json_file(vorlix::hotkey_config::HOTKEY_CFG_PATH(), map));
  }
  make();
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  EXPECT_EQ(MainWindowTestAccess::_off_watch(*w).size(), 1u);
  tap("num add+1");
  EXPECT_TRUE(balloons.empty());
  tap("f7+1");
  EXPECT_EQ(balloons.size(), 1u);
}

TEST_F(OffReminder, AWindowThatGoesTakesItsKeyWatchesWithIt) {
  make();
  MainWindowTestAccess::_sync_off_hotkey_watch(*w);
  ASSERT_EQ(MainWindowTestAccess::_off_watch(*w).size(), 2u);
  const std::vector<vorlix::platform::keyboard_hook::Handle> watches = MainWindowTestAccess::_off_watch(*w);
  w.reset();
  tap("num add+1");  // nothing left to call into the window that is gone
  for (const auto& h : watches) EXPECT_THROW(h.remove(), vorlix::platform::keyboard_hook::NotRegisteredError);
}

TEST_F(OffReminder, WithoutATrayIconOnlyTheFlagIsSet) {
  make();
  delete w->tray_icon;
  w->tray_icon = nullptr;
  MainWindowTestAccess::_show_off_toast(*w);
  EXPECT_TRUE(MainWindowTestAccess::_off_toast_shown(*w));
  EXPECT_TRUE(balloons.empty());
}

// --- Close and quit ---

TEST_F(Tray, CloseToTheTrayKeepsEverythingRunning) {
  make(R"({"close_to_tray": true})");
  w->show();
  pretend_running();
  QPointer<QDialog> other = new QDialog;
  other->show();
  w->open_dialogs.push_back(other.data());
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(other.isNull());
  EXPECT_TRUE(w->open_dialogs.empty());
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->engine_running);
  EXPECT_EQ(shutdowns, 0);
  EXPECT_FALSE(registry::open_key("Software\\Vorlix\\Stats").ok());  // nothing saved
  EXPECT_TRUE(balloons.empty());
  QTest::qWait(60);
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].title, "Vorlix");
  EXPECT_EQ(balloons[0].text, "Application minimized to system tray");
  EXPECT_FALSE(balloons[0].information);
  EXPECT_EQ(balloons[0].ms, 2000);
  EXPECT_EQ(menu_entries(), (QStringList{"Show Window", "-", "Restart Engine", "Stop Engine", "-", "Quit"}));
}

TEST_F(Tray, CloseWithoutATrayIconIsReal) {
  make(R"({"close_to_tray": true})");
  delete w->tray_icon;
  w->tray_icon = nullptr;
  w->show();
  pretend_running();
  w->close();
  EXPECT_FALSE(w->engine_running);
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(Tray, QuitFromTheTrayWhileVisibleAndWhileHidden) {
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "visible" : "hidden");
    const InstanceCheck guard = check_single_instance();
    ASSERT_TRUE(guard.can_run);
    make(R"({"close_to_tray": true})");
    shutdowns = quits = 0;
    double now = 500.0;
    MainWindowTestAccess::wall_clock(*w) = [&] { return now; };
    MainWindowTestAccess::lifetime_engine_uptime(*w) = 10.0;
    MainWindowTestAccess::session_start_lifetime(*w) = 10.0;
    pretend_running();
    now = 512.5;
    if (visible) w->show();
    // What the application's quit does: it closes every visible window.
    MainWindowTestAccess::request_quit(*w) = [&] {
      ++quits;
      if (w->isVisible()) w->close();
    };
    MainWindowTestAccess::_quit_from_tray(*w);
    EXPECT_TRUE(w->_force_quit);
    EXPECT_FALSE(fs::exists(guard.lock_file));
    EXPECT_FALSE(w->tray_icon->isVisible());
    EXPECT_FALSE(w->engine_running);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_DOUBLE_EQ(MainWindowTestAccess::lifetime_engine_uptime(*w), 22.5);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->isVisible());  // the close was real, not to the tray
    EXPECT_TRUE(balloons.empty());
  }
}

TEST_F(Tray, ARealCloseRemovesOnlyItsOwnLockFile) {
  const InstanceCheck guard = check_single_instance();
  ASSERT_TRUE(guard.can_run);
  const std::string own = std::to_string(::getpid());
  vorlix::testing::put(guard.lock_file, own + "\n");
  make();
  w->show();
  w->close();
  EXPECT_TRUE(fs::exists(guard.lock_file));  // our id plus a line end is not ours
  EXPECT_EQ(shutdowns, 0);                   // the engine was off: no shutdown, no booking
  EXPECT_FALSE(registry::open_key("Software\\Vorlix\\Stats").ok());

  const InstanceCheck again = check_single_instance();
  ASSERT_TRUE(again.can_run);
  make();
  w->show();
  w->close();
  EXPECT_FALSE(fs::exists(guard.lock_file));
}

}  // namespace

namespace {

// While the engine runs, what the stream monitor finds shows where the user looks: the pill
// and the feed in the window, the tray notice for a window in the tray; no window opens.
TEST_F(Tray, AStreamThatGoesDownAndComesBackIsToldInThePillTheFeedAndTheTray) {
  make();
  vorlix::vorlix_engine_embeddable::StreamHealth health;
  MainWindowTestAccess::stream_health_source(*w) = [&] { return health; };
  w->show();
  MainWindowTestAccess::_start_engine(*w);
  ASSERT_TRUE(w->engine_running);
  const std::size_t feed0 = MainWindowTestAccess::activity_log(*w)->items().size();
  auto other_windows = [&] {
    int n = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t != w.get() && t->isVisible() && t->isWindow() && !t->inherits("QMenu")) ++n;
    return n;
  };
  const int windows0 = other_windows();
  struct Step {
    bool cable, capture, mic_away;
    QString pill;
    QStringList feed;  // the new lines, in the order told
  };
  const QString mic_away = "Microphone not connected: the chat hears your clips but not your voice. Waiting for it...";
  const Step steps[] = {
      {true, false, false, "● Cable lost", {"Mic feed to the chat lost: others cannot hear you or your clips. Reconnecting..."}},
      {true, true, false, "● Cable+Rec lost", {"Recording lost: captures are not saved until it is back. Reconnecting..."}},
      {false, true, false, "● Rec lost", {"Mic feed to the chat is back"}},
      {false, false, false, "● Running", {"Recording is back"}},
      // The microphone away while the cable carries the clips, told once.
      {false, false, true, "● No mic", {mic_away}},
      {false, true, true, "● No mic+Rec", {"Recording lost: captures are not saved until it is back. Reconnecting..."}},
      // The cable down as well: the chat hears nothing, and the microphone is not told again.
      {true, true, true, "● Cable+Rec lost", {"Mic feed to the chat lost: others cannot hear you or your clips. Reconnecting..."}},
      {false, false, true, "● No mic", {"Mic feed to the chat is back", "Recording is back"}},
      {false, false, false, "● Running", {"Microphone is back"}},
      // Away during a loss of the cable, and back before it: nothing about the microphone.
      {true, false, true, "● Cable lost", {"Mic feed to the chat lost: others cannot hear you or your clips. Reconnecting..."}},
      {false, false, false, "● Running", {"Mic feed to the chat is back"}},
  };
  std::size_t feed = feed0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pill.toStdString());
    health = {s.cable, s.capture, s.mic_away};
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::status_label(*w)->text(), s.pill, 3000);
    feed += static_cast<std::size_t>(s.feed.size());
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::activity_log(*w)->items().size(), feed, 3000);
    for (qsizetype i = 0; i < s.feed.size(); ++i)  // newest first
      EXPECT_EQ(MainWindowTestAccess::activity_log(*w)->items()[static_cast<std::size_t>(i)].text,
                s.feed[s.feed.size() - 1 - i]);
  }
  EXPECT_TRUE(balloons.empty());  // the window was in sight
  EXPECT_EQ(other_windows(), windows0);

  // The pass-through switched off while the microphone is still away: the engine stops
  // watching it, and nothing claims it is back.
  health = {false, false, true};
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::activity_log(*w)->items().size(), feed + 1, 3000);
  w->cfg->set("mic_passthrough", false);
  health = {};
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::status_label(*w)->text(), QString("● Running"), 3000);
  EXPECT_EQ(MainWindowTestAccess::activity_log(*w)->items().size(), feed + 1);
  w->cfg->set("mic_passthrough", true);

  // In the tray: the notice tells it.
  w->hide();
  health = {true, false};
  QTRY_COMPARE_WITH_TIMEOUT(balloons.size(), std::size_t{1}, 3000);
  EXPECT_EQ(balloons[0].title, "Vorlix");
  EXPECT_EQ(balloons[0].text, "Mic feed to the chat lost: others cannot hear you or your clips. Reconnecting...");
  health = {true, false, true};  // nothing to tell while the cable is down: no empty notice
  QTest::qWait(1300);
  EXPECT_EQ(balloons.size(), 1u);
  health = {};
  QTRY_COMPARE_WITH_TIMEOUT(balloons.size(), std::size_t{2}, 3000);
  EXPECT_EQ(balloons[1].text, "Mic feed to the chat is back");
  health = {false, false, true};
  QTRY_COMPARE_WITH_TIMEOUT(balloons.size(), std::size_t{3}, 3000);
  EXPECT_EQ(balloons[2].text, mic_away);
  health = {};
  QTRY_COMPARE_WITH_TIMEOUT(balloons.size(), std::size_t{4}, 3000);
  EXPECT_EQ(balloons[3].text, "Microphone is back");

  // Stopped: the pill says so and nothing more is watched.
  health = {true, true};
  MainWindowTestAccess::_stop_engine(*w);
  QTest::qWait(1300);
  EXPECT_EQ(MainWindowTestAccess::status_label(*w)->text(), "● Stopped");
  EXPECT_EQ(balloons.size(), 4u);
}

}  // namespace
