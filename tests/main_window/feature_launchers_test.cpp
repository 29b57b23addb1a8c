// The overlay's state record and the overlay's creation, the feature-dialog launchers with
// their backdrops, the Discord question, the auto-trim settings reread, the agreement viewers
// and the audio setup's two steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/support/widget_waits.h"
#include "dialogs/presence/discord_presence.h"
#include "engine/slots/slots.h"
#include "engine/capture/wav_writer.h"
#include "kit/notice_dialog.h"
#include "main_window/main_window.h"
#include "main_window/support/launch_rig.h"
#include "overlay/overlay_window.h"
#include "platform/keyboard_hook_sim.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using namespace vorlix::testing;
namespace fs = std::filesystem;
namespace ov = vorlix::overlay_ui;
using json = vorlix::common::json;

namespace {

// The tests never pick another profile, so their slot files go into the folder of profile 1.
fs::path bank() { return data_folder() / "profiles" / "profile_1_data"; }

// Writes a constant tone of 4800 samples at 0.25 as slot k. The stream is a temporary that closes
// at the end of its statement, so the file is complete on disk when this returns and a window
// built next can find it.
void write_slot(int k) {
  fs::create_directories(bank());
  const std::vector<float> tone(4800, 0.25f);
  std::ofstream(bank() / ("slot" + std::to_string(k) + ".wav"), std::ios::binary)
      << vorlix::vorlix_engine_embeddable::slot_wav_bytes(tone.data(), tone.size());
}

using FeatureLaunchersTest = CleanFoldersTest;

// Builds the expected slot flags by index: only({1, 3}) gives ten entries with just indexes 1 and
// 3 true. The numbers must lie in 0 to 9, because operator[] does not check them.
std::vector<bool> only(std::initializer_list<int> held) {
  std::vector<bool> v(10, false);
  for (int k : held) v[static_cast<std::size_t>(k)] = true;
  return v;
}

// Nothing here sets engine_running or activates a profile, so the flags for slots 1 and 3 can only
// come from the two files. The other values are what an untouched config gives: volume 100 and
// length 3.
TEST_F(FeatureLaunchersTest, StateWithTheEngineOffComesFromTheSlotFiles) {
  write_slot(1);
  write_slot(3);
  MainWindow w;
  const ov::OverlayState st = MainWindowTestAccess::_overlay_state(w);
  EXPECT_FALSE(st.running);
  // A variant equals another only when both hold the same alternative, so this also pins the
  // profile as a number and not as text.
  EXPECT_EQ(st.profile, (std::variant<long long, QString>(1LL)));
  EXPECT_EQ(st.slots_, only({1, 3}));
  EXPECT_EQ(st.uptime, 0);
  EXPECT_FALSE(st.cap_time || st.cap_slot || st.play_time || st.play_slot);
  EXPECT_EQ(st.play_effect, QString());
  EXPECT_EQ(st.volume, 100);
  EXPECT_EQ(st.buffer, (std::variant<long long, double>(3LL)));
  EXPECT_EQ(st.tick, 0);
}

// The order of the first steps is the point of the test: slot 3 is written after the profile was
// activated, so disk and engine memory disagree. Written earlier, it would be loaded too, and the
// test could no longer tell which of the two the state follows.
TEST_F(FeatureLaunchersTest, StateWithTheEngineRunningFollowsItsMemory) {
  write_slot(1);
  vorlix::vorlix_engine_embeddable::set_active_profile(1);  // the engine loads slot 1
  write_slot(3);                                           // on disk, not yet loaded
  ENGINE_AVAILABLE = true;
  MainWindow w;
  // A clock fixed at 1000.0 makes the uptime below exact, however long the test takes.
  MainWindowTestAccess::wall_clock(w) = [] { return 1000.0; };
  w.engine_running = true;
  MainWindowTestAccess::set_last_capture(w, 990.0, 2);
  MainWindowTestAccess::set_last_playback(w, 995.5, 1, QStringLiteral("echo"));
  const ov::OverlayState st = MainWindowTestAccess::_overlay_state(w);
  EXPECT_TRUE(st.running);
  EXPECT_EQ(st.slots_, only({1}));
  EXPECT_EQ(st.uptime, 0);  // no start time
  EXPECT_EQ(st.cap_time, 990.0);
  EXPECT_EQ(st.cap_slot, 2);
  EXPECT_EQ(st.play_slot, 1);
  EXPECT_EQ(st.play_effect, "echo");
  // The start time becomes 957.1, so 42.9 seconds have passed. The expected 42 shows that the
  // uptime is cut to whole seconds, as rounding would give 43.
  MainWindowTestAccess::engine_start_time(w) = 1000.0 - 42.9;
  EXPECT_EQ(MainWindowTestAccess::_overlay_state(w).uptime, 42);
  // Reset before the window is destroyed, so that it does not close believing that an engine is
  // running.
  w.engine_running = false;
}

TEST_F(FeatureLaunchersTest, StoredVolumeIsTruncatedAndLengthKeptAsStored) {
  // A null in volume or length means that the key is not stored at all, which is how the third
  // case reaches the defaults.
  struct Case {
    json volume, length;
    long long want_volume;
    std::variant<long long, double> want_buffer;
  };
  // 150.7 is cut to 150, while a length of 5 stays an integer and 2.5 stays a double. The variant
  // comparison would fail if 5 came back as 5.0.
  for (const Case& c : {Case{150.7, 5, 150, 5LL}, Case{80, 2.5, 80, 2.5}, Case{nullptr, nullptr, 100, 3LL}}) {
    // Runs before the window is built, so that values stored by one case cannot turn up in the
    // next, above all in the case that expects defaults.
    clear_user_files();
    MainWindow w;
    if (!c.volume.is_null()) w.cfg->set("replay_volume", c.volume);
    if (!c.length.is_null()) w.cfg->set("record_length", c.length);
    const ov::OverlayState st = MainWindowTestAccess::_overlay_state(w);
    EXPECT_EQ(st.volume, c.want_volume) << c.volume;
    EXPECT_EQ(st.buffer, c.want_buffer) << c.length;
  }
  MainWindow w;
  w.cfg->set("replay_volume", "loud");
  // Text that is no number is not replaced by the default of 100: the exception reaches the caller
  // of _overlay_state.
  EXPECT_THROW(MainWindowTestAccess::_overlay_state(w), std::invalid_argument);
}

TEST_F(FeatureLaunchersTest, CreatedOverlayIsShownOnlyWhenEnabled) {
  // The simulated hook has to be in place before the first window and overlay exist, so that
  // neither works with the real keyboard.
  vorlix::platform::keyboard_hook::simulated::install();
  for (const bool enabled : {false, true}) {
    MainWindow w;
    w.cfg->set("overlay_enabled", enabled);
    // With the hotkey off, overlay_enabled is the only setting that differs between the two
    // rounds.
    w.cfg->set("overlay_hotkey_enabled", false);
    w._create_overlay();
    auto* overlay = qobject_cast<ov::OverlayWindow*>(MainWindowTestAccess::overlay_window(w).data());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->isVisible(), enabled);
    // The overlay's own wish to be visible must agree with what Qt reports, also when the overlay
    // was created but not shown.
    EXPECT_EQ(overlay->_want_visible, enabled);
  }
}

