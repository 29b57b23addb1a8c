// The Settings page's preference handlers and the audio device choice on a real window:
// the settings file, the autostart entry, the profile file and the engine's values are the
// real ones; the engine runs only as the window's flag where a handler merely asks whether
// it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "app/startup.h"
#include "common/json_file.h"
#include "dialogs/presence/discord_presence.h"
#include "dialogs/support/widget_waits.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/popup_kit.h"
#include "main_window/controls/device_drop_down.h"
#include "kit/engine_toggle_switch.h"
#include "host/audio_devices.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "main_window/support/console_lines.h"
#include "main_window/settings/setting_row.h"
#include "main_window/settings/settings_backdrop.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;
using json = vorlix::common::json;
using vorlix::testing::wait_for;

namespace {

// XDG_CONFIG_HOME must be set: a path cannot be built from the null that getenv gives for a
// missing variable.
fs::path autostart_dir() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart"; }

// A file that cannot be opened gives a null value, and broken text gives a discarded one, since
// the last argument switches exceptions off. Two reads of a missing file therefore compare equal,
// which lets a test check that a refused handler wrote nothing.
json read_json(const fs::path& p) {
  std::ifstream f(p);
  if (!f) return json();
  return json::parse(f, nullptr, false);
}

// Counts the start-at-login handler's runs and the engine toggles a restart asks for.
class Window : public MainWindow {
 public:
  int start_windows_runs = 0;
  std::vector<qint64> toggles;
  QElapsedTimer clock;
  // The count goes up before the real handler runs, so a handler that sets its own box back and
  // thereby starts itself again would show up as a second run.
  void _on_start_windows_changed(int state) override {
    ++start_windows_runs;
    MainWindowTestAccess::base_on_start_windows_changed(*this, state);
  }
  // Nothing is passed on to the base, so no engine starts or stops and engine_running keeps the
  // value the test gave it. Each entry is the number of milliseconds since the clock was last
  // started.
  void _toggle_engine() override { toggles.push_back(clock.elapsed()); }
};

// Sets a box without running its handler. Tests use it to put a box in the opposite state first:
// setChecked signals only a change, so a box already in the wanted state would never reach the
// handler. The earlier blocking state is put back, not simply cleared.
void set_quietly(QAbstractButton* b, bool on) {
  const bool was = b->blockSignals(true);
  b->setChecked(on);
  b->blockSignals(was);
}

// Each test gets a window of its own over an emptied settings file, profile folder and autostart
// folder. The engine flag, audio method and reduced motion live outside the window, so they are
// set again for each test or put back after it.
class SettingsHandlers : public ::testing::Test {
 public:
  // The files go before the window is built, so it never starts on what an earlier test left. The
  // console is cleared last: tests compare the whole list of lines, and lines from the window's
  // construction would spoil that.
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    fs::remove_all(APPDIR() / "profiles", ec);
    fs::create_directories(APPDIR() / "profiles", ec);
    fs::remove_all(autostart_dir(), ec);
    ENGINE_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    w = std::make_unique<Window>();
    w->clock.start();
    MainWindowTestAccess::console(*w)->clear();
  }
  // The window goes first, so nothing of it is left when the folder is removed. Reduced motion
  // must be put back here because a test that ticks that row leaves it switched on for whatever
  // runs next in the process.
  void TearDown() override {
    w.reset();
    std::error_code ec;
    fs::remove_all(autostart_dir(), ec);
    popup_kit_reset();
  }
  static void popup_kit_reset() { vorlix::popup_kit::set_reduce_motion(false); }

  QStringList lines() { return vorlix::testing::console_lines(MainWindowTestAccess::console(*w)); }
  json cfg_file() { return read_json(CFG_FILE()); }

  std::unique_ptr<Window> w;
};

// --- Pass-through ---

