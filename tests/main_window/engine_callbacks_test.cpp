// The window's side of the engine callbacks: counts, the registry, the labels through actions
// that carry their own counts, the activity lines, the last events, the favorite hand-off
// and the notification sound's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "app/resources.h"
#include "app/support/files.h"
#include "engine/capture/capture.h"
#include "engine/slots.h"
#include "engine/playback/playback.h"
#include "main_window/main_window.h"
#include "platform/registry.h"

using namespace vorlix::vorlix_gui_qt;
namespace registry = vorlix::platform::registry;
namespace fs = std::filesystem;

namespace {

class EngineCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    registry::delete_key("Software\\Vorlix\\Stats");
    w = std::make_unique<MainWindow>();
    w->console = new QPlainTextEdit(w.get());
    for (QLabel** l : {&w->session_recorded_label, &w->lifetime_recorded_label, &w->session_played_label,
                       &w->lifetime_played_label})
      *l = new QLabel(QStringLiteral("0"), w.get());
    w->cfg->set("capture_notification", false);
    w->cfg->set("auto_trim_enabled", false);
    activity = std::make_unique<QSignalSpy>(w->activity_signals, &ActivitySignals::log_message);
  }
  void TearDown() override { set_resources_folder_for_tests(QString()); }

  // The activity lines without their "[HH:MM] " stamp.
  QStringList activity_lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (const QList<QVariant>& args : *activity) out << args.at(0).toString().mid(8);
    activity->clear();
    return out;
  }
  QStringList console_lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = w->console->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  static std::optional<std::uint64_t> stored(const char* name) {
    return registry::query_value("Software\\Vorlix\\Stats", name).value.as_number();
  }

  std::unique_ptr<MainWindow> w;
  std::unique_ptr<QSignalSpy> activity;
};

TEST_F(EngineCallbacks, ACaptureWithBothSettingsOff) {
  w->current_profile = 3;
  w->lifetime_recorded = 41;
  w->wall_clock = [] { return 1700000000.5; };
  w->_on_capture(5);
  EXPECT_EQ(w->session_clips_recorded, 1);
  EXPECT_EQ(w->lifetime_recorded, 42);
  EXPECT_EQ(stored("TotalRecorded"), 42u);
  EXPECT_EQ(w->session_recorded_label->text(), "1");
  EXPECT_EQ(w->lifetime_recorded_label->text(), "42");
  EXPECT_EQ(w->last_events().capture_slot, 5);
  EXPECT_EQ(w->last_capture_time(), 1700000000.5);
  EXPECT_EQ(activity_lines(), QStringList{"Recorded to Profile 3, Slot 5"});
  EXPECT_EQ(console_lines(), QStringList{"Recorded to Profile 3, Slot 5"});  // no sound, no trim
  EXPECT_EQ(w->session_clips_played, 0);
}

TEST_F(EngineCallbacks, PlaysCountOnlyIntoTheChat) {
  w->_on_playback(0, "");
  EXPECT_EQ(w->last_events().playback_effect, "");
  w->_on_playback(0, "Wobble");
  EXPECT_EQ(w->last_events().playback_effect, "Wobble");
  EXPECT_EQ(w->last_events().playback_slot, 0);
  EXPECT_EQ(w->session_clips_played, 2);
  EXPECT_EQ(stored("TotalPlayed"), 2u);
  EXPECT_EQ(w->session_played_label->text(), "2");
  EXPECT_EQ(w->lifetime_played_label->text(), "2");
  EXPECT_EQ(activity_lines(), (QStringList{"Played Profile 1, Slot 0", "Played Profile 1, Slot 0 - Wobble"}));

  const LastEvents before = w->last_events();
  w->_on_local_playback(2, "Local");
  w->_on_local_playback(2, "");
  w->_on_local_playback(2, "Local Reversed");
  EXPECT_EQ(activity_lines(), (QStringList{"Played Profile 1, Slot 2 - Local", "Played Profile 1, Slot 2 - Local",
                                           "Played Profile 1, Slot 2 - Local Reversed"}));
  EXPECT_EQ(w->session_clips_played, 2);
  EXPECT_EQ(w->last_events().playback_slot, before.playback_slot);
  EXPECT_EQ(w->last_events().playback_time, before.playback_time);
  EXPECT_EQ(w->session_played_label->text(), "2");
}