// --- Launchers ---

TEST_F(FeatureLaunchersTest, SecondRequestRaisesTheOpenDialog) {
  MainWindow w;
  w.show();
  int built = 0;
  // Stored as enabled so that the Discord launcher goes straight to its dialog. Otherwise a
  // question would come first, as the DiscordLaunchTest cases show.
  w.cfg->set("discord_presence_enabled", true);
  // The factory pointer refers to the window's own entry, so assigning through it swaps the dialog
  // that the launcher will build. The window must therefore outlive the table.
  struct Launcher {
    const char* title;
    std::function<QDialog*()>* factory;
    void (MainWindow::*open)();
  };
  const std::vector<Launcher> launchers = {
      {"Wobble Effect Settings", &MainWindowTestAccess::feature_dialogs(w).wobble_settings,
       MainWindowTestAccess::_open_wobble_settings_ptr},
      {"Beatloom Settings", &MainWindowTestAccess::feature_dialogs(w).rap_settings,
       MainWindowTestAccess::_open_rap_settings_ptr},
      {"Auto-Trim Settings", &MainWindowTestAccess::feature_dialogs(w).auto_trim_settings,
       MainWindowTestAccess::_open_auto_trim_settings_ptr},
      {"Discord Rich Presence", &MainWindowTestAccess::feature_dialogs(w).discord_presence,
       MainWindowTestAccess::_open_discord_presence_settings_ptr},
  };
  for (const Launcher& l : launchers) {
    QPointer<QDialog> last;
    const int before = built;
    *l.factory = stand_in(&w, QString::fromLatin1(l.title), &built, &last);
    (w.*l.open)();
    (w.*l.open)();
    // Two requests may add only one build. A second dialog would raise the count by 2 and a second
    // backdrop would show in the next check.
    EXPECT_EQ(built, before + 1) << l.title;
    EXPECT_EQ(backdrops(w), 1) << l.title;
    ASSERT_TRUE(last && last->isVisible());
    last->reject();
    EXPECT_EQ(backdrops(w), 0) << l.title;
  }
  // All four dialogs are closed by now, so this shows that the window keeps one entry per launcher
  // even after closing.
  EXPECT_EQ(w.open_dialogs.size(), 4u);
}

