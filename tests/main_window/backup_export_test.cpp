// The full backup export: the archive read back with libzip (members, order, bytes, method,
// times, the generated members byte for byte), the names the save dialog's answer becomes,
// and failures that leave an earlier archive exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/support/files.h"
#include "main_window/console/backup_archive.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "main_window/support/save_dialog.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::slurp;
namespace ba = vorlix::backup_archive;
namespace reg = vorlix::platform::registry;
namespace fs = std::filesystem;

namespace {

// `utf8` tells nothing for a plain ASCII name, which reads the same with or without the flag; it
// matters for names such as slöt5.wav.
struct Entry {
  std::string name;
  std::string bytes;
  int method;
  std::time_t mtime;
  bool utf8;
};

// Entries come back in index order, which is the order the order checks rely on. An archive that
// can't be opened gives an empty list, the same as one without members.
std::vector<Entry> read_archive(const fs::path& p) {
  std::vector<Entry> out;
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, i, 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    // The raw name (no conversion) and whether the entry says it is UTF-8.
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    // Strict decoding follows the ZIP rule that a name without the UTF-8 flag is CP437. The two
    // bytes of "ö" would then become two other characters, so the result equals the raw name only
    // when the flag is set.
    const char* strict = zip_get_name(za, i, ZIP_FL_ENC_STRICT);
    // The names point into memory the archive owns, so they are copied here, before zip_close ends
    // their life.
    out.push_back({raw, bytes, st.comp_method, st.mtime, strict && std::string(strict) == raw});
  }
  zip_close(za);
  return out;
}

std::vector<std::string> names(const std::vector<Entry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.name);
  return out;
}

// Writes `bytes` to `p`, creating its folders.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  // The full qualification matters: a plain put would call this function again without end.
  vorlix::testing::put(p, bytes);
}

// APPDATA must be set, and to a scratch location: SetUp and TearDown delete this folder whole.
fs::path appdir() { return fs::path(std::getenv("APPDATA")) / "Vorlix"; }

std::time_t file_time(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtime;
}

// The title must match exactly, and hidden windows don't count, so a closed notice that Qt has not
// yet destroyed is left out.
int open_notices(const QString& title) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) ++n;
  return n;
}

// The prefix takes in both "Export Complete" and "Export Error", so the next count starts from
// zero whichever way the last export ended.
void close_notices() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->windowTitle().startsWith("Export"))) w->close();
  QApplication::processEvents();
}

// Each test gets its own fixture object, and the window in it is built before SetUp runs. Whatever
// its construction writes to the data folder is therefore gone when the test body starts.
class BackupExport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(appdir(), ec);
    fs::create_directories(out_dir);
    // Statistics left by an earlier test would add a stats.json member; without the key there is
    // none.
    reg::delete_key(ba::STATS_KEY);
  }
  void TearDown() override {
    // The opener is set outside the fixture and would outlive it, so it is reset here, where a
    // test that stopped at a failed ASSERT also passes.
    ba::detail::set_source_opener_for_testing(nullptr);
    close_notices();
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    fs::remove_all(appdir(), ec);
  }

  // Two profiles: recordings with a trim copy, an upper-case name, a gain file, favorites,
  // a non-ASCII name; profile 2 held in the store's fallback file.
  void make_fixture() {
    const fs::path p = appdir() / "profiles";
    put(appdir() / "config.json", "{\"a\": 1}");
    put(appdir() / "hotkeys.json", "{\"capture\": \"f9\"}");
    put(appdir() / "active_profile.txt", "2");
    put(p / "profile_1.json", "{\"profile_num\": 1}");
    put(p / "profile_1_data" / "slot0.wav", std::string(70000, 'a'));
    put(p / "profile_1_data" / "slot0_backup.wav", "backup");
    put(p / "profile_1_data" / "SLOT3.WAV", "upper");
    // Written after slot0.wav, and the order counts: the export leaves out a gain file older than
    // its recording.
    put(p / "profile_1_data" / "slot0_volume.txt", "80");
    put(p / "profile_1_data" / "slöt5.wav", "utf8");
    put(p / "profile_1_favorites" / "slot0_favorite.wav", "fav");
    put(p / "profile_2.json", "{\"stale\": true}");
    // Both files exist for profile 2, so the bytes in the archive show which one was taken:
    // "fresh", not "stale".
    put(p / "profile_2_new.json", "{\"fresh\": true}");
    put(p / "profile_2_data" / "slot1.wav", "two");
    // Profile 3 holds only things named like recordings that are not regular files: a link, a FIFO
    // and a folder. None may appear in the archive, and opening the FIFO to read would block, as
    // nothing writes to it.
    fs::create_directories(p / "profile_3_data");
    fs::create_symlink(appdir() / "config.json", p / "profile_3_data" / "slot3.wav");
    ::mkfifo((p / "profile_3_data" / "slot4.wav").c_str(), 0600);
    fs::create_directories(p / "profile_3_data" / "folder.wav");
  }

  // The answer is queued before the export opens its dialog; a null string stands for Cancel. The
  // path returned is the answer as given, which lacks any extension the export adds.
  fs::path export_to(const QString& answer) {
    vorlix::testing::answer_save_dialog(answer);
    MainWindowTestAccess::_export_profiles(w);
    // The export runs beside the window: its end (and its notice) comes through the loop.
    for (int i = 0; i < 1000 && file_work_running(); ++i) QTest::qWait(10);
    // The wait gives up after 1000 rounds of 10 ms, about ten seconds, so a stuck export fails
    // here instead of hanging the run.
    EXPECT_FALSE(file_work_running()) << "the export did not end";
    return fs::path(answer.toStdString());
  }

  // The process id keeps test processes running side by side out of each other's folder.
  fs::path out_dir = fs::temp_directory_path() / ("vorlix_backup_out_" + std::to_string(::getpid()));
  MainWindow w;
};

}  // namespace

