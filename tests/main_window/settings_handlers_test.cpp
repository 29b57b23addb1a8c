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

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;
using json = vorlix::common::json;
using vorlix::testing::wait_for;

namespace {

fs::path autostart_dir() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart"; }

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
  void _on_start_windows_changed(int state) override {
    ++start_windows_runs;
    MainWindow::_on_start_windows_changed(state);
  }
  void _toggle_engine() override { toggles.push_back(clock.elapsed()); }
};

void set_quietly(QAbstractButton* b, bool on) {
  const bool was = b->blockSignals(true);
  b->setChecked(on);
  b->blockSignals(was);
}

class SettingsHandlers : public ::testing::Test {
 public:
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
    w->console->clear();
  }
  void TearDown() override {
    w.reset();
    std::error_code ec;
    fs::remove_all(autostart_dir(), ec);
    popup_kit_reset();
  }
  static void popup_kit_reset() { vorlix::popup_kit::set_reduce_motion(false); }

  QStringList lines() { return vorlix::testing::console_lines(w->console); }
  json cfg_file() { return read_json(CFG_FILE()); }

  std::unique_ptr<Window> w;
};

// --- Pass-through ---

TEST_F(SettingsHandlers, PassthroughRefusedInAbWithoutItsCable) {
  vorlix::audio_method::set_method("ab");
  w->ab_ok = false;
  set_quietly(w->cb_passthrough, false);
  int saves = 0;
  w->save_current_profile = [&] { ++saves; };
  const json before = cfg_file();
  w->cb_passthrough->setChecked(true);
  EXPECT_FALSE(w->cb_passthrough->isChecked());
  EXPECT_EQ(cfg_file(), before);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(lines().isEmpty());

  // Turning it off is never refused.
  set_quietly(w->cb_passthrough, true);
  w->cb_passthrough->setChecked(false);
  EXPECT_EQ(cfg_file()["mic_passthrough"], false);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Mic passthrough: False"});
}

TEST_F(SettingsHandlers, PassthroughDrivesTheEngineGainAndRewritesTheProfile) {
  w->cfg->set("mic_volume", 1.5);
  const fs::path profile = MainWindow::get_profile_path(1);
  struct Step {
    bool running, on;
    double gain;  // the engine's pass-through gain afterwards
  };
  engine::set_passthrough_volume(0.7);
  for (const Step& s : {Step{true, false, 0.0}, Step{true, true, 1.5}, Step{false, false, 1.5}, Step{false, true, 1.5}}) {
    SCOPED_TRACE(std::to_string(s.running) + std::to_string(s.on));
    w->engine_running = s.running;
    set_quietly(w->cb_passthrough, !s.on);
    w->cb_passthrough->setChecked(s.on);
    EXPECT_EQ(cfg_file()["mic_passthrough"], s.on);
    EXPECT_DOUBLE_EQ(engine::get_passthrough_volume(), s.gain);
    EXPECT_EQ(read_json(profile)["settings"]["mic_passthrough"], s.on) << lines().join("\n").toStdString();
  }
  w->engine_running = false;
}

TEST_F(SettingsHandlers, CaptureSoundReloadKeepsAnOffPassthroughSilent) {
  w->cfg->set("mic_volume", 1.3);
  w->cfg->set("mic_passthrough", false);
  engine::set_passthrough_volume(1.3);
  w->engine_running = true;
  w->cb_capture_notification->setChecked(!w->cb_capture_notification->isChecked());
  EXPECT_DOUBLE_EQ(engine::get_passthrough_volume(), 0.0);
  w->engine_running = false;
}

// --- Start at login and the tray rows ---