TEST_F(SettingsHandlers, PassthroughRefusedInAbWithoutItsCable) {
  vorlix::audio_method::set_method("ab");
  MainWindowTestAccess::ab_ok(*w) = false;
  set_quietly(MainWindowTestAccess::cb_passthrough(*w), false);
  int saves = 0;
  // The counter stands in for the window's profile save, so this test sees whether a save was
  // asked for without a profile being written: none for the refused tick, one for the untick that
  // follows.
  MainWindowTestAccess::save_current_profile(*w) = [&] { ++saves; };
  const json before = cfg_file();
  MainWindowTestAccess::cb_passthrough(*w)->setChecked(true);
  EXPECT_FALSE(MainWindowTestAccess::cb_passthrough(*w)->isChecked());
  EXPECT_EQ(cfg_file(), before);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(lines().isEmpty());

  // Turning it off is never refused.
  set_quietly(MainWindowTestAccess::cb_passthrough(*w), true);
  MainWindowTestAccess::cb_passthrough(*w)->setChecked(false);
  EXPECT_EQ(cfg_file()["mic_passthrough"], false);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Mic passthrough: False"});
}

TEST_F(SettingsHandlers, PassthroughDrivesTheEngineGainAndRewritesTheProfile) {
  w->cfg->set("mic_volume", 1.5);
  const fs::path profile = MainWindowTestAccess::get_profile_path(1);
  struct Step {
    bool running, on;
    double gain;  // the engine's pass-through gain afterwards
  };
  // 0.7 is none of the expected gains, so the first step passes only if the handler really sets
  // the gain. With the engine running, off gives 0.0 and on gives the stored mic_volume, 1.5. With
  // it stopped, off leaves that 1.5 alone where a write would have made it 0.0. The settings file
  // and the profile follow the box in all four steps.
  engine::set_passthrough_volume(0.7);
  for (const Step& s : {Step{true, false, 0.0}, Step{true, true, 1.5}, Step{false, false, 1.5}, Step{false, true, 1.5}}) {
    SCOPED_TRACE(std::to_string(s.running) + std::to_string(s.on));
    w->engine_running = s.running;
    set_quietly(MainWindowTestAccess::cb_passthrough(*w), !s.on);
    MainWindowTestAccess::cb_passthrough(*w)->setChecked(s.on);
    EXPECT_EQ(cfg_file()["mic_passthrough"], s.on);
    EXPECT_DOUBLE_EQ(engine::get_passthrough_volume(), s.gain);
    EXPECT_EQ(read_json(profile)["settings"]["mic_passthrough"], s.on) << lines().join("\n").toStdString();
  }
  w->engine_running = false;
}

// The capture row has nothing to do with pass-through, yet its handler also touches the engine's
// gain. Starting from an audible 1.3 with pass-through stored as off, the gain must end at 0.0,
// not at the stored mic_volume.
TEST_F(SettingsHandlers, CaptureSoundReloadKeepsAnOffPassthroughSilent) {
  w->cfg->set("mic_volume", 1.3);
  w->cfg->set("mic_passthrough", false);
  engine::set_passthrough_volume(1.3);
  w->engine_running = true;
  // The box is flipped from whatever state it has, so the handler runs whichever way the window
  // starts out.
  MainWindowTestAccess::cb_capture_notification(*w)->setChecked(
      !MainWindowTestAccess::cb_capture_notification(*w)->isChecked());
  EXPECT_DOUBLE_EQ(engine::get_passthrough_volume(), 0.0);
  w->engine_running = false;
}

// --- Start at login and the tray rows ---

