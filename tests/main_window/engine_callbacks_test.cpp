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
#include "engine/slots/slots.h"
#include "engine/playback/playback.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace registry = vorlix::platform::registry;
namespace fs = std::filesystem;

namespace {

// Gives each test a new MainWindow that starts from no config file and no stored totals, with a
// console and count labels the test can read back. The fixture starts no engine: the tests call
// the window's callbacks directly, some from a second thread, and then compare the activity lines,
// the console, the window's counters and the registry.
class EngineCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    // The file and the key go before the window is built, so totals of an earlier test cannot leak
    // in; several tests expect lifetime counts that start at 0.
    fs::remove(CFG_FILE(), ec);
    registry::delete_key("Software\\Vorlix\\Stats");
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    // The loop runs over the addresses of the window's label pointers, so each assignment sets the
    // window's own member. The window is also the parent and deletes the labels.
    for (QLabel** l :
         {&MainWindowTestAccess::session_recorded_label(*w), &MainWindowTestAccess::lifetime_recorded_label(*w),
          &MainWindowTestAccess::session_played_label(*w), &MainWindowTestAccess::lifetime_played_label(*w)})
      *l = new QLabel(QStringLiteral("0"), w.get());
    // With both off, a capture writes exactly one console line; tests of the chime or the trim
    // switch them on themselves.
    w->cfg->set("capture_notification", false);
    w->cfg->set("auto_trim_enabled", false);
    activity = std::make_unique<QSignalSpy>(MainWindowTestAccess::activity_signals(*w), &ActivitySignals::log_message);
  }
  // Runs after failed tests too, so a temporary resources folder set by one test does not stay in
  // force for the next.
  void TearDown() override { set_resources_folder_for_tests(QString()); }

  // The activity lines without their "[HH:MM] " stamp.
  QStringList activity_lines() {
    // Lines logged by actions still waiting in the event queue have to arrive before the spy is
    // read.
    QCoreApplication::processEvents();
    QStringList out;
    for (const QList<QVariant>& args : *activity) out << args.at(0).toString().mid(8);
    // Emptying the spy makes each call return only the lines since the previous one, so a test can
    // check its steps one by one.
    activity->clear();
    return out;
  }
  // Returns the whole console each time, without the 11 characters in front of each line. Unlike
  // activity_lines() it clears nothing, so a test that wants only new lines clears the console
  // first.
  QStringList console_lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  // Reads the registry, not the window's counters, so it shows what was really stored. An empty
  // result equals no number, so a missing value fails the comparison.
  static std::optional<std::uint64_t> stored(const char* name) {
    return registry::query_value("Software\\Vorlix\\Stats", name).value.as_number();
  }

  std::unique_ptr<MainWindow> w;
  // Declared after the window, so it is destroyed first, while the object it listens to still
  // exists.
  std::unique_ptr<QSignalSpy> activity;
};

TEST_F(EngineCallbacks, ACaptureWithBothSettingsOff) {
  w->current_profile = 3;
  // A start other than 0 separates the two counts: after one capture the session count is 1, and
  // the lifetime count is 42 in the member, the registry and the label.
  MainWindowTestAccess::lifetime_recorded(*w) = 41;
  // A fixed clock lets the capture time be compared exactly; the half second has an exact double
  // value.
  MainWindowTestAccess::wall_clock(*w) = [] { return 1700000000.5; };
  MainWindowTestAccess::_on_capture(*w, 5);
  EXPECT_EQ(MainWindowTestAccess::session_clips_recorded(*w), 1);
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded(*w), 42);
  EXPECT_EQ(stored("TotalRecorded"), 42u);
  // No events are processed before this read: for a call on the window's own thread, the labels
  // are already up to date when it returns.
  EXPECT_EQ(MainWindowTestAccess::session_recorded_label(*w)->text(), "1");
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded_label(*w)->text(), "42");
  EXPECT_EQ(MainWindowTestAccess::last_events(*w).capture_slot, 5);
  EXPECT_EQ(MainWindowTestAccess::last_capture_time(*w), 1700000000.5);
  EXPECT_EQ(activity_lines(), QStringList{"Recorded to Profile 3, Slot 5"});
  EXPECT_EQ(console_lines(), QStringList{"Recorded to Profile 3, Slot 5"});  // no sound, no trim
  EXPECT_EQ(MainWindowTestAccess::session_clips_played(*w), 0);
}