TEST_F(SettingsHandlers, StartRowsAndTheirExclusions) {
  // Minimized changed without an entry writes nothing.
  w->cb_start_minimized->setChecked(true);
  EXPECT_FALSE(fs::exists(autostart_dir() / "Vorlix.desktop"));
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Start minimized: True"});

  // Start at login on: an entry without " --minimized", whatever the row shows.
  w->console->clear();
  w->cb_start_windows->setChecked(true);
  EXPECT_EQ(startup_get(), std::make_pair(true, false));
  EXPECT_TRUE(w->cb_start_minimized->isEnabled());
  EXPECT_TRUE(w->cb_start_tray->toolTip().isEmpty());
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Start at login: enabled"});

  // Minimized on while the tray row is ticked: the tray row goes, the entry follows.
  set_quietly(w->cb_start_minimized, false);
  set_quietly(w->cb_start_tray, true);
  w->cfg->set("start_in_tray", true);
  w->console->clear();
  w->cb_start_minimized->setChecked(true);
  EXPECT_FALSE(w->cb_start_tray->isChecked());
  EXPECT_EQ(cfg_file()["start_in_tray"], false);
  EXPECT_EQ(startup_get(), std::make_pair(true, true));
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Start minimized: True"});

  // Tray on unticks minimized and leaves the entry as it is.
  w->cb_start_tray->setChecked(true);
  EXPECT_FALSE(w->cb_start_minimized->isChecked());
  EXPECT_EQ(cfg_file()["start_minimized"], false);
  EXPECT_EQ(startup_get(), std::make_pair(true, true));

  w->cb_start_windows->setChecked(false);
  EXPECT_FALSE(fs::exists(autostart_dir() / "Vorlix.desktop"));
  EXPECT_FALSE(w->cb_start_tray->isEnabled());
  EXPECT_EQ(w->cb_start_tray->toolTip(), "Enable 'Start at login' to use this option");
  EXPECT_EQ(w->start_windows_runs, 2);
}

TEST_F(SettingsHandlers, AFailingEntryWriteRestoresTheRows) {
  std::error_code ec;
  fs::create_directories(autostart_dir().parent_path(), ec);
  std::ofstream(autostart_dir()) << "not a folder";
  w->cb_start_windows->setChecked(true);
  EXPECT_FALSE(w->cb_start_windows->isChecked());
  EXPECT_EQ(w->start_windows_runs, 1);
  for (QCheckBox* cb : {w->cb_start_minimized, w->cb_start_tray}) {
    EXPECT_FALSE(cb->isEnabled());
    EXPECT_EQ(cb->toolTip(), "Enable 'Start at login' to use this option");
  }
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Failed to update startup registry"});
  EXPECT_FALSE(cfg_file().contains("start_windows"));
  fs::remove(autostart_dir(), ec);
}