TEST_F(SettingsHandlers, StartRowsAndTheirExclusions) {
  // Minimized changed without an entry writes nothing.
  MainWindowTestAccess::cb_start_minimized(*w)->setChecked(true);
  EXPECT_FALSE(fs::exists(autostart_dir() / "Vorlix.desktop"));
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Start minimized: True"});

  // Start at login on: an entry without " --minimized", whatever the row shows.
  MainWindowTestAccess::console(*w)->clear();
  MainWindowTestAccess::cb_start_windows(*w)->setChecked(true);
  // The first value tells whether an entry exists, the second whether it carries " --minimized".
  // Here the second is false although the minimized row has been ticked since the first step.
  EXPECT_EQ(startup_get(), std::make_pair(true, false));
  EXPECT_TRUE(MainWindowTestAccess::cb_start_minimized(*w)->isEnabled());
  EXPECT_TRUE(MainWindowTestAccess::cb_start_tray(*w)->toolTip().isEmpty());
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Start at login: enabled"});

  // Minimized on while the tray row is ticked: the tray row goes, the entry follows.
  set_quietly(MainWindowTestAccess::cb_start_minimized(*w), false);
  // Both rows are arranged without their handlers, because either handler would at once untick the
  // other row and this starting state could not be reached.
  set_quietly(MainWindowTestAccess::cb_start_tray(*w), true);
  w->cfg->set("start_in_tray", true);
  MainWindowTestAccess::console(*w)->clear();
  MainWindowTestAccess::cb_start_minimized(*w)->setChecked(true);
  EXPECT_FALSE(MainWindowTestAccess::cb_start_tray(*w)->isChecked());
  EXPECT_EQ(cfg_file()["start_in_tray"], false);
  EXPECT_EQ(startup_get(), std::make_pair(true, true));
  // A single line: the tray row that was unticked along the way logs nothing of its own.
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Start minimized: True"});

  // Tray on unticks minimized and leaves the entry as it is.
  MainWindowTestAccess::cb_start_tray(*w)->setChecked(true);
  EXPECT_FALSE(MainWindowTestAccess::cb_start_minimized(*w)->isChecked());
  EXPECT_EQ(cfg_file()["start_minimized"], false);
  // The second value is still true: the entry keeps its " --minimized" from the step before,
  // although that row is now unticked.
  EXPECT_EQ(startup_get(), std::make_pair(true, true));

  MainWindowTestAccess::cb_start_windows(*w)->setChecked(false);
  EXPECT_FALSE(fs::exists(autostart_dir() / "Vorlix.desktop"));
  EXPECT_FALSE(MainWindowTestAccess::cb_start_tray(*w)->isEnabled());
  EXPECT_EQ(MainWindowTestAccess::cb_start_tray(*w)->toolTip(), "Enable 'Start at login' to use this option");
  // One run for the tick and one for the untick. The changes to the other two rows in between must
  // not start this handler.
  EXPECT_EQ(w->start_windows_runs, 2);
}

TEST_F(SettingsHandlers, AFailingEntryWriteRestoresTheRows) {
  std::error_code ec;
  fs::create_directories(autostart_dir().parent_path(), ec);
  // A plain file now sits where the autostart folder belongs, so no entry can be created beneath
  // it. The temporary stream is closed at the end of this statement, before the box is ticked. The
  // parent folder has to exist, or this file would not be created either.
  std::ofstream(autostart_dir()) << "not a folder";
  MainWindowTestAccess::cb_start_windows(*w)->setChecked(true);
  EXPECT_FALSE(MainWindowTestAccess::cb_start_windows(*w)->isChecked());
  // The handler unticks the box after the failure; a count of one shows that this did not run it a
  // second time.
  EXPECT_EQ(w->start_windows_runs, 1);
  for (QCheckBox* cb : {MainWindowTestAccess::cb_start_minimized(*w), MainWindowTestAccess::cb_start_tray(*w)}) {
    EXPECT_FALSE(cb->isEnabled());
    EXPECT_EQ(cb->toolTip(), "Enable 'Start at login' to use this option");
  }
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Failed to update startup registry"});
  EXPECT_FALSE(cfg_file().contains("start_windows"));
  fs::remove(autostart_dir(), ec);
}