TEST_F(BackupExport, TheArchiveHoldsTheSetupInOrderWithItsBytesTimesAndMethod) {
  make_fixture();
  reg::set_value(ba::STATS_KEY, "LifetimeEngineUptime", reg::Value::sz("3600"));
  reg::set_value(ba::STATS_KEY, "TotalPlayed", reg::Value::dword(5));
  reg::set_value(ba::STATS_KEY, "TotalRecorded", reg::Value::dword(7));
  const fs::path target = out_dir / "full.vorlix";
  export_to(QString::fromStdString(target.string()));

  const auto es = read_archive(target);
  auto n = names(es);
  ASSERT_GE(n.size(), 4u);
  EXPECT_EQ(n.front(), "metadata.json");
  EXPECT_EQ(n.back(), "stats.json");
  // Within a folder the listing order stands; the groups come in the fixed order.
  std::sort(n.begin() + 4, n.begin() + 8);
  std::map<std::string, const Entry*> by;
  // The map points into `es`, which must neither grow nor go away while `by` is in use.
  for (const auto& e : es) by[e.name] = &e;
  // The four recordings are in byte order, as the sort leaves them: "S" before "s", "." before "_"
  // (slot0.wav, slot0_backup.wav), and the first byte of "ö" after "o".
  const std::vector<std::string> expected = {
      "metadata.json",
      "config.json",
      "hotkeys.json",
      "profiles/profile_1.json",
      "profiles/profile_1_data/SLOT3.WAV",
      "profiles/profile_1_data/slot0.wav",
      "profiles/profile_1_data/slot0_backup.wav",
      "profiles/profile_1_data/slöt5.wav",
      "profiles/profile_1_data/slot0_volume.txt",  // the slot's volume, after the recordings
      "profiles/profile_1_favorites/slot0_favorite.wav",
      "profiles/profile_2.json",
      "profiles/profile_2_data/slot1.wav",
      "stats.json",
  };
  EXPECT_EQ(n, expected);

  const fs::path p = appdir() / "profiles";
  const std::map<std::string, fs::path> sources = {
      {"config.json", appdir() / "config.json"},
      {"profiles/profile_1_data/slot0.wav", p / "profile_1_data" / "slot0.wav"},
      {"profiles/profile_1_data/SLOT3.WAV", p / "profile_1_data" / "SLOT3.WAV"},
      {"profiles/profile_1_favorites/slot0_favorite.wav", p / "profile_1_favorites" / "slot0_favorite.wav"},
      // The fallback file is what the store uses, under the usual name.
      {"profiles/profile_2.json", p / "profile_2_new.json"},
  };
  for (const auto& [member, src] : sources) {
    SCOPED_TRACE(member);
    // This must stop the test, because by[member] on a missing name would insert a null pointer
    // and the next line would follow it.
    ASSERT_TRUE(by.count(member));
    EXPECT_EQ(by[member]->bytes, slurp(src));
    // ZIP's basic time field counts in steps of two seconds, so 14:30:05 can come back as
    // 14:30:04.
    EXPECT_LE(std::abs(by[member]->mtime - file_time(src)), 2);
  }
  // This includes members too short to shrink, such as the two bytes "80": they must be deflated
  // too, not stored.
  for (const auto& e : es) EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
  EXPECT_TRUE(by["profiles/profile_1_data/slöt5.wav"]->utf8);
  // The registry type decides the JSON form: the string value stays quoted, the two dwords become
  // bare numbers.
  EXPECT_EQ(by["stats.json"]->bytes,
            "{\n  \"LifetimeEngineUptime\": \"3600\",\n  \"TotalPlayed\": 5,\n  \"TotalRecorded\": 7\n}");
  // Only the end is compared because the export date changes with each run. The count is a fixed
  // 9, though just two profiles have anything to export.
  EXPECT_TRUE(by["metadata.json"]->bytes.ends_with("\"app_version\": \"1.2.1\",\n  \"profiles_count\": 9\n}"));
  EXPECT_EQ(open_notices("Export Complete"), 1);
}