// A capture that heard nothing over a slot's clip: the feed, the console and the overlay's
// last capture say so; nothing was recorded, so no count moves and no trim or chime follows.
TEST_F(EngineCallbacks, ACaptureThatKeptTheClipIsToldAndNotCounted) {
  w->current_profile = 2;
  // Switched on against the fixture's defaults; with the trim off, the single console line below
  // would not prove that this path skips it.
  w->cfg->set("capture_notification", true);
  w->cfg->set("auto_trim_enabled", true);
  MainWindowTestAccess::wall_clock(*w) = [] { return 1700000000.5; };
  MainWindowTestAccess::_on_capture_kept(*w, 4);
  EXPECT_EQ(activity_lines(), QStringList{"Capture to Profile 2, Slot 4 heard nothing - clip kept"});
  EXPECT_EQ(console_lines(), QStringList{"Capture to Profile 2, Slot 4 heard nothing - clip kept"});
  // The feed's row, at the width the window gives the feed, reads whole under its own tag.
  w->show();
  QCoreApplication::processEvents();
  // Grabbing paints the feed at its current width; the image is dropped, and the row's elided text
  // is read afterwards.
  ActivityFeed* feed = MainWindowTestAccess::activity_log(*w);
  (void)feed->grab();
  const ActivityFeed::Row& row = feed->items().front();
  EXPECT_EQ(row.kind, "kept");
  // Equal texts mean that nothing was cut off to fit the width.
  EXPECT_EQ(row.elided.toStdString(), row.text.toStdString()) << "feed width " << feed->width();
  // The feed words the event in its own way: the activity line starts with "Capture to Profile 2",
  // the row with "Heard nothing".
  EXPECT_TRUE(row.text.startsWith("Heard nothing")) << row.text.toStdString();
  const LastEvents events = MainWindowTestAccess::last_events(*w);
  EXPECT_EQ(events.capture_slot, 4);
  EXPECT_EQ(events.capture_time, 1700000000.5);
  EXPECT_TRUE(events.capture_silent);
  EXPECT_TRUE(events.capture_kept);
  EXPECT_EQ(MainWindowTestAccess::session_clips_recorded(*w), 0);
  // The next capture that is saved is no longer "kept".
  w->cfg->set("capture_notification", false);
  w->cfg->set("auto_trim_enabled", false);
  // The same slot again, so only the kind of capture can have cleared the flag.
  MainWindowTestAccess::_on_capture(*w, 4);
  EXPECT_FALSE(MainWindowTestAccess::last_events(*w).capture_kept);
}

// _on_playback counts a play and records it as the last one; _on_local_playback only writes an
// activity line.
TEST_F(EngineCallbacks, PlaysCountOnlyIntoTheChat) {
  MainWindowTestAccess::_on_playback(*w, 0, "");
  EXPECT_EQ(MainWindowTestAccess::last_events(*w).playback_effect, "");
  MainWindowTestAccess::_on_playback(*w, 0, "Wobble");
  EXPECT_EQ(MainWindowTestAccess::last_events(*w).playback_effect, "Wobble");
  EXPECT_EQ(MainWindowTestAccess::last_events(*w).playback_slot, 0);
  EXPECT_EQ(MainWindowTestAccess::session_clips_played(*w), 2);
  EXPECT_EQ(stored("TotalPlayed"), 2u);
  EXPECT_EQ(MainWindowTestAccess::session_played_label(*w)->text(), "2");
  EXPECT_EQ(MainWindowTestAccess::lifetime_played_label(*w)->text(), "2");
  EXPECT_EQ(activity_lines(), (QStringList{"Played Profile 1, Slot 0", "Played Profile 1, Slot 0 - Wobble"}));

  // The last counted play was slot 0 and the local plays use slot 2, so a local play that
  // overwrote the last event would show in the comparison.
  const LastEvents before = MainWindowTestAccess::last_events(*w);
  MainWindowTestAccess::_on_local_playback(*w, 2, "Local");
  // An empty effect gives the same line as "Local"; a longer name such as "Local Reversed" is
  // shown whole.
  MainWindowTestAccess::_on_local_playback(*w, 2, "");
  MainWindowTestAccess::_on_local_playback(*w, 2, "Local Reversed");
  EXPECT_EQ(activity_lines(), (QStringList{"Played Profile 1, Slot 2 - Local", "Played Profile 1, Slot 2 - Local",
                                           "Played Profile 1, Slot 2 - Local Reversed"}));
  EXPECT_EQ(MainWindowTestAccess::session_clips_played(*w), 2);
  EXPECT_EQ(MainWindowTestAccess::last_events(*w).playback_slot, before.playback_slot);
  EXPECT_EQ(MainWindowTestAccess::last_events(*w).playback_time, before.playback_time);
  EXPECT_EQ(MainWindowTestAccess::session_played_label(*w)->text(), "2");
}