TEST_F(SettingsHandlers, TrayRowKeepsTheIconForCloseToTray) {
  delete w->tray_icon;
  // The window is the icon's parent and deletes it, so the test keeps only a plain pointer and
  // must not delete it.
  auto* icon = new QSystemTrayIcon(QIcon(QPixmap(16, 16)), w.get());
  w->tray_icon = icon;
  struct Case {
    bool close_to_tray;
    bool visible_after_off;
  };
  // Ticking the row shows the icon either way; unticking hides it only when close_to_tray is off.
  // Each round ends with the row unticked, so the next tick is again a change.
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    w->cfg->set("close_to_tray", c.close_to_tray);
    MainWindowTestAccess::cb_start_tray(*w)->setChecked(true);
    EXPECT_TRUE(icon->isVisible());
    MainWindowTestAccess::cb_start_tray(*w)->setChecked(false);
    EXPECT_EQ(icon->isVisible(), c.visible_after_off);
  }
}

TEST_F(SettingsHandlers, SimpleRowsStoreAndLog) {
  struct Case {
    QCheckBox* box;
    const char* key;
    const char* line;  // empty: none
  };
  const std::vector<Case> cases = {
      {MainWindowTestAccess::cb_close_tray(*w), "close_to_tray", "[SETTINGS] Close to system tray: "},
      {MainWindowTestAccess::cb_start_engine(*w), "start_engine_on_startup", "[SETTINGS] Start engine on launch: "},
      {MainWindowTestAccess::cb_profile_switch_sound(*w), "profile_switch_sound", "[SETTINGS] Profile switch sound: "},
      {MainWindowTestAccess::cb_capture_own(*w), "capture_self_audio", "[SETTINGS] Capture own audio: "},
      {MainWindowTestAccess::cb_capture_notification(*w), "capture_notification",
       "[SETTINGS] Capture notification sound: "},
      {MainWindowTestAccess::cb_remind_off(*w), "remind_when_off", ""},
      {MainWindowTestAccess::cb_reduce_anim(*w), "reduce_animations", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (bool on : {true, false}) {
      // The box is first put in the opposite state, so both rounds reach the handler whatever the
      // window's default for that row is.
      set_quietly(c.box, !on);
      MainWindowTestAccess::console(*w)->clear();
      c.box->setChecked(on);
      EXPECT_EQ(cfg_file()[c.key], on);
      // The text's first character decides. For close_to_tray switched on, the one expected line
      // is "[SETTINGS] Close to system tray: True"; for remind_when_off the text is empty, so the
      // console must stay empty.
      EXPECT_EQ(lines(), *c.line ? QStringList{QString(c.line) + (on ? "True" : "False")} : QStringList{});
    }
  }
  // The loop left this box unticked, so this is a change again, and it must reach the popup kit's
  // own flag as well as the file.
  MainWindowTestAccess::cb_reduce_anim(*w)->setChecked(true);
  EXPECT_TRUE(vorlix::popup_kit::REDUCE_MOTION);
}

TEST_F(SettingsHandlers, ReminderPulsesOnlyWhileTheEngineIsOff) {
  ASSERT_NE(w->engine_toggle_btn, nullptr);
  for (bool running : {true, false}) {
    w->engine_running = running;
    set_quietly(MainWindowTestAccess::cb_remind_off(*w), false);
    // The quiet untick above does not run the handler, so a pulse from an earlier round has to be
    // stopped by hand before the tick is judged.
    w->engine_toggle_btn->set_attention(false);
    MainWindowTestAccess::cb_remind_off(*w)->setChecked(true);
    EXPECT_EQ(w->engine_toggle_btn->_attention, !running);
  }
  MainWindowTestAccess::cb_remind_off(*w)->setChecked(false);
  EXPECT_FALSE(w->engine_toggle_btn->_attention);
  w->engine_running = false;
}

// --- Overlay and presence ---

TEST_F(SettingsHandlers, OverlayRowShowsAndHidesOneOverlay) {
  auto* box = MainWindowTestAccess::cb_overlay_enabled(*w);
  // The first tick creates the overlay; later ones show and hide that same window.
  box->setChecked(true);
  EXPECT_EQ(cfg_file()["overlay_enabled"], true);
  // A guarded pointer: it turns null if the overlay is destroyed, so a handler that deleted and
  // rebuilt the window could not pass the comparison below.
  QPointer<QWidget> first = MainWindowTestAccess::overlay_window(*w);
  ASSERT_TRUE(first);
  // The first round changes nothing, as the box is already ticked: it checks that the creating
  // tick left the overlay visible. The other three hide, show and hide it.
  for (bool on : {true, false, true, false}) {
    box->setChecked(on);
    EXPECT_EQ(cfg_file()["overlay_enabled"], on);
    EXPECT_EQ(MainWindowTestAccess::overlay_window(*w).data(), first.data());
    EXPECT_EQ(first->isVisible(), on);
  }
}

TEST_F(SettingsHandlers, PresenceStartsBeforeTheQuestionAndNoKeepsItRunning) {
  vorlix::discord_presence::DiscordPresenceManager::Options o;
  o.client.folders = std::vector<fs::path>{APPDIR() / "no_chat_here"};
  o.step = std::chrono::milliseconds(10);
  auto presence = std::make_shared<vorlix::discord_presence::DiscordPresenceManager>(o);
  MainWindowTestAccess::discord_presence(*w) = presence;
  bool running_at_question = false, asked = false;
  QTimer poll;
  poll.setInterval(5);
  // The tick further down returns only once the question is answered, so the test has to answer it
  // from a timer, which keeps firing inside the dialog's event loop. The poll must be running
  // before the tick.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || dlg->windowTitle() != "Discord Rich Presence") return;
    poll.stop();
    asked = true;
    // Read before any button is clicked, so it tells whether the thread was started ahead of the
    // question and not by the answer. The thread may not exist yet, hence the check for null.
    running_at_question = presence->thread_for_testing() && presence->thread_for_testing()->is_alive();
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "No") b->click();
  });
  poll.start();
  MainWindowTestAccess::cb_discord_presence(*w)->setChecked(true);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(running_at_question);
  EXPECT_TRUE(presence->thread_for_testing()->is_alive());
  EXPECT_EQ(cfg_file()["discord_presence_enabled"], true);

  MainWindowTestAccess::cb_discord_presence(*w)->setChecked(false);
  // Unticking must end the thread: the join waits at most two seconds for it and fails otherwise.
  EXPECT_TRUE(presence->thread_for_testing()->join(2.0));
  MainWindowTestAccess::discord_presence(*w).reset();
}

