// The File menu's import as the user meets it: the file and mode dialogs answered by timers,
// the notices, and the window renewed from the imported active profile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "app/config.h"
#include "common/json_file.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "kit/wave_slider.h"
#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "platform/registry.h"
#include "support/save_dialog.h"
#include "tests/common/support/colliding_names.h"
#include "tests/main_window/support/import_rig.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using vorlix::popup_kit::SelectDialog;
using vorlix::testing::answer_next_modal;
using vorlix::testing::answer_save_dialog;
using vorlix::testing::wav_bytes;

namespace {

class ImportWindow : public ::testing::Test {
 public:
  void SetUp() override {
    data = vorlix::testing::clear_import_data();
    w = vorlix::testing::window_for_import();
    w->current_profile = 2;
    MainWindowTestAccess::switch_profile(*w, 2, true);
    QTest::qWait(30);
    {
      const QSignalBlocker quiet(w->rec_dur_slider);  // no settings push of its own
      w->rec_dur_slider->setValue(5);                 // what the window shows before the import
    }
    MainWindowTestAccess::console(*w)->clear();
  }
  void TearDown() override {
    close_notices();
    vorlix::popup_kit::set_reduce_motion(false);
  }
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text();
    return out;
  }
  // The texts of the open notice titled `title`; empty when none is open.
  QStringList notice(const QString& title) {
    QTest::qWait(30);
    return vorlix::testing::notice_texts(title);
  }
  void close_notices() { vorlix::testing::close_notices(vorlix::testing::CloseBy::CloseEvent); }
  // Runs the import with the file dialog answered by `path` and the mode by `mode` (empty:
  // the mode dialog is cancelled), and waits for its end unless told not to.
  void import(const fs::path& path, const QString& mode, bool wait = true) {
    answer_save_dialog(QString::fromStdString(path.string()));
    if (!path.empty()) {
      answer_next_modal<SelectDialog>([mode](SelectDialog* d) {
        if (mode.isEmpty()) return d->_cancel->click();
        vorlix::testing::click(d->_cards[mode == "overwrite" ? 1 : 0]);
        d->_ok->click();
      });
    }
    MainWindowTestAccess::_import_profiles(*w);
    if (wait) wait_for_end();
    QTest::qWait(30);
  }
  // Until the import running has ended and the window has been renewed (10 s at most).
  static void wait_for_end() {
    for (int i = 0; i < 1000 && file_work_running(); ++i) QTest::qWait(10);
    EXPECT_FALSE(file_work_running()) << "the import did not end";
  }
  fs::path archive() {
    const fs::path p = data / "backups" / "b.vorlix";
    vorlix::testing::make_backup(p, {{"metadata.json", R"({"export_date": "2026-12-16T14:30:05"})"},
                 {"config.json", R"({"record_length": 17})"},
                 {"profiles/profile_2.json",
                  R"({"profile_num": 2, "settings": {"record_length": 17, "replay_volume": 150}})"},
                 {"profiles/profile_2_data/slot0.wav", wav_bytes()},
                 {"profiles/profile_2_data/slot1.wav", "not audio"}});
    return p;
  }
  fs::path data;
  std::unique_ptr<MainWindow> w;
};

TEST_F(ImportWindow, CancelledDialogsChangeNothingAndSayNothing) {
  import(fs::path(), QString());  // the file dialog cancelled
  const fs::path p = archive();
  import(p, QString());  // the mode dialog cancelled
  EXPECT_TRUE(lines().isEmpty()) << lines().join("\n").toStdString();
  EXPECT_FALSE(fs::exists(data / "profiles/profile_2.json"));
  EXPECT_TRUE(notice("Import Complete").isEmpty());
}

TEST_F(ImportWindow, ARefusedArchiveIsAnImportError) {
  const fs::path bad = data / "backups" / "bad.vorlix";
  std::ofstream(bad) << "not a zip archive";
  import(bad, "merge");
  const QStringList texts = notice("Import Error");
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.join("\n").contains("Import failed:\n"));
  ASSERT_EQ(lines().size(), 1) << lines().join("\n").toStdString();
  EXPECT_TRUE(lines()[0].contains("[ERROR] Import failed: "));
  EXPECT_EQ(w->rec_dur_slider->value(), 5);
}