// What the engine could not do reaches the feed and a notice: a capture that was not saved
// (with its reason), and a slot file that cannot be read (by name, once however often the
// slots are loaded again); neither counts as a recording or a play.
TEST_F(EngineCallbacks, AnUnsavedCaptureAndAnUnreadableSlotAreShown) {
  namespace engine = vorlix::vorlix_engine_embeddable;
  auto& popups = detail::OPEN_POPUPS();
  // Takes the newest open notice, closes it and returns its title with the text of its labels,
  // each followed by a newline. Two empty strings mean that no notice was open.
  auto take_notice = [&]() -> std::pair<QString, QString> {
    QCoreApplication::processEvents();
    if (popups.empty()) return {};
    QDialog* d = popups.back();
    QString text;
    for (QLabel* l : d->findChildren<QLabel*>()) text += l->text() + QLatin1Char('\n');
    const QString title = d->windowTitle();
    d->reject();
    // processEvents() may leave deferred deletions waiting, so they are sent here; the title and
    // text were copied before the dialog could go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    popups.clear();
    return {title, text};
  };
  // The popup list is not part of the fixture, so entries from before this test are dropped first.
  popups.clear();
  // From here the reports travel through the engine's registered callbacks instead of direct calls
  // to the window.
  MainWindowTestAccess::_register_engine_callbacks(*w);

  // The engine's reason says what the slot holds now; the notice adds only that a clip kept
  // in memory plays from there. (The notice shows each paragraph as a label of its own.)
  struct Unsaved {
    const char* why;
    bool kept;
    // Expected label texts in the form take_notice() joins them. The newline at the front of the
    // second case requires the paragraph to begin a label of its own, after another one.
    QString paragraphs;
  };
  const std::vector<Unsaved> unsaved = {
      {"slot2.wav could not be written (No space left on device); the file still holds the previous recording", true,
       "The clip captured into slot 2 was not saved: slot2.wav could not be written (No space left on device); the "
       "file still holds the previous recording.\nIt plays from memory until the slot is loaded again.\n"},
      {"the capture stream is not running; the slot stays empty", false,
       "\nThe clip captured into slot 2 was not saved: the capture stream is not running; the slot stays empty.\n"},
  };
  QString title, text;
  for (const Unsaved& u : unsaved) {
    SCOPED_TRACE(u.why);
    engine::report_capture_error(2, u.why, u.kept);
    EXPECT_EQ(activity_lines(), QStringList{"Capture to Profile 1, Slot 2 not saved"});
    std::tie(title, text) = take_notice();
    EXPECT_EQ(title, "Capture Not Saved");
    EXPECT_TRUE(text.contains(u.paragraphs)) << text.toStdString();
    EXPECT_FALSE(text.contains("keeps its previous recording")) << text.toStdString();
  }
  EXPECT_EQ(MainWindowTestAccess::session_clips_recorded(*w), 0);

  const fs::path bank = APPDIR() / "profiles" / "profile_1_data";
  fs::create_directories(bank);
  // The file exists but holds plain text, so the slot is unreadable rather than empty.
  vorlix::testing::put(bank / "slot5.wav", "not a sound file");
  engine::set_active_profile(1);
  EXPECT_EQ(activity_lines(), QStringList{"Profile 1, Slot 5 unreadable"});
  std::tie(title, text) = take_notice();
  EXPECT_EQ(title, "Recording Unreadable");
  EXPECT_TRUE(text.contains(QString::fromStdString((bank / "slot5.wav").string()))) << text.toStdString();
  // Loading again and playing the broken slot must add no line, no second notice and no play.
  engine::load_slots();
  engine::play_slot(5);
  EXPECT_TRUE(activity_lines().isEmpty());
  EXPECT_TRUE(take_notice().first.isEmpty());
  EXPECT_EQ(MainWindowTestAccess::session_clips_played(*w), 0);
  // The callbacks are removed before the fixture destroys the window they report to, and before
  // the last load below, which then reports to nobody.
  engine::set_capture_error_callback(nullptr);
  engine::set_slot_error_callback(nullptr);
  fs::remove_all(bank);
  // Loading after the folder is gone keeps this test's slots from staying in the engine for later
  // tests.
  engine::load_slots();
}