// --- Device choice ---

TEST_F(SettingsHandlers, DeviceEntriesFollowTheStoredName) {
  auto table = std::make_shared<TableAudioDevices>();
  table->set_devices({AudioDevice{0, "Microphone (USB)", paALSA, 2, 0}, AudioDevice{0, "Line In", paALSA, 2, 0}});
  MainWindowTestAccess::audio_devices(*w) = table;
  struct Case {
    json stored;
    QString auto_name;
    QStringList items;
    int current;
  };
  // Entry 0 is the automatic one and names the detected device if there is one; the connected
  // devices follow. The match is exact: "Line In" gives entry 2, while "line in" matches nothing
  // and is added as entry 3, marked as not connected.
  const std::vector<Case> cases = {
      {nullptr, "", {"Auto (recommended)", "Microphone (USB)", "Line In"}, 0},
      {"", "Microphone (USB)", {"Auto: Microphone (USB)", "Microphone (USB)", "Line In"}, 0},
      {"Line In", "", {"Auto (recommended)", "Microphone (USB)", "Line In"}, 2},
      // A saved device that is not connected is listed as such, and stays the choice.
      {"Gone Mic", "", {"Auto (recommended)", "Microphone (USB)", "Line In", "Gone Mic (not connected)"}, 3},
      {"line in", "", {"Auto (recommended)", "Microphone (USB)", "Line In", "line in (not connected)"}, 3},
      {42, "", {"Auto (recommended)", "Microphone (USB)", "Line In"}, 0},  // not text: as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    // A null case stands for a key that is absent, so the key is erased and no null is stored.
    if (c.stored.is_null()) w->cfg->edit_data([](json& d) { d.erase("input_device_name"); });
    else w->cfg->set("input_device_name", c.stored);
    w->_auto_mic_name = c.auto_name;
    w->_refresh_device_dropdown(true);
    EXPECT_EQ(MainWindowTestAccess::input_device_dd(*w)->currentIndex(), c.current);
    EXPECT_EQ(MainWindowTestAccess::input_device_dd(*w)->currentText(), c.items[c.current]);
  }
  // An unreadable list: the automatic entry and the stored name.
  table->set_failure("gone");
  w->cfg->set("input_device_name", "Gone Mic");
  w->_refresh_device_dropdown(true);
  EXPECT_EQ(MainWindowTestAccess::input_device_dd(*w)->currentIndex(), 1);
  EXPECT_EQ(MainWindowTestAccess::input_device_dd(*w)->currentText(), "Gone Mic (not connected)");
  // Its entry picked stores the saved name, never the marked text.
  MainWindowTestAccess::_on_device_choice(*w, true, 1, "Gone Mic (not connected)");
  EXPECT_EQ(cfg_file()["input_device_name"], "Gone Mic");
  EXPECT_EQ(w->cfg->get("input_device_name"), json("Gone Mic"));
}