TEST_F(SettingsHandlers, TrayRowKeepsTheIconForCloseToTray) {
  delete w->tray_icon;
  auto* icon = new QSystemTrayIcon(QIcon(QPixmap(16, 16)), w.get());
  w->tray_icon = icon;
  struct Case {
    bool close_to_tray;
    bool visible_after_off;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    w->cfg->set("close_to_tray", c.close_to_tray);
    w->cb_start_tray->setChecked(true);
    EXPECT_TRUE(icon->isVisible());
    w->cb_start_tray->setChecked(false);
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
      {w->cb_close_tray, "close_to_tray", "[SETTINGS] Close to system tray: "},
      {w->cb_start_engine, "start_engine_on_startup", "[SETTINGS] Start engine on launch: "},
      {w->cb_profile_switch_sound, "profile_switch_sound", "[SETTINGS] Profile switch sound: "},
      {w->cb_capture_own, "capture_self_audio", "[SETTINGS] Capture own audio: "},
      {w->cb_capture_notification, "capture_notification", "[SETTINGS] Capture notification sound: "},
      {w->cb_remind_off, "remind_when_off", ""},
      {w->cb_reduce_anim, "reduce_animations", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (bool on : {true, false}) {
      set_quietly(c.box, !on);
      w->console->clear();
      c.box->setChecked(on);
      EXPECT_EQ(cfg_file()[c.key], on);
      EXPECT_EQ(lines(), *c.line ? QStringList{QString(c.line) + (on ? "True" : "False")} : QStringList{});
    }
  }
  w->cb_reduce_anim->setChecked(true);
  EXPECT_TRUE(vorlix::popup_kit::REDUCE_MOTION);
}

TEST_F(SettingsHandlers, ReminderPulsesOnlyWhileTheEngineIsOff) {
  ASSERT_NE(w->engine_toggle_btn, nullptr);
  for (bool running : {true, false}) {
    w->engine_running = running;
    set_quietly(w->cb_remind_off, false);
    w->engine_toggle_btn->set_attention(false);
    w->cb_remind_off->setChecked(true);
    EXPECT_EQ(w->engine_toggle_btn->_attention, !running);
  }
  w->cb_remind_off->setChecked(false);
  EXPECT_FALSE(w->engine_toggle_btn->_attention);
  w->engine_running = false;
}

// --- Overlay and presence ---

TEST_F(SettingsHandlers, OverlayRowShowsAndHidesOneOverlay) {
  auto* box = w->cb_overlay_enabled;
  // The first tick creates the overlay; later ones show and hide that same window.
  box->setChecked(true);
  EXPECT_EQ(cfg_file()["overlay_enabled"], true);
  QPointer<QWidget> first = w->overlay_window;
  ASSERT_TRUE(first);
  for (bool on : {true, false, true, false}) {
    box->setChecked(on);
    EXPECT_EQ(cfg_file()["overlay_enabled"], on);
    EXPECT_EQ(w->overlay_window.data(), first.data());
    EXPECT_EQ(first->isVisible(), on);
  }
}

TEST_F(SettingsHandlers, PresenceStartsBeforeTheQuestionAndNoKeepsItRunning) {
  vorlix::discord_presence::DiscordPresenceManager::Options o;
  o.client.folders = std::vector<fs::path>{APPDIR() / "no_chat_here"};
  o.step = std::chrono::milliseconds(10);
  auto presence = std::make_shared<vorlix::discord_presence::DiscordPresenceManager>(o);
  w->discord_presence = presence;
  bool running_at_question = false, asked = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || dlg->windowTitle() != "Discord Rich Presence") return;
    poll.stop();
    asked = true;
    running_at_question = presence->thread_for_testing() && presence->thread_for_testing()->is_alive();
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "No") b->click();
  });
  poll.start();
  w->cb_discord_presence->setChecked(true);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(running_at_question);
  EXPECT_TRUE(presence->thread_for_testing()->is_alive());
  EXPECT_EQ(cfg_file()["discord_presence_enabled"], true);

  w->cb_discord_presence->setChecked(false);
  EXPECT_TRUE(presence->thread_for_testing()->join(2.0));
  w->discord_presence.reset();
}

// --- Device choice ---

TEST_F(SettingsHandlers, DeviceEntriesFollowTheStoredName) {
  auto table = std::make_shared<TableAudioDevices>();
  table->set_devices({AudioDevice{0, "Microphone (USB)", paALSA, 2, 0}, AudioDevice{0, "Line In", paALSA, 2, 0}});
  w->audio_devices = table;
  struct Case {
    json stored;
    QString auto_name;
    QStringList items;
    int current;
  };
  const std::vector<Case> cases = {
      {nullptr, "", {"Auto (recommended)", "Microphone (USB)", "Line In"}, 0},
      {"", "Microphone (USB)", {"Auto: Microphone (USB)", "Microphone (USB)", "Line In"}, 0},
      {"Line In", "", {"Auto (recommended)", "Microphone (USB)", "Line In"}, 2},
      {"Gone Mic", "", {"Auto (recommended)", "Microphone (USB)", "Line In", "Gone Mic"}, 3},
      {"line in", "", {"Auto (recommended)", "Microphone (USB)", "Line In", "line in"}, 3},
      {42, "", {"Auto (recommended)", "Microphone (USB)", "Line In"}, 0},  // not text: as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    if (c.stored.is_null()) w->cfg->edit_data([](json& d) { d.erase("input_device_name"); });
    else w->cfg->set("input_device_name", c.stored);
    w->_auto_mic_name = c.auto_name;
    w->_refresh_device_dropdown(true);
    EXPECT_EQ(w->input_device_dd->currentIndex(), c.current);
    EXPECT_EQ(w->input_device_dd->currentText(), c.items[c.current]);
  }
  // An unreadable list: the automatic entry and the stored name.
  table->set_failure("gone");
  w->cfg->set("input_device_name", "Gone Mic");
  w->_refresh_device_dropdown(true);
  EXPECT_EQ(w->input_device_dd->currentIndex(), 1);
  EXPECT_EQ(w->input_device_dd->currentText(), "Gone Mic");
}