TEST_F(EngineCallbacks, StopPauseAndResumeLines) {
  w->current_profile = 2;
  MainWindowTestAccess::_on_stop_playback(*w);
  MainWindowTestAccess::_on_pause_resume(*w, 4, "paused", "");
  MainWindowTestAccess::_on_pause_resume(*w, 4, "resumed", "");
  MainWindowTestAccess::_on_pause_resume(*w, 4, "resumed_with_effect", "Reversed");
  MainWindowTestAccess::_on_pause_resume(*w, 4, "Paused", "");  // the comparison is exact
  // An unknown action is dropped even when it carries an effect: six calls here give four lines.
  MainWindowTestAccess::_on_pause_resume(*w, 4, "stopped", "x");
  EXPECT_EQ(activity_lines(), (QStringList{"Playback stopped", "Paused Profile 2, Slot 4", "Resumed Profile 2, Slot 4",
                                           "Resumed Profile 2, Slot 4 - Reversed"}));
}

TEST_F(EngineCallbacks, LabelActionsCarryTheirOwnCounts) {
  QSignalSpy calls(MainWindowTestAccess::activity_signals(*w), &ActivitySignals::gui_call);
  std::thread hook([&] {
    MainWindowTestAccess::_on_capture(*w, 1);
    MainWindowTestAccess::_on_capture(*w, 2);
  });
  // The join comes before the spy is read, as the spy is filled on the hook's thread.
  hook.join();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(MainWindowTestAccess::session_recorded_label(*w)->text(), "0");  // nothing ran on the hook's thread
  // An action that read the counter when it ran would show 100. The two queued actions carry 1 and
  // 2 instead, and the later one leaves "2".
  MainWindowTestAccess::session_clips_recorded(*w) = 100;  // the actions do not read the counter again
  QCoreApplication::processEvents();
  EXPECT_EQ(MainWindowTestAccess::session_recorded_label(*w)->text(), "2");
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded_label(*w)->text(), "2");
}