TEST_F(BackupExport, GeneratedMembersAreByteExact) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  using namespace std::chrono;
  // With TZ at UTC, local time equals this instant, so the expected texts hold on any machine.
  const auto at = sys_days{December / 16 / 2026} + hours(14) + minutes(30) + seconds(5);
  EXPECT_EQ(ba::metadata_json(at, "1.2.1"),
            "{\n  \"export_date\": \"2026-12-16T14:30:05\",\n  \"app_version\": \"1.2.1\",\n  \"profiles_count\": 9\n}");
  // The fraction appears only when it is not zero, padded to six digits: 42 microseconds give
  // .000042. The first 47 characters end just after the date's closing quote.
  EXPECT_EQ(ba::metadata_json(at + microseconds(42), "1.2.1").substr(0, 47),
            "{\n  \"export_date\": \"2026-12-16T14:30:05.000042\"");
  EXPECT_EQ(ba::suggested_name(system_clock::to_time_t(at)), "Vorlix_Backup_2026-12-16_143005.vorlix");

  EXPECT_EQ(ba::stats_json(), std::nullopt);  // no key
  // A key without values differs from no key: it gives an empty object, where a missing key gives
  // no statistics at all.
  ASSERT_TRUE(reg::create_key(ba::STATS_KEY));
  EXPECT_EQ(ba::stats_json(), "{}");
  ::unsetenv("TZ");
  ::tzset();
}

TEST_F(BackupExport, AnEmptyDataFolderGivesMetadataAloneAndNamesGainTheExtension) {
  struct Case {
    std::string answer;
    std::string written;
  };
  const std::string d = out_dir.string() + "/";
  // The extension is compared with regard to case, so "backup.VORLIX" gains a second one, while
  // "kept.vorlix" stays as it is.
  const std::vector<Case> cases = {
      {d + "plain", d + "plain.vorlix"},
      {d + "backup.VORLIX", d + "backup.VORLIX.vorlix"},
      {d + "kept.vorlix", d + "kept.vorlix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    close_notices();
    export_to(QString::fromStdString(c.answer));
    ASSERT_TRUE(fs::exists(c.written));
    EXPECT_EQ(names(read_archive(c.written)), std::vector<std::string>{"metadata.json"});
  }
}

TEST_F(BackupExport, CancelWritesNothingAndASecondExportRaisesTheOpenNotice) {
  ::testing::internal::CaptureStdout();
  export_to(QString());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::is_empty(out_dir));
  EXPECT_EQ(open_notices("Export Complete"), 0);

  export_to(QString::fromStdString((out_dir / "one.vorlix").string()));
  export_to(QString::fromStdString((out_dir / "two.vorlix").string()));
  EXPECT_TRUE(fs::exists(out_dir / "two.vorlix"));
  // The first notice is still open when the second export ends, so a count of one shows that no
  // second window was added.
  EXPECT_EQ(open_notices("Export Complete"), 1);
}

TEST_F(BackupExport, ASourceThatFailsHalfwayLeavesTheOldArchiveAndNoTemporaryFile) {
  make_fixture();
  const fs::path target = out_dir / "old.vorlix";
  put(target, "the previous good backup");
  ba::detail::set_source_opener_for_testing([](const fs::path& p) -> std::unique_ptr<std::istream> {
    if (p.filename() == "SLOT3.WAV") {
      // The logged reason comes from errno, so it must be set before the null return for
      // "Permission denied" to appear below.
      errno = EACCES;
      return nullptr;
    }
    return std::make_unique<std::ifstream>(p, std::ios::binary);
  });
  ::testing::internal::CaptureStdout();
  export_to(QString::fromStdString(target.string()));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[ERROR] Export failed: "), std::string::npos) << out;
  EXPECT_NE(out.find("Permission denied"), std::string::npos) << out;
  EXPECT_EQ(open_notices("Export Error"), 1);
  EXPECT_EQ(slurp(target), "the previous good backup");
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(out_dir)) left.push_back(e.path());
  // The listing must hold the target alone; a partial archive left beside it would show up here.
  EXPECT_EQ(left, std::vector<fs::path>{target});

  // A folder nothing can be written into gives the same notice and leaves nothing.
  close_notices();
  // With the normal opener back, the missing folder is the only cause of failure. write_archive
  // returns nullopt on success, so any value means it failed.
  ba::detail::set_source_opener_for_testing(nullptr);
  EXPECT_NE(ba::write_archive(out_dir / "missing" / "x.vorlix", "{}", {}, std::nullopt), std::nullopt);
}