// A member's name is the backup maker's choice: a blank line in it must not open a panel of
// its own inside the notice (one that reads like a success), nor a direction control turn the
// name round; both show as escapes, in the notice and on the console's one line.
TEST_F(ImportWindow, AMembersLineBreaksAndDirectionControlsShowAsEscapes) {
  const fs::path bad = data / "backups" / "odd.vorlix";
  const std::string name =
      "profiles/profile_2_data/../gnp\u202E.exe\n\nImport successful! (merged)\n\nProfiles: 9\nslot0.wav";
  vorlix::testing::make_backup(bad, {{"config.json", R"({"record_length": 17})"}, {name, wav_bytes()}});
  import(bad, "merge");
  const QStringList texts = notice("Import Error");
  ASSERT_FALSE(texts.isEmpty());
  const QString all = texts.join("|");
  EXPECT_TRUE(all.contains(QStringLiteral("gnp\\u202E.exe\\n\\nImport successful!"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QChar(0x202E)));
  for (const QString& t : texts) {
    for (const QString& line : t.split(QRegularExpression(QStringLiteral("\n|<br\\s*/?>"))))
      EXPECT_FALSE(line.trimmed().startsWith(QStringLiteral("Import successful!"))) << t.toStdString();
  }
  ASSERT_EQ(lines().size(), 1) << lines().join("\n").toStdString();
  EXPECT_FALSE(lines()[0].contains(QChar(0x202E)));
}

TEST_F(ImportWindow, TheImportedActiveProfileReachesTheSlidersAndTheNextSave) {
  import(archive(), "merge");
  // The notice sets each paragraph in a label of its own, its lines joined by <br>.
  const QStringList texts = notice("Import Complete");
  const QString text = texts.join("\n");
  EXPECT_TRUE(texts.contains("Import successful! (merged)")) << text.toStdString();
  EXPECT_TRUE(texts.contains("Profiles: 1<br>Recordings: 1<br>Favorites: 0<br>Skipped: 1")) << text.toStdString();
  EXPECT_TRUE(texts.contains("Backup Date: 16/12/2026 at 14:30")) << text.toStdString();
  EXPECT_FALSE(text.contains("Engine restarted"));
  EXPECT_TRUE(lines().contains(QString("[IMPORT] Backup imported: 1 profiles, 1 recordings, 0 favorites")) ||
              lines().join("\n").contains("[IMPORT] Backup imported: 1 profiles, 1 recordings, 0 favorites"));
  EXPECT_FALSE(lines().join("\n").contains("Restarting engine"));
  EXPECT_EQ(w->rec_dur_slider->value(), 17);
  EXPECT_EQ(w->vol_replay_slider->value(), 150);
  EXPECT_EQ(w->cfg->get("record_length"), 17);  // the renewed store

  // The next switch saves the imported values into profile 2, not the old ones.
  MainWindowTestAccess::switch_profile(*w, 3);
  QTest::qWait(30);
  const auto saved = vorlix::common::read_json_file(data / "profiles/profile_2.json");
  ASSERT_TRUE(saved.value);
  EXPECT_EQ((*saved.value)["settings"]["record_length"], 17);
  EXPECT_EQ((*saved.value)["settings"]["replay_volume"], 150);
}

// The import runs beside the window: while it stands at its first swap step (held there until
// the window has answered or for ten seconds at most), the window's event loop runs a second
// import, which is refused with a sentence before any dialog, and an upload, refused the
// same way; then the import ends as usual. The backup's settings hold names made to share
// one std::hash value. The same names past the member cap are refused as a settings file.
TEST_F(ImportWindow, TheWindowAnswersWhileAnImportRuns) {
  namespace ba = vorlix::backup_archive;
  using vorlix::test_names::names_sharing_one_std_hash;
  using vorlix::test_names::object_of;
  const std::vector<std::string> names = names_sharing_one_std_hash(140000);
  const fs::path big = data / "backups" / "colliding.vorlix";
  vorlix::testing::make_backup(big, {{"config.json", object_of(names)}});
  import(big, "merge");
  QStringList texts = notice("Import Error");
  EXPECT_TRUE(texts.join("\n").contains("config.json is not a valid settings file")) << texts.join("\n").toStdString();
  close_notices();

  const fs::path p = data / "backups" / "within.vorlix";
  vorlix::testing::make_backup(p, {{"config.json", object_of(std::vector<std::string>(names.begin(), names.begin() + 4000))},
               {"profiles/profile_2_data/slot0.wav", wav_bytes()}});
  const fs::path sound = data / "backups" / "sound.wav";
  std::ofstream(sound, std::ios::binary) << wav_bytes();
  std::atomic<bool> answered{false};
  std::atomic<bool> held{false};
  ba::detail::set_fault_point_for_testing([&](int step) {
    if (step != 0) return;
    held = true;
    QMetaObject::invokeMethod(
        w.get(),
        [&] {
          MainWindowTestAccess::_import_profiles(*w);  // no dialog answers it: refused first
          w->_upload_audio_file_from_path(QString::fromStdString(sound.string()), 2, 5, nullptr);
          answered = true;
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 1000 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  import(p, "merge");
  ba::detail::set_fault_point_for_testing(nullptr);
  EXPECT_TRUE(held);
  EXPECT_TRUE(answered) << "the window did not answer while the import ran";
  EXPECT_TRUE(notice("Import Not Started").join("\n").contains("A backup is still being imported. Try again once it is done."));
  EXPECT_TRUE(notice("Upload Failed").join("\n").contains("A backup is still being imported. Try again once it is done."));
  EXPECT_FALSE(fs::exists(data / "profiles/profile_2_data/slot5.wav"));
  texts = notice("Import Complete");
  EXPECT_TRUE(texts.contains("Import successful! (merged)")) << texts.join("\n").toStdString();
  EXPECT_TRUE(fs::exists(data / "profiles/profile_2_data/slot0.wav"));
  const auto config = vorlix::common::read_json_file(data / "config.json");
  ASSERT_TRUE(config.value) << config.error;
  EXPECT_GE(config.value->size(), 4000u);
}

// From the user's OK to the window's refresh the import is one state: a profile switch, a
// settings switch, a slider, deleting recordings, Reset and a favorite are refused with the
// import's sentence, and a profile switch by hotkey is held. The import's end runs while
// another dialog is held open across it: the Settings tab shows the imported settings, and
// the held switch is done after the refresh, saving the imported profile's values, never
// the old ones.
TEST_F(ImportWindow, TheImportIsOneStateAndItsEndRunsUnderAnOpenDialog) {
  namespace ba = vorlix::backup_archive;
  MainWindowTestAccess::profile_sounds_dir(*w) = data / "backups";  // no sound to play
  w->cfg->set("close_to_tray", true);
  w->cfg->set("remind_when_off", true);
  w->cfg->set("reduce_animations", false);
  auto& close_tray = MainWindowTestAccess::cb_close_tray(*w);
  auto& remind = MainWindowTestAccess::cb_remind_off(*w);
  auto& reduce = MainWindowTestAccess::cb_reduce_anim(*w);
  for (auto [box, on] : {std::pair{close_tray, true}, std::pair{remind, true}, std::pair{reduce, false}}) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }
  const fs::path p = data / "backups" / "settings.vorlix";
  vorlix::testing::make_backup(p, {{"config.json", R"({"close_to_tray": false, "remind_when_off": false, "reduce_animations": true})"},
               {"profiles/profile_2.json",
                R"({"profile_num": 2, "settings": {"record_length": 17, "replay_volume": 150}})"},
               {"profiles/profile_2_data/slot0.wav", wav_bytes()}});
  std::atomic<bool> release{false};
  ba::detail::set_fault_point_for_testing([&](int step) {
    for (int i = 0; step == 0 && i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  import(p, "overwrite", false);
  ASSERT_EQ(file_work_running(), FileWork::Import);
  const QString sentence = "A backup is still being imported. Try again once it is done.";
  auto refused = [&](const char* what) {
    EXPECT_TRUE(notice("Import Running").join("\n").contains(sentence)) << what;
    close_notices();
  };
  MainWindowTestAccess::switch_profile(*w, 3);
  refused("profile button");
  close_tray->click();
  refused("settings switch");
  EXPECT_TRUE(close_tray->isChecked());
  const int stored = w->cfg->get("record_length", 3).get<int>();
  w->rec_dur_slider->setValue(stored + 4);
  refused("slider");
  EXPECT_EQ(w->rec_dur_slider->value(), stored);  // what the store holds, shown again
  MainWindowTestAccess::_on_profile_button_right_click(*w, 2);  // no menu opens
  refused("delete recordings");
  MainWindowTestAccess::_show_reset_clear_dialog(*w);  // no chooser opens
  refused("reset");
  EXPECT_FALSE(MainWindowTestAccess::save_favorite(*w, 0, false));
  refused("favorite");
  auto& queue = MainWindowTestAccess::profile_switch_queue(*w);
  if (!queue) queue = std::make_shared<std::remove_reference_t<decltype(*queue)>>();
  ASSERT_TRUE(queue->offer(3, 0.0, 0.5));
  MainWindowTestAccess::_check_profile_switch_queue(*w);
  QTest::qWait(30);
  EXPECT_EQ(w->current_profile.load(), 2);
  EXPECT_EQ(w->cfg->get("close_to_tray", false), true);

  QDialog held(w.get());
  held.setWindowTitle("Held Open");
  bool ended_inside = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &held, [&] {
    if (file_work_running()) return;
    // Judged once: the end may run a loop of its own, inside which this timer would fire
    // again after the dialog had gone.
    poll.stop();
    ended_inside = held.isVisible();
    held.done(0);
  });
  poll.start(10);
  QTimer::singleShot(0, &held, [&] { release = true; });
  QTimer::singleShot(10000, &held, [&] { held.done(1); });
  held.exec();
  ba::detail::set_fault_point_for_testing(nullptr);
  EXPECT_TRUE(ended_inside) << "the import's end waited for the dialog";
  const QStringList texts = notice("Import Complete");
  EXPECT_TRUE(texts.contains("Import successful! (overwritten)")) << texts.join("\n").toStdString();
  EXPECT_FALSE(close_tray->isChecked());
  EXPECT_FALSE(remind->isChecked());
  EXPECT_TRUE(reduce->isChecked());
  const auto config = vorlix::common::read_json_file(data / "config.json");
  ASSERT_TRUE(config.value) << config.error;
  EXPECT_EQ((*config.value)["close_to_tray"], false);
  // The held switch, done after the refresh, saved the imported values into profile 2.
  QTest::qWait(50);
  EXPECT_EQ(w->current_profile.load(), 3);
  const auto saved = vorlix::common::read_json_file(data / "profiles/profile_2.json");
  ASSERT_TRUE(saved.value);
  EXPECT_EQ((*saved.value)["settings"]["record_length"], 17);
  EXPECT_EQ((*saved.value)["settings"]["replay_volume"], 150);
  EXPECT_TRUE(fs::exists(data / "profiles/profile_2_data/slot0.wav"));
}

// Restored statistics are the base of a running session: its time is added to the restored
// uptime when the window closes, not to the uptime it started from.
TEST_F(ImportWindow, RestoredStatisticsAreTheBaseOfTheRunningSession) {
  namespace reg = vorlix::platform::registry;
  MainWindowTestAccess::lifetime_engine_uptime(*w) = 40.0;
  MainWindowTestAccess::session_start_lifetime(*w) = 40.0;
  w->engine_running = true;
  MainWindowTestAccess::engine_start_time(*w) = MainWindowTestAccess::_wall_now(*w) - 100.0;
  {
    const reg::KeyResult key = reg::create_key(vorlix::backup_archive::STATS_KEY);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->set_value("LifetimeEngineUptime", reg::Value::sz("987654.0")));
  }
  MainWindowTestAccess::_refresh_from_data_folder(*w, true);
  const double now = MainWindowTestAccess::session_start_lifetime(*w) +
                     (MainWindowTestAccess::_wall_now(*w) - *MainWindowTestAccess::engine_start_time(*w));
  EXPECT_NEAR(now, 987654.0, 5.0);
  w->close();  // stores the session's total, as File > Exit does
  MainWindowTestAccess::load_lifetime_stats(*w);
  EXPECT_NEAR(MainWindowTestAccess::lifetime_engine_uptime(*w).load(), 987654.0, 5.0);
  reg::delete_key(vorlix::backup_archive::STATS_KEY);
}

}  // namespace