TEST_F(EngineCallbacks, TwoHookThreadsNeverLoseACount) {
  constexpr int kEach = 60;
  // The fixture's spy on the activity lines appends to its list in the emitting thread, with
  // no lock: two threads logging at once would race inside it. This test counts, it reads no lines.
  activity.reset();
  // Each thread makes 60 captures and 60 plays, so each total must end at 120; the remainder keeps
  // the slot between 0 and 9.
  auto run = [&] {
    for (int i = 0; i < kEach; ++i) {
      MainWindowTestAccess::_on_capture(*w, i % 10);
      MainWindowTestAccess::_on_playback(*w, i % 10, "");
    }
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  EXPECT_EQ(MainWindowTestAccess::session_clips_recorded(*w), 2 * kEach);
  EXPECT_EQ(MainWindowTestAccess::lifetime_played(*w), 2 * kEach);
  // The stored total also depends on the order of writes: if one thread stored 119 after the other
  // had stored 120, the counter would be right and the registry wrong.
  EXPECT_EQ(stored("TotalRecorded"), 2u * kEach);
  EXPECT_EQ(stored("TotalPlayed"), 2u * kEach);
}

TEST_F(EngineCallbacks, TheFavoriteHotkeyHandsTheSlotToTheGuiThread) {
  const fs::path bank = MainWindowTestAccess::get_active_profile_bank_dir(*w);
  const fs::path favorite = MainWindowTestAccess::get_favorites_dir(*w) / "slot7_favorite.wav";
  // A copy left from before would make the later check pass without anything being saved.
  fs::remove(favorite);
  { std::ofstream(bank / "slot7.wav", std::ios::binary) << "RIFF"; }
  std::thread hook([&] { MainWindowTestAccess::_on_save_favorite_hotkey(*w, 7); });
  hook.join();
  EXPECT_FALSE(fs::exists(favorite));  // not on the hook's thread
  QCoreApplication::processEvents();
  EXPECT_TRUE(fs::exists(favorite));
  EXPECT_EQ(console_lines(), (QStringList{"[DEBUG] About to save favorite for slot 7", "Slot 7 saved as favorite"}));
  fs::remove(bank / "slot3.wav");
  // Calls the GUI thread's half directly, so no hook thread or event processing is needed.
  MainWindowTestAccess::_save_favorite_from_hotkey(*w, 3);  // an empty slot: nothing saved, nothing shown
  EXPECT_FALSE(fs::exists(MainWindowTestAccess::get_favorites_dir(*w) / "slot3_favorite.wav"));
  fs::remove(favorite);
  fs::remove(bank / "slot7.wav");
}

TEST_F(EngineCallbacks, NotificationSoundMissingOrDamaged) {
  QTemporaryDir dir;
  // The new folder is empty, so the sound is missing until the loop below writes one.
  set_resources_folder_for_tests(dir.path());
  w->cfg->set("capture_notification", true);
  MainWindowTestAccess::_on_capture(*w, 0);  // missing: the warning, and the capture goes on
  const QString path = QDir(dir.path()).filePath("audio/cap_notif.wav");
  EXPECT_EQ(console_lines(),
            (QStringList{"Recorded to Profile 1, Slot 0", "[WARNING] Notification sound not found: " + path}));

  QDir(dir.path()).mkpath("audio");
  // One empty file and one of 16 bytes with a RIFF/WAVE start but no usable sound. The length is
  // given because the text holds zero bytes; without it the string would end after 5 characters.
  for (const std::string& bytes : {std::string(), std::string("RIFF\x10\x00\x00\x00WAVEjunk", 16)}) {
    MainWindowTestAccess::console(*w)->clear();
    vorlix::testing::put(path.toStdString(), bytes);
    // Called without a capture, so the error is the only line in the cleared console.
    MainWindowTestAccess::_play_notification_sound(*w);
    const QStringList got = console_lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith("[ERROR] Failed to play notification sound: ")) << got[0].toStdString();
  }
}

TEST_F(EngineCallbacks, TheShippedSoundIsAShortChime) {
  const QString path = resource_path(QStringLiteral("audio/cap_notif.wav"));
  const std::string bytes = vorlix::testing::slurp(path.toStdString());
  // A plain PCM WAV header takes 44 bytes, so a longer file holds something beyond it.
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
}

TEST_F(EngineCallbacks, AutoTrimStartsAWorkerForTheProfilesSlotFolder) {
  w->current_profile = 4;
  w->cfg->set("auto_trim_enabled", true);
  // Very short waits let the worker give up on the absent file quickly.
  MainWindowTestAccess::auto_trim_timings(*w) = {std::chrono::milliseconds(1), std::chrono::milliseconds(1), 3};
  MainWindowTestAccess::_on_capture(*w, 8);
  // The worker reports from its own run, so the console is read only after it has finished.
  MainWindowTestAccess::auto_trim_workers(*w).wait_idle();
  // The test never creates this file, so the worker's message names the path it looked for, which
  // shows that the folder follows current_profile.
  const fs::path expected = APPDIR() / "profiles" / "profile_4_data" / "slot8.wav";
  EXPECT_EQ(console_lines(), (QStringList{"Recorded to Profile 4, Slot 8",
                                          "[AUTO-TRIM] File not found: " + QString::fromStdString(expected.string())}));
}

}  // namespace