TEST_F(SettingsHandlers, DevicePicksAreStoredAndRestartARunningEngineOnce) {
  // Entry 0 stores an empty name whatever its text says, so the device detected at the moment is
  // not pinned as the choice.
  MainWindowTestAccess::_on_device_choice(*w, true, 0, "Auto: Microphone (USB)");
  MainWindowTestAccess::_on_device_choice(*w, false, 2, "Speakers");
  EXPECT_EQ(cfg_file()["input_device_name"], "");
  EXPECT_EQ(cfg_file()["output_device_name"], "Speakers");
  EXPECT_EQ(lines(), (QStringList{"[SETTINGS] Microphone: Auto", "[SETTINGS] Headphones: Speakers"}));
  // Longer than the 800 ms a restart waits after a pick, so one wrongly scheduled would have shown
  // itself by now.
  QTest::qWait(900);
  EXPECT_TRUE(w->toggles.empty());  // the engine was off

  w->engine_running = true;
  MainWindowTestAccess::engine_delays(*w).restart = 5;  // the restart's stop and start toggles come 5 ms apart
  // Restarted right before the first pick, so the recorded times count from that pick.
  w->clock.restart();
  MainWindowTestAccess::_on_device_choice(*w, false, 1, "Headphones (USB)");
  // Shorter than the 800 ms wait, so the first pick's restart is still pending when the second
  // pick comes.
  QTest::qWait(500);
  MainWindowTestAccess::_on_device_choice(*w, false, 2, "Speakers");
  ASSERT_TRUE(wait_for([&] { return !w->toggles.empty(); }, 3000));
  // The second pick began the wait anew (800 ms from 500 ms); a busy machine (the sanitizer
  // run, every core loaded) may only be late, never early.
  EXPECT_GE(static_cast<double>(w->toggles[0]), 1150.0);
  // The toggle is due at about 500 + 800 = 1300 ms. A restart timed from the first pick would come
  // near 800 ms and fall below the lower bound of 1150.
  EXPECT_LT(static_cast<double>(w->toggles[0]), 2500.0);
  // Leaves time for the second toggle and for any surplus ones. Exactly two, a stop and a start,
  // means that both picks together caused one restart.
  QTest::qWait(900);
  EXPECT_EQ(w->toggles.size(), 2u);

  // A restart still pending when the engine is switched off is dropped.
  w->toggles.clear();
  MainWindowTestAccess::_on_device_choice(*w, true, 1, "Microphone (USB)");
  // Cleared well within the 800 ms wait, so the restart finds the engine off when its time comes.
  w->engine_running = false;
  QTest::qWait(1000);
  EXPECT_TRUE(w->toggles.empty());
}

// --- The page's backdrop ---