// What the engine could not do reaches the feed and a notice: a capture that was not saved
// (with its reason), and a slot file that cannot be read (by name, once however often the
// slots are loaded again); neither counts as a recording or a play.
TEST_F(EngineCallbacks, AnUnsavedCaptureAndAnUnreadableSlotAreShown) {
  namespace engine = vorlix::vorlix_engine_embeddable;
  auto& popups = detail::OPEN_POPUPS();
  auto take_notice = [&]() -> std::pair<QString, QString> {
    QCoreApplication::processEvents();
    if (popups.empty()) return {};
    QDialog* d = popups.back();
    QString text;
    for (QLabel* l : d->findChildren<QLabel*>()) text += l->text() + QLatin1Char('\n');
    const QString title = d->windowTitle();
    d->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    popups.clear();
    return {title, text};
  };
  popups.clear();
  w->_register_engine_callbacks();

  engine::report_capture_error(2, "slot2.wav could not be written (No space left on device)", true);
  EXPECT_EQ(activity_lines(), QStringList{"Capture to Profile 1, Slot 2 not saved"});
  auto [title, text] = take_notice();
  EXPECT_EQ(title, "Capture Not Saved");
  EXPECT_TRUE(text.contains("slot 2 was not saved")) << text.toStdString();
  EXPECT_TRUE(text.contains("No space left on device")) << text.toStdString();
  EXPECT_EQ(w->session_clips_recorded, 0);

  const fs::path bank = APPDIR() / "profiles" / "profile_1_data";
  fs::create_directories(bank);
  vorlix::testing::put(bank / "slot5.wav", "not a sound file");
  engine::set_active_profile(1);
  EXPECT_EQ(activity_lines(), QStringList{"Profile 1, Slot 5 unreadable"});
  std::tie(title, text) = take_notice();
  EXPECT_EQ(title, "Recording Unreadable");
  EXPECT_TRUE(text.contains(QString::fromStdString((bank / "slot5.wav").string()))) << text.toStdString();
  engine::load_slots();
  engine::play_slot(5);
  EXPECT_TRUE(activity_lines().isEmpty());
  EXPECT_TRUE(take_notice().first.isEmpty());
  EXPECT_EQ(w->session_clips_played, 0);
  engine::set_capture_error_callback(nullptr);
  engine::set_slot_error_callback(nullptr);
  fs::remove_all(bank);
  engine::load_slots();
}

TEST_F(EngineCallbacks, StopPauseAndResumeLines) {
  w->current_profile = 2;
  w->_on_stop_playback();
  w->_on_pause_resume(4, "paused", "");
  w->_on_pause_resume(4, "resumed", "");
  w->_on_pause_resume(4, "resumed_with_effect", "Reversed");
  w->_on_pause_resume(4, "Paused", "");  // the comparison is exact
  w->_on_pause_resume(4, "stopped", "x");
  EXPECT_EQ(activity_lines(), (QStringList{"Playback stopped", "Paused Profile 2, Slot 4", "Resumed Profile 2, Slot 4",
                                           "Resumed Profile 2, Slot 4 - Reversed"}));
}

TEST_F(EngineCallbacks, LabelActionsCarryTheirOwnCounts) {
  QSignalSpy calls(w->activity_signals, &ActivitySignals::gui_call);
  std::thread hook([&] {
    w->_on_capture(1);
    w->_on_capture(2);
  });
  hook.join();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(w->session_recorded_label->text(), "0");  // nothing ran on the hook's thread
  w->session_clips_recorded = 100;                    // the actions do not read the counter again
  QCoreApplication::processEvents();
  EXPECT_EQ(w->session_recorded_label->text(), "2");
  EXPECT_EQ(w->lifetime_recorded_label->text(), "2");
}