TEST_F(SettingsHandlers, DevicePicksAreStoredAndRestartARunningEngineOnce) {
  w->_on_device_choice(true, 0, "Auto: Microphone (USB)");
  w->_on_device_choice(false, 2, "Speakers");
  EXPECT_EQ(cfg_file()["input_device_name"], "");
  EXPECT_EQ(cfg_file()["output_device_name"], "Speakers");
  EXPECT_EQ(lines(), (QStringList{"[SETTINGS] Microphone: Auto", "[SETTINGS] Headphones: Speakers"}));
  QTest::qWait(900);
  EXPECT_TRUE(w->toggles.empty());  // the engine was off

  w->engine_running = true;
  w->engine_delays.restart = 5;  // the restart's stop and start toggles come 5 ms apart
  w->clock.restart();
  w->_on_device_choice(false, 1, "Headphones (USB)");
  QTest::qWait(500);
  w->_on_device_choice(false, 2, "Speakers");
  ASSERT_TRUE(wait_for([&] { return !w->toggles.empty(); }, 3000));
  // The second pick began the wait anew (800 ms from 500 ms); a busy machine (the sanitizer
  // run, every core loaded) may only be late, never early.
  EXPECT_GE(static_cast<double>(w->toggles[0]), 1150.0);
  EXPECT_LT(static_cast<double>(w->toggles[0]), 2500.0);
  QTest::qWait(900);
  EXPECT_EQ(w->toggles.size(), 2u);

  // A restart still pending when the engine is switched off is dropped.
  w->toggles.clear();
  w->_on_device_choice(true, 1, "Microphone (USB)");
  w->engine_running = false;
  QTest::qWait(1000);
  EXPECT_TRUE(w->toggles.empty());
}

// --- The page's backdrop ---

TEST_F(SettingsHandlers, BackdropKeepsTheCardSharpAndDarkensTheRest) {
  w->resize(1400, 1000);
  w->show();
  w->_switch_tab(1);
  QCoreApplication::processEvents();
  QWidget* tab = w->_settings_tab_widget;
  QWidget* card = w->_settings_device_card;
  const QPixmap before = w->grab(QRect(tab->mapTo(w.get(), QPoint(0, 0)), tab->size()));
  w->_blur_settings_behind_dropdown();
  QLabel* label = w->_settings_blur_overlay;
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
  EXPECT_LT(qGray(shown.pixel(below)), qMax(qGray(sharp.pixel(below)), 12));
  // The page's bottom-right corner is cut away; the top-left one stays.
  EXPECT_EQ(shown.pixelColor(tab->width() - 2, tab->height() - 2).alpha(), 0);
  EXPECT_EQ(shown.pixelColor(1, 1).alpha(), 255);

  w->_blur_settings_behind_dropdown();  // a second one replaces the first
  EXPECT_EQ(tab->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 2);  // the old one goes later
  w->_unblur_settings();
  EXPECT_EQ(w->_settings_blur_overlay, nullptr);
  EXPECT_TRUE(wait_for([&] { return tab->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).isEmpty(); }, 2000));
}

TEST_F(SettingsHandlers, NoBackdropWithoutPageOrCardAndALineWhenItFails) {
  w->_settings_device_card = nullptr;
  w->_blur_settings_behind_dropdown();
  EXPECT_EQ(w->_settings_blur_overlay, nullptr);
  EXPECT_TRUE(lines().isEmpty());

  auto* empty_tab = new SettingsBG(w.get());
  empty_tab->resize(0, 0);
  w->_settings_tab_widget = empty_tab;
  auto* card = new Panel(QStringLiteral("AUDIO DEVICES"));
  card->setParent(empty_tab);
  w->_settings_device_card = card;
  w->_blur_settings_behind_dropdown();
  EXPECT_EQ(w->_settings_blur_overlay, nullptr);
  EXPECT_EQ(lines(), QStringList{"[SETTINGS] Blur overlay failed: the Settings page has no size"});
  EXPECT_THROW(settings_backdrop(QPixmap(), QRect(0, 0, 10, 10)), std::runtime_error);
}

}  // namespace
