// The File menu's import as the user meets it: the file and mode dialogs answered by timers,
// the notices, and the window renewed from the imported active profile.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "common/json_file.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "kit/wave_slider.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "support/save_dialog.h"
#include "tests/common/support/colliding_names.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using vorlix::popup_kit::SelectDialog;
using vorlix::testing::answer_next_modal;
using vorlix::testing::answer_save_dialog;

namespace {

std::string wav_bytes() {
  const fs::path tmp = fs::temp_directory_path() / ("vorlix_import_window_" + std::to_string(::getpid()) + ".wav");
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(tmp.c_str(), SFM_WRITE, &info);
  std::vector<short> s(480, 1000);
  sf_write_short(sf, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(sf);
  std::string bytes = vorlix::common::read_file(tmp).value_or("");
  fs::remove(tmp);
  return bytes;
}

void make_zip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, bytes] : members) {
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  zip_close(za);
}

class ImportWindow : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "config.json", "backups"})
      fs::remove_all(data / f, ec);
    fs::create_directories(data / "backups");
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
    MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
    w->current_profile = 2;
    MainWindowTestAccess::switch_profile(*w, 2, true);
    QTest::qWait(30);
    {
      const QSignalBlocker quiet(w->rec_dur_slider);  // no settings push of its own
      w->rec_dur_slider->setValue(5);                 // what the window shows before the import
    }
    MainWindowTestAccess::console(*w)->clear();
  }
  void TearDown() override { close_notices(); }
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
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(top);
      if (!d || !d->isVisible() || d->windowTitle() != title) continue;
      QStringList texts;
      for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
      return texts;
    }
    return {};
  }
  void close_notices() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    QTest::qWait(10);
  }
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
    make_zip(p, {{"metadata.json", R"({"export_date": "2026-12-16T14:30:05"})"},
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
  make_zip(bad, {{"config.json", R"({"record_length": 17})"}, {name, wav_bytes()}});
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
  make_zip(big, {{"config.json", object_of(names)}});
  import(big, "merge");
  QStringList texts = notice("Import Error");
  EXPECT_TRUE(texts.join("\n").contains("config.json is not a valid settings file")) << texts.join("\n").toStdString();
  close_notices();

  const fs::path p = data / "backups" / "within.vorlix";
  make_zip(p, {{"config.json", object_of(std::vector<std::string>(names.begin(), names.begin() + 4000))},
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

}  // namespace