TEST_F(FeatureLaunchersTest, EachDialogTakesOnlyItsOwnBackdrop) {
  MainWindow w;
  w.show();
  int built = 0;
  QPointer<QDialog> wobble, rap;
  MainWindowTestAccess::feature_dialogs(w).wobble_settings =
      stand_in(&w, QStringLiteral("Wobble Effect Settings"), &built, &wobble);
  MainWindowTestAccess::feature_dialogs(w).rap_settings =
      stand_in(&w, QStringLiteral("Beatloom Settings"), &built, &rap);
  MainWindowTestAccess::_open_wobble_settings(w);
  MainWindowTestAccess::_open_rap_settings(w);
  EXPECT_EQ(backdrops(w), 2);
  // One dialog ends with done(1) and the other with reject(), so both ways of closing are seen to
  // remove exactly one backdrop: 2, then 1, then 0.
  wobble->done(1);
  EXPECT_EQ(backdrops(w), 1);
  rap->reject();
  EXPECT_EQ(backdrops(w), 0);
}

// Replaces everything the Discord launcher touches with parts that can be counted or read: the
// checkbox, the profile save and the dialog factory. A test calls answer_question first and the
// launcher second, since the driver must be waiting when the question appears.
class DiscordLaunchTest : public FeatureLaunchersTest {
 protected:
  MainWindow w;
  QCheckBox box;
  int built = 0, box_handler = 0, profile_saves = 0;
  // Answers the notices of this test only: it goes with the test.
  std::unique_ptr<ModalDriver> driver;

  // The Discord question answered by `yes`.
  void answer_question(bool yes) {
    // The answer is captured by value because the driver calls this after answer_question has
    // returned. Dialogs that are not notices are left alone, and the button is found by its exact
    // text.
    driver = std::make_unique<ModalDriver>([yes](QDialog* d) {
      if (auto* notice = qobject_cast<vorlix::popup_kit::NoticeDialog*>(d))
        for (auto* b : notice->buttons)
          if (b->text() == (yes ? "Yes" : "No")) b->click();
    });
  }
  void SetUp() override {
    CleanFoldersTest::SetUp();
    w.show();
    vorlix::discord_presence::PRESENCE_CLIENT_AVAILABLE = true;
    // A fresh manager has no thread yet, so a thread found after the launcher ran was started by
    // it.
    MainWindowTestAccess::discord_presence(w) = std::make_shared<vorlix::discord_presence::DiscordPresenceManager>();
    MainWindowTestAccess::cb_discord_presence(w) = &box;
    // Counts each state change that the box announces, which lets a test tell a silent tick from
    // an ordinary one.
    QObject::connect(&box, &QCheckBox::stateChanged, [this] { ++box_handler; });
    MainWindowTestAccess::save_current_profile(w) = [this] { ++profile_saves; };
    MainWindowTestAccess::feature_dialogs(w).discord_presence =
        stand_in(&w, QStringLiteral("Discord Rich Presence"), &built);
  }
  void TearDown() override {
    // After a Yes the manager has a live thread, which is stopped before the base fixture's own
    // teardown runs.
    MainWindowTestAccess::discord_presence(w)->stop();
    CleanFoldersTest::TearDown();
  }
};

TEST_F(DiscordLaunchTest, AnsweredNoChangesNothing) {
  answer_question(false);
  MainWindowTestAccess::_open_discord_presence_settings(w);
  EXPECT_EQ(w.cfg->get("discord_presence_enabled", false), json(false));
  EXPECT_EQ(MainWindowTestAccess::discord_presence(w)->thread_for_testing(), nullptr);
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(profile_saves, 0);
  EXPECT_EQ(built, 0);
}

TEST_F(DiscordLaunchTest, AnsweredYesEnablesTicksQuietlySavesAndOpens) {
  answer_question(true);
  MainWindowTestAccess::_open_discord_presence_settings(w);
  // Read from the file and not from the store, so the setting is known to have reached the disk.
  EXPECT_EQ(vorlix::common::read_json_file(config_path()).value->value("discord_presence_enabled", json()), json(true));
  EXPECT_NE(MainWindowTestAccess::discord_presence(w)->thread_for_testing(), nullptr);
  EXPECT_TRUE(box.isChecked());
  // The box is ticked, yet its signal never arrived: the launcher must set it without triggering
  // the box's own handler.
  EXPECT_EQ(box_handler, 0);
  EXPECT_EQ(profile_saves, 1);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(backdrops(w), 1);
}