TEST_F(SettingsHandlers, BackdropKeepsTheCardSharpAndDarkensTheRest) {
  w->resize(1400, 1000);
  w->show();
  MainWindowTestAccess::_switch_tab(*w, 1);
  QCoreApplication::processEvents();
  QWidget* tab = MainWindowTestAccess::_settings_tab_widget(*w);
  QWidget* card = MainWindowTestAccess::_settings_device_card(*w);
  // Grabbed before the backdrop exists, as the label covers the whole tab and would be in the
  // picture. The area is given in the window's coordinates, the pixels compared below in the
  // tab's.
  const QPixmap before = w->grab(QRect(tab->mapTo(w.get(), QPoint(0, 0)), tab->size()));
  MainWindowTestAccess::_blur_settings_behind_dropdown(*w);
  QLabel* label = MainWindowTestAccess::_settings_blur_overlay(*w);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->parentWidget(), tab);
  EXPECT_EQ(label->geometry(), tab->rect());
  EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QImage shown = label->pixmap().toImage();
  const QImage sharp = before.toImage();
  const QRect c(card->mapTo(tab, QPoint(0, 0)), card->size());
  // Inside the card: the picture as it was.
  const QPoint in_card = c.center();
  EXPECT_EQ(shown.pixelColor(in_card).rgb(), sharp.pixelColor(in_card).rgb());
  // Below the card: darker than before.
  const QPoint below(c.center().x(), c.bottom() + 200);
  EXPECT_LT(shown.pixelColor(below).lightness(), sharp.pixelColor(below).lightness() + 1);
  // A pixel must become strictly darker unless it was nearly black already: a grey of 40 must fall
  // below 40, while one of 5 has no room left and only has to stay below 12.
  EXPECT_LT(qGray(shown.pixel(below)), qMax(qGray(sharp.pixel(below)), 12));
  // The page's bottom-right corner is cut away; the top-left one stays.
  EXPECT_EQ(shown.pixelColor(tab->width() - 2, tab->height() - 2).alpha(), 0);
  EXPECT_EQ(shown.pixelColor(1, 1).alpha(), 255);

  MainWindowTestAccess::_blur_settings_behind_dropdown(*w);                     // a second one replaces the first
  EXPECT_EQ(tab->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 2);  // the old one goes later
  MainWindowTestAccess::_unblur_settings(*w);
  // The window lets go of the label at once, but the label itself is deleted later, so the
  // children are only gone after events have run.
  EXPECT_EQ(MainWindowTestAccess::_settings_blur_overlay(*w), nullptr);
  EXPECT_TRUE(wait_for([&] { return tab->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).isEmpty(); }, 2000));
}

TEST_F(SettingsHandlers, NoBackdropWithoutPageOrCardAndALineWhenItFails) {
  MainWindowTestAccess::_settings_device_card(*w) = nullptr;
  MainWindowTestAccess::_blur_settings_behind_dropdown(*w);
  EXPECT_EQ(MainWindowTestAccess::_settings_blur_overlay(*w), nullptr);
  EXPECT_TRUE(lines().isEmpty());

  auto* empty_tab = new SettingsBG(w.get());
  // With a card present and a page without any size, the handler gets past the missing-card case,
  // which is silent, and reaches the failure that leaves a line.
  empty_tab->resize(0, 0);
  MainWindowTestAccess::_settings_tab_widget(*w) = empty_tab;
  auto* card = new Panel(QStringLiteral("AUDIO DEVICES"));
  card->setParent(empty_tab);
  MainWindowTestAccess::_settings_device_card(*w) = card;
  MainWindowTestAccess::_blur_settings_behind_dropdown(*w);
  EXPECT_EQ(MainWindowTestAccess::_settings_blur_overlay(*w), nullptr);
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Blur overlay failed: the Settings page has no size"});
  // Called directly with an empty picture the function throws, whereas the handler above let no
  // exception out and reported its failure on the console.
  EXPECT_THROW(settings_backdrop(QPixmap(), QRect(0, 0, 10, 10)), std::runtime_error);
}

}  // namespace