TEST_F(EngineCallbacks, TwoHookThreadsNeverLoseACount) {
  constexpr int kEach = 60;
  auto run = [&] {
    for (int i = 0; i < kEach; ++i) {
      w->_on_capture(i % 10);
      w->_on_playback(i % 10, "");
    }
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  EXPECT_EQ(w->session_clips_recorded, 2 * kEach);
  EXPECT_EQ(w->lifetime_played, 2 * kEach);
  EXPECT_EQ(stored("TotalRecorded"), 2u * kEach);
  EXPECT_EQ(stored("TotalPlayed"), 2u * kEach);
}

TEST_F(EngineCallbacks, TheFavoriteHotkeyHandsTheSlotToTheGuiThread) {
  const fs::path bank = w->get_active_profile_bank_dir();
  const fs::path favorite = w->get_favorites_dir() / "slot7_favorite.wav";
  fs::remove(favorite);
  { std::ofstream(bank / "slot7.wav", std::ios::binary) << "RIFF"; }
  std::thread hook([&] { w->_on_save_favorite_hotkey(7); });
  hook.join();
  EXPECT_FALSE(fs::exists(favorite));  // not on the hook's thread
  QCoreApplication::processEvents();
  EXPECT_TRUE(fs::exists(favorite));
  EXPECT_EQ(console_lines(), (QStringList{"[DEBUG] About to save favorite for slot 7", "Slot 7 saved as favorite"}));
  fs::remove(bank / "slot3.wav");
  w->_save_favorite_from_hotkey(3);  // an empty slot: nothing saved, nothing shown
  EXPECT_FALSE(fs::exists(w->get_favorites_dir() / "slot3_favorite.wav"));
  fs::remove(favorite);
  fs::remove(bank / "slot7.wav");
}

TEST_F(EngineCallbacks, NotificationSoundMissingOrDamaged) {
  QTemporaryDir dir;
  set_resources_folder_for_tests(dir.path());
  w->cfg->set("capture_notification", true);
  w->_on_capture(0);  // missing: the warning, and the capture goes on
  const QString path = QDir(dir.path()).filePath("audio/cap_notif.wav");
  EXPECT_EQ(console_lines(),
            (QStringList{"Recorded to Profile 1, Slot 0", "[WARNING] Notification sound not found: " + path}));

  QDir(dir.path()).mkpath("audio");
  for (const std::string& bytes : {std::string(), std::string("RIFF\x10\x00\x00\x00WAVEjunk", 16)}) {
    w->console->clear();
    vorlix::testing::put(path.toStdString(), bytes);
    w->_play_notification_sound();
    const QStringList got = console_lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith("[ERROR] Failed to play notification sound: ")) << got[0].toStdString();
  }
}

TEST_F(EngineCallbacks, TheShippedSoundIsAShortChime) {
  const QString path = resource_path(QStringLiteral("audio/cap_notif.wav"));
  const std::string bytes = vorlix::testing::slurp(path.toStdString());
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
}

TEST_F(EngineCallbacks, AutoTrimStartsAWorkerForTheProfilesSlotFolder) {
  w->current_profile = 4;
  w->cfg->set("auto_trim_enabled", true);
  w->auto_trim_timings = {std::chrono::milliseconds(1), std::chrono::milliseconds(1), 3};
  w->_on_capture(8);
  w->auto_trim_workers.wait_idle();
  const fs::path expected = APPDIR() / "profiles" / "profile_4_data" / "slot8.wav";
  EXPECT_EQ(console_lines(), (QStringList{"Recorded to Profile 4, Slot 8",
                                          "[AUTO-TRIM] File not found: " + QString::fromStdString(expected.string())}));
}

}  // namespace