// Three rounds: closed without saving, saved with a good file, and saved with a broken one. Only
// the second may change the store and log a line.
TEST_F(FeatureLaunchersTest, AutoTrimSaveRereadsTheStoreBeforeTheBackdropGoes) {
  MainWindow w;
  w.show();
  int built = 0;
  QPointer<QDialog> dlg;
  MainWindowTestAccess::feature_dialogs(w).auto_trim_settings =
      stand_in(&w, QStringLiteral("Auto-Trim Settings"), &built, &dlg);
  w.cfg->set("auto_trim_threshold_db", -40);

  MainWindowTestAccess::_open_auto_trim_settings(w);
  dlg->reject();  // closed without saving
  EXPECT_FALSE(console_text(w).contains("[AUTO-TRIM] Settings updated"));

  MainWindowTestAccess::_open_auto_trim_settings(w);
  // A copy of the store with one value changed, so the store keeps -40 until the launcher reads
  // the file again.
  json file = w.cfg->data();
  file["auto_trim_threshold_db"] = -55;  // what the dialog's Save writes past the store
  write_json(config_path(), file);
  // -1 means that the line has not been seen. The handler runs while the console text changes and
  // records only the first match, so it catches the number of backdrops at that very moment.
  int backdrops_at_reread = -1;
  QObject::connect(MainWindowTestAccess::console(w), &QPlainTextEdit::textChanged, &w, [&] {
    if (backdrops_at_reread < 0 && console_text(w).contains("Settings updated")) backdrops_at_reread = backdrops(w);
  });
  dlg->done(1);
  EXPECT_EQ(w.cfg->get("auto_trim_threshold_db"), json(-55));
  EXPECT_TRUE(console_text(w).contains("[AUTO-TRIM] Settings updated"));
  EXPECT_EQ(backdrops(w), 0);
  EXPECT_EQ(backdrops_at_reread, 1);  // the line came while the backdrop was still there

  // A file that no longer parses keeps the store's dictionary, and nothing is logged.
  MainWindowTestAccess::_open_auto_trim_settings(w);
  { std::ofstream(config_path()) << "{ broken"; }
  // The console still holds the line from the second round, so searching for it would prove
  // nothing; the whole text is compared instead.
  const QString before = console_text(w);
  dlg->done(1);
  EXPECT_EQ(w.cfg->get("auto_trim_threshold_db"), json(-55));
  EXPECT_EQ(console_text(w), before);
}

TEST_F(FeatureLaunchersTest, AgreementViewersRunOverTheBackdropWhichGoesEvenOnFailure) {
  MainWindow w;
  w.show();
  int during = -1;
  fs::path given;
  MainWindowTestAccess::feature_dialogs(w).eula = [&](const fs::path& appdir) {
    during = backdrops(w);
    given = appdir;
  };
  MainWindowTestAccess::_view_eula(w);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(given, APPDIR());
  EXPECT_EQ(backdrops(w), 0);
  MainWindowTestAccess::feature_dialogs(w).privacy_policy = [](const fs::path&) {
    throw std::runtime_error("no viewer");
  };
  // The viewer's exception passes through the launcher to the caller, and the backdrop still has
  // to be removed on the way out.
  EXPECT_THROW(MainWindowTestAccess::_view_privacy_policy(w), std::runtime_error);
  EXPECT_EQ(backdrops(w), 0);
}

// Overrides the first setup step to note its call and, on request, to fail. The second step is
// replaced through feature_dialogs and writes to the same list, which gives the order of both.
class SetupProbe : public MainWindow {
 public:
  std::vector<std::string> calls;
  bool fail_method = false;
  void _open_audio_method_dialog() override {
    calls.push_back("method");
    if (fail_method) throw std::runtime_error("picker broke");
  }
};

TEST_F(FeatureLaunchersTest, AudioSetupRunsMethodThenDevicesAndReportsFailures) {
  SetupProbe w;
  MainWindowTestAccess::feature_dialogs(w).devices = [&] { w.calls.push_back("devices"); };
  MainWindowTestAccess::_open_audio_setup(w);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"method", "devices"}));

  w.calls.clear();
  w.fail_method = true;
  // The exception must not escape here, unlike with the agreement viewers. It ends the sequence
  // before the devices step and becomes a notice.
  MainWindowTestAccess::_open_audio_setup(w);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"method"}));
  vorlix::popup_kit::NoticeDialog* notice = nullptr;
  // The launcher has returned with the notice still open, so it is looked up among the top-level
  // windows. Hidden notices are passed over.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* n = qobject_cast<vorlix::popup_kit::NoticeDialog*>(top); n && n->isVisible()) notice = n;
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->windowTitle(), "Error");
  EXPECT_TRUE(label_texts(notice).join('|').contains("picker broke"));
  notice->reject();
}

}  // namespace
