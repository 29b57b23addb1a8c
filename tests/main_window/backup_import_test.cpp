// Bringing a backup back: the round trip with the export in both modes, archives that are
// refused before anything changes (the data folder byte for byte as it was), a swap that
// fails halfway and is undone, and the date and statistics conversions.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/files.h"
#include "common/json_file.h"
#include "main_window/console/backup_archive.h"
#include "engine/capture/capture.h"
#include "engine/slots/slot_files.h"
#include "main_window/console/backup_import.h"
#include "platform/registry.h"
#include "tests/common/support/colliding_names.h"

namespace ba = vorlix::backup_archive;
namespace reg = vorlix::platform::registry;
namespace fs = std::filesystem;
using vorlix::testing::slurp;

namespace {

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  vorlix::testing::put(p, bytes);
}

// A short 16-bit mono WAV whose samples depend on `seed`.
std::string wav_bytes(int seed) {
  const fs::path tmp = fs::temp_directory_path() / ("vorlix_import_wav_" + std::to_string(::getpid()));
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(tmp.c_str(), SFM_WRITE, &info);
  std::vector<short> s(480);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<short>((i * 37 + seed * 1000) % 20000);
  sf_write_short(sf, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(sf);
  std::string bytes = slurp(tmp);
  fs::remove(tmp);
  return bytes;
}

// Every entry below `root`: its type and, for a file, its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_directory() ? "<dir>" : slurp(it->path());
  }
  return out;
}

struct ZipMember {
  std::string name;
  std::string bytes;
  bool link = false;
};

// A ZIP made directly with libzip, for archives the export would never write.
void make_zip(const fs::path& p, const std::vector<ZipMember>& members) {
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& m : members) {
    zip_source_t* src = zip_source_buffer(za, m.bytes.data(), m.bytes.size(), 0);
    const zip_int64_t idx = zip_file_add(za, m.name.c_str(), src, ZIP_FL_OVERWRITE);
    if (m.link) zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
  }
  zip_close(za);
}

class BackupImport : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(app);
    reg::delete_key(ba::STATS_KEY);
  }
  void TearDown() override {
    ba::detail::set_rename_for_testing(nullptr);
    fs::remove_all(root);
  }

  // The setup the backup was made of.
  void make_setup() {
    put(app / "config.json", "{\"a\": 1}");
    put(app / "hotkeys.json", "{\"capture\": \"f9\"}");
    put(app / "profiles" / "profile_1.json", "{\"profile_num\": 1}");
    put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(1));
    put(app / "profiles" / "profile_1_data" / "SLOT3.WAV", wav_bytes(3));
    put(app / "profiles" / "profile_1_favorites" / "slot0_favorite.wav", wav_bytes(5));
    put(app / "profiles" / "profile_2_data" / "slot1.wav", wav_bytes(2));
  }

  fs::path export_setup() {
    const fs::path out = root / "b.vorlix";
    const auto members = ba::collect_members(app, [this](int n) {
      return app / "profiles" / ("profile_" + std::to_string(n) + ".json");
    });
    const std::string meta =
        "{\n  \"export_date\": \"2026-12-16T14:30:05.123456\",\n  \"app_version\": \"1.2.1\",\n  \"profiles_count\": 9\n}";
    EXPECT_EQ(ba::write_archive(out, meta, members, "{\n  \"TotalPlayed\": 12,\n  \"TotalRecorded\": \"7\"\n}"),
              std::nullopt);
    return out;
  }

  // The data folder as it is now, kept to start each stopped import from, and the trees
  // before and after a whole import of `archive` in `mode`, with the number of fault points
  // that import passed.
  struct Swap {
    std::map<std::string, std::string> before, after;
    int points = 0;
  };
  Swap keep_and_measure(const fs::path& archive, ba::ImportMode mode) {
    fs::copy(app, pristine, fs::copy_options::recursive);
    Swap out;
    out.before = tree(app);
    ba::detail::set_fault_point_for_testing([&](int) { ++out.points; });
    EXPECT_TRUE(std::holds_alternative<ba::ImportResult>(ba::import_archive(archive, app, mode)));
    ba::detail::set_fault_point_for_testing(nullptr);
    out.after = tree(app);
    return out;
  }
  void restore() {
    fs::remove_all(app);
    fs::copy(pristine, app, fs::copy_options::recursive);
    reg::delete_key(ba::STATS_KEY);
  }

  fs::path root = fs::temp_directory_path() / ("vorlix_import_" + std::to_string(::getpid()));
  fs::path app = root / "Vorlix";
  fs::path pristine = root / "pristine";
};

}  // namespace

TEST_F(BackupImport, RoundTripInBothModes) {
  make_setup();
  const fs::path archive = export_setup();
  const auto exported = tree(app);

  for (auto mode : {ba::ImportMode::Merge, ba::ImportMode::Overwrite}) {
    const bool overwrite = mode == ba::ImportMode::Overwrite;
    SCOPED_TRACE(overwrite ? "overwrite" : "merge");
    reg::delete_key(ba::STATS_KEY);
    // Changed since the backup: a recording, a new one, a gain file, a stale fallback profile.
    put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(9));
    put(app / "profiles" / "profile_1_data" / "slot5.wav", wav_bytes(8));
    put(app / "profiles" / "profile_1_data" / "slot0_volume.txt", "80");
    put(app / "profiles" / "profile_1_new.json", "{\"stale\": true}");

    auto r = ba::import_archive(archive, app, mode);
    ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
    const auto& res = std::get<ba::ImportResult>(r);
    EXPECT_EQ(res.profiles, 1);
    EXPECT_EQ(res.recordings, 3);
    EXPECT_EQ(res.favorites, 1);
    EXPECT_EQ(res.date, "16/12/2026 at 14:30");

    const auto now = tree(app);
    for (const auto& [path, bytes] : exported) EXPECT_EQ(now.at(path), bytes) << path;
    EXPECT_FALSE(fs::exists(app / "profiles" / "profile_1_new.json"));
    EXPECT_EQ(fs::exists(app / "profiles" / "profile_1_data" / "slot5.wav"), !overwrite);
    // The gain set since belonged to the recording the import replaced: it goes with it.
    EXPECT_FALSE(fs::exists(app / "profiles" / "profile_1_data" / "slot0_volume.txt"));
    for (int n = 1; n <= 9; ++n)
      EXPECT_TRUE(fs::is_directory(app / "profiles" / ("profile_" + std::to_string(n) + "_favorites")));
    EXPECT_EQ(res.stats_restored, overwrite);
    auto played = reg::query_value(ba::STATS_KEY, "TotalPlayed");
    EXPECT_EQ(played.ok(), overwrite);
    if (overwrite) {
      EXPECT_EQ(played.value.as_number(), 12u);
      EXPECT_EQ(reg::query_value(ba::STATS_KEY, "TotalRecorded").value.as_number(), 7u);
    }
    // Nothing of the work is left behind.
    for (const auto& e : fs::directory_iterator(app)) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

// A slot's volume goes into the backup with its recording and comes back with it, applying
// to the imported recording; a gain the slot no longer uses (older than its recording), one
// without a recording, or one whose recording the archive does not bring, is not carried.
TEST_F(BackupImport, ASlotsVolumeGoesThereAndBackWithItsRecording) {
  namespace eng = vorlix::vorlix_engine_embeddable;
  const fs::path bank = app / "profiles" / "profile_1_data";
  put(bank / "slot2.wav", wav_bytes(2));
  put(bank / "slot2_volume.txt", "35");
  put(bank / "slot4.wav", wav_bytes(4));
  put(bank / "slot4_volume.txt", "150");
  fs::last_write_time(bank / "slot4_volume.txt", fs::last_write_time(bank / "slot4.wav") - std::chrono::hours(1));
  put(bank / "slot7_volume.txt", "60");
  ASSERT_EQ(eng::SlotFiles(bank, 2).gain_percent(), 35);
  const fs::path archive = export_setup();

  std::vector<std::string> names;
  for (const auto& m : ba::collect_members(app, [this](int n) { return app / ("p" + std::to_string(n)); }))
    names.push_back(m.name);
  const auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has("profiles/profile_1_data/slot2_volume.txt"));
  EXPECT_FALSE(has("profiles/profile_1_data/slot4_volume.txt"));
  EXPECT_FALSE(has("profiles/profile_1_data/slot7_volume.txt"));

  fs::remove_all(app / "profiles");
  auto r = ba::import_archive(archive, app, ba::ImportMode::Overwrite);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
  EXPECT_EQ(slurp(bank / "slot2_volume.txt"), "35");
  EXPECT_EQ(eng::SlotFiles(bank, 2).gain_percent(), 35);
  EXPECT_EQ(eng::SlotFiles(bank, 4).gain_percent(), 100);
  EXPECT_FALSE(fs::exists(bank / "slot7_volume.txt"));

  // A gain member without its recording in the archive never lands on the slot's present one.
  put(bank / "slot5.wav", wav_bytes(5));
  const fs::path lone = root / "lone.vorlix";
  make_zip(lone, {{"config.json", "{}"}, {"profiles/profile_1_data/slot5_volume.txt", "10"}});
  r = ba::import_archive(lone, app, ba::ImportMode::Merge);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
  EXPECT_FALSE(fs::exists(bank / "slot5_volume.txt"));
  EXPECT_EQ(eng::SlotFiles(bank, 5).gain_percent(), 100);

  // A recording that comes without its gain, whatever its time, plays at 100 %: the gain of
  // the recording it replaces goes aside with it.
  put(bank / "slot6.wav", wav_bytes(6));
  put(bank / "slot6_volume.txt", "30");
  const fs::path bare = root / "bare.vorlix";
  make_zip(bare, {{"config.json", "{}"}, {"profiles/profile_1_data/slot6.wav", wav_bytes(3)}});
  r = ba::import_archive(bare, app, ba::ImportMode::Merge);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
  EXPECT_EQ(slurp(bank / "slot6.wav"), wav_bytes(3));
  EXPECT_FALSE(fs::exists(bank / "slot6_volume.txt"));
  EXPECT_EQ(eng::SlotFiles(bank, 6).gain_percent(), 100);
  EXPECT_EQ(slurp(bank / "slot2_volume.txt"), "35");  // another slot's gain stays
}

TEST(BackupGainNames, OnlyASlotsGainFileNameCounts) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"slot3_volume.txt", 3}, {"slot10_volume.txt", 10}, {"slot_volume.txt", std::nullopt},
      {"slotx_volume.txt", std::nullopt}, {"slot1234_volume.txt", std::nullopt}, {"Slot3_volume.txt", std::nullopt},
      {"slot3_volume.txt.bak", std::nullopt}, {"slot3.wav", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(ba::gain_file_slot(name), want) << name;
}

TEST_F(BackupImport, RefusedArchivesChangeNothing) {
  make_setup();
  const std::string wav = wav_bytes(4);
  const fs::path bad = root / "bad.vorlix";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  ba::ImportLimits small;
  small.max_member_bytes = 1 << 20;
  const std::string deep = "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
  const std::vector<Case> cases = {
      {"not a zip", [&] { put(bad, "just some text"); }, "not a readable backup"},
      {"truncated",
       [&] {
         const fs::path good = export_setup();
         const std::string b = slurp(good);
         put(bad, b.substr(0, b.size() / 2));
       },
       "not a readable backup"},
      {"flipped byte",
       [&] {
         make_zip(bad, {{"profiles/profile_1_data/slot0.wav", wav}});
         std::string b = slurp(bad);
         b[30 + std::string("profiles/profile_1_data/slot0.wav").size() + 20] ^= 0x5a;  // inside its data
         put(bad, b);
       },
       "profiles/profile_1_data/slot0.wav"},
      {"nothing expected", [&] { make_zip(bad, {{"readme.txt", "hi"}, {"metadata.json", "{}"}}); }, "holds no"},
      {"climbs out", [&] { make_zip(bad, {{"profiles/profile_1_data/../../config.wav", wav}}); }, "outside"},
      // Names outside the backup's folders are never taken.
      {"absolute", [&] { make_zip(bad, {{"/profiles/profile_1_data/slot0.wav", wav}}); }, "holds no"},
      {"drive", [&] { make_zip(bad, {{"C:/profiles/profile_1_data/slot0.wav", wav}}); }, "holds no"},
      {"link", [&] { make_zip(bad, {{"profiles/profile_1_data/slot0.wav", "/etc/passwd", true}}); }, "link"},
      {"invalid settings", [&] { make_zip(bad, {{"config.json", "{not json"}}); }, "not a valid settings file"},
      {"settings not an object", [&] { make_zip(bad, {{"profiles/profile_3.json", "[1, 2]"}}); }, "not a valid"},
      // Nested so deep that a tree of it would crash every later start.
      {"deep settings", [&] { make_zip(bad, {{"config.json", deep}}); }, "config.json is not a valid settings file"},
      {"deep hotkeys", [&] { make_zip(bad, {{"hotkeys.json", deep}}); }, "hotkeys.json is not a valid"},
      {"deep profile", [&] { make_zip(bad, {{"profiles/profile_2.json", deep}}); }, "profile_2.json is not a valid"},
      // The export never writes a name twice (each copy would be held for the check): the
      // archive itself is refused.
      {"settings twice",
       [&] {
         make_zip(bad, {{"config.json", "{}"}, {"config.jsoo", "{}"}});
         std::string b = slurp(bad);
         for (std::size_t at; (at = b.find("config.jsoo")) != std::string::npos;) b.replace(at, 11, "config.json");
         put(bad, b);
       },
       "not a readable backup"},
      // Names that differ only by the slash, or by an empty part, are the same file.
      {"profile twice by its slash",
       [&] { make_zip(bad, {{"profiles/profile_1.json", "{}"}, {"profiles\\profile_1.json", "{}"}}); },
       "the same file twice: profiles/profile_1.json"},
      {"recording twice",
       [&] { make_zip(bad, {{"profiles/profile_1_data/a.wav", wav}, {"profiles/profile_1_data//a.wav", wav}}); },
       "the same file twice: profiles/profile_1_data//a.wav"},
      // Names made to share one std::hash value, far more than any settings file holds.
      {"settings of colliding names",
       [&] {
         make_zip(bad, {{"config.json", vorlix::test_names::object_of(vorlix::test_names::names_sharing_one_std_hash(140000))}});
       },
       "config.json is not a valid settings file"},
      // A path through a name the program keeps as a file would turn that file into a folder.
      {"below a slot",
       [&] { make_zip(bad, {{"profiles/profile_1_data/slot1.wav/x.wav", wav}}); },
       "a file below another file: profiles/profile_1_data/slot1.wav/x.wav"},
      {"below a favorite",
       [&] { make_zip(bad, {{"profiles/profile_2_favorites/Slot0_Favorite.WAV./x.wav", wav}}); },
       "below another file"},
      {"below a gain file",
       [&] { make_zip(bad, {{"profiles/profile_1_data/slot1_gain.json/slot1.wav", wav}}); },
       "below another file"},
      {"settings too large",
       [&] { make_zip(bad, {{"config.json", "{\"x\": \"" + std::string(5 << 20, ' ') + "\"}"}}); },
       "too large: config.json"},
      {"too many",
       [&] {
         std::vector<ZipMember> many;
         for (int i = 0; i < 5001; ++i) many.push_back({"f" + std::to_string(i), ""});
         make_zip(bad, many);
       },
       "more than 5000"},
  };
  const auto before = tree(app);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto after_make = tree(app);  // the truncated case exports into root, not the data folder
    auto r = ba::import_archive(bad, app, ba::ImportMode::Overwrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(c.reason), std::string::npos) << std::get<std::string>(r);
    EXPECT_EQ(tree(app), before);
    EXPECT_EQ(after_make, before);
  }
  // A member larger than allowed is refused on its header; one that only claims to be small
  // stops at the limit while it is read.
  make_zip(bad, {{"profiles/profile_1_data/slot0.wav", std::string(2 << 20, '\0')}});
  auto r = ba::import_archive(bad, app, ba::ImportMode::Merge, small);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_NE(std::get<std::string>(r).find("too large"), std::string::npos);
  EXPECT_EQ(tree(app), before);
}

// Settings members of the shapes that cost a reader with container scans or name searches
// (half a megabyte of empty objects, an object of as many names as a file may hold) are
// checked and imported like any other.
TEST_F(BackupImport, SettingsMembersOfEveryShapeAreImported) {
  std::string empties = "{\"x\": [{}";
  while (empties.size() < (512u << 10)) empties += ",{}";
  empties += "]}";
  std::string names = "{\"k0\": 0";
  for (std::size_t i = 1; i < vorlix::common::kMaxJsonMembers; ++i) names += ", \"k" + std::to_string(i) + "\": 0";
  names += "}";
  const fs::path archive = root / "shapes.vorlix";
  make_zip(archive, {{"config.json", empties}, {"profiles/profile_1.json", names}});
  auto r = ba::import_archive(archive, app, ba::ImportMode::Merge);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
  EXPECT_EQ(std::get<ba::ImportResult>(r).profiles, 1);
  EXPECT_TRUE(slurp(app / "config.json") == empties);
  EXPECT_TRUE(slurp(app / "profiles" / "profile_1.json") == names);
}

// A member below a slot's file name is refused before anything changes, so the slot stays a
// file: a normal backup brings its recording in afterwards, in both modes.
TEST_F(BackupImport, ASlotStaysAFileForTheNextBackup) {
  make_setup();
  const fs::path slot = app / "profiles" / "profile_1_data" / "slot1.wav";
  const fs::path hostile = root / "hostile.vorlix";
  make_zip(hostile, {{"profiles/profile_1_data/slot1.wav/x.wav", wav_bytes(4)},
                     {"profiles/profile_1_data/slot2.wav", wav_bytes(4)}});
  const fs::path normal = root / "normal.vorlix";
  make_zip(normal, {{"profiles/profile_1_data/slot1.wav", wav_bytes(7)}});
  for (const ba::ImportMode mode : {ba::ImportMode::Merge, ba::ImportMode::Overwrite}) {
    auto refused = ba::import_archive(hostile, app, mode);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused),
              "the backup holds a file below another file: profiles/profile_1_data/slot1.wav/x.wav");
    EXPECT_FALSE(fs::exists(slot));
    EXPECT_FALSE(fs::exists(slot.parent_path() / "slot2.wav"));
    auto r = ba::import_archive(normal, app, mode);
    ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<ba::ImportResult>(r).recordings, 1);
    EXPECT_TRUE(fs::is_regular_file(slot));
    EXPECT_TRUE(slurp(slot) == wav_bytes(7));
    fs::remove(slot);
  }
}

TEST_F(BackupImport, NonAudioIsSkippedAndBadStatisticsAreLeftOut) {
  make_setup();
  const fs::path a = root / "a.vorlix";
  make_zip(a, {{"profiles/profile_1_data/slot7.wav", "not audio at all"},
               {"profiles/profile_1_data/slot8.wav", wav_bytes(6)},
               {"stats.json", "{\"LifetimeEngineUptime\": \"10\", \"TotalPlayed\": -5}"}});
  auto r = ba::import_archive(a, app, ba::ImportMode::Overwrite);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r));
  const auto& res = std::get<ba::ImportResult>(r);
  EXPECT_EQ(res.recordings, 1);
  EXPECT_EQ(res.skipped, 1);
  EXPECT_EQ(res.date, "Unknown");
  EXPECT_FALSE(res.stats_restored);
  EXPECT_FALSE(reg::query_value(ba::STATS_KEY, "LifetimeEngineUptime").ok());
  EXPECT_FALSE(fs::exists(app / "profiles" / "profile_1_data" / "slot7.wav"));
  EXPECT_FALSE(fs::exists(app / "profiles" / "profile_1_data" / "slot0.wav"));  // overwritten away
}

TEST_F(BackupImport, ASwapThatFailsHalfwayIsUndone) {
  make_setup();
  const fs::path archive = export_setup();
  put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(9));
  put(app / "profiles" / "profile_1_data" / "slot5.wav", wav_bytes(8));
  put(app / "profiles" / "profile_1_new.json", "{\"stale\": true}");
  const auto before = tree(app);
  for (int fail_at : {1, 4, 8}) {
    SCOPED_TRACE(fail_at);
    int renames = 0;
    ba::detail::set_rename_for_testing([&](const fs::path& from, const fs::path& to) {
      if (++renames == fail_at) return false;
      std::error_code ec;
      fs::rename(from, to, ec);
      return !ec;
    });
    auto r = ba::import_archive(archive, app, ba::ImportMode::Overwrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(tree(app), before);
  }
}

// Captures into the folder the engine records into while the import runs: one made while
// the import stages is kept as recorded in both modes (the backup's recording and gain for
// that slot not brought in, the result naming the slot); one pressed while the swap runs
// waits for the swap's end, so it lands on the imported data. Without a capture every slot
// is imported as usual.
TEST_F(BackupImport, ACaptureDuringTheImportIsKeptOrHeldOffNeverReplaced) {
  using vorlix::vorlix_engine_embeddable::slot_file_lock;
  const fs::path bank = app / "profiles" / "profile_2_data";
  const fs::path archive = root / "c.vorlix";
  make_zip(archive, {{"profiles/profile_2_data/slot0.wav", wav_bytes(10)},
                     {"profiles/profile_2_data/slot0_volume.txt", "150"},
                     {"profiles/profile_2_data/slot1.wav", wav_bytes(11)}});
  const std::string captured = wav_bytes(20);
  struct Case {
    ba::ImportMode mode;
    bool capture;
  };
  for (const Case c : {Case{ba::ImportMode::Merge, true}, Case{ba::ImportMode::Overwrite, true},
                       Case{ba::ImportMode::Merge, false}}) {
    SCOPED_TRACE(std::string(c.mode == ba::ImportMode::Merge ? "merge" : "overwrite") +
                 (c.capture ? " with a capture" : " without"));
    fs::remove_all(app);
    put(bank / "slot0.wav", wav_bytes(1));
    put(bank / "slot4.wav", wav_bytes(4));
    ba::detail::set_before_swap_for_testing([&] {
      if (!c.capture) return;
      // As the engine's capture writes: under the slot's file lock.
      std::lock_guard<std::mutex> lock(slot_file_lock(0));
      vorlix::testing::put(bank / "slot0.wav", captured);
    });
    std::atomic<bool> landed{false};
    bool landed_during_swap = false;
    std::thread late;
    ba::detail::set_fault_point_for_testing([&](int step) {
      if (step != 0) return;
      late = std::thread([&] {
        const std::lock_guard<std::mutex> lock(slot_file_lock(1));
        landed = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    ba::detail::set_rename_for_testing([&](const fs::path& from, const fs::path& to) {
      if (landed) landed_during_swap = true;
      std::error_code ec;
      fs::rename(from, to, ec);
      return !ec;
    });
    const auto r = ba::import_archive(archive, app, c.mode, {}, bank);
    ba::detail::set_before_swap_for_testing(nullptr);
    ba::detail::set_fault_point_for_testing(nullptr);
    if (late.joinable()) late.join();
    ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
    const auto& result = std::get<ba::ImportResult>(r);
    EXPECT_FALSE(landed_during_swap);
    EXPECT_TRUE(landed);
    EXPECT_EQ(slurp(bank / "slot1.wav"), wav_bytes(11));
    EXPECT_EQ(fs::exists(bank / "slot4.wav"), c.mode == ba::ImportMode::Merge);
    if (c.capture) {
      EXPECT_EQ(result.kept_captures, std::vector<int>{0});
      EXPECT_EQ(slurp(bank / "slot0.wav"), captured);
      EXPECT_FALSE(fs::exists(bank / "slot0_volume.txt"));
      EXPECT_EQ(result.recordings, 1);
    } else {
      EXPECT_TRUE(result.kept_captures.empty());
      EXPECT_EQ(slurp(bank / "slot0.wav"), wav_bytes(10));
      EXPECT_EQ(slurp(bank / "slot0_volume.txt"), "150");
      EXPECT_EQ(result.recordings, 2);
    }
  }
}

// The process killed at every step of the swap, from the journal's first write to its
// removal: the next start leaves the data folder exactly as before the import or exactly as
// the finished import leaves it, says which, and leaves none of the import's work behind.
TEST_F(BackupImport, AKilledSwapIsSettledWholeAtTheNextStart) {
  make_setup();
  const fs::path archive = export_setup();
  put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(9));
  put(app / "profiles" / "profile_1_data" / "slot5.wav", wav_bytes(8));
  put(app / "profiles" / "profile_3_data" / "slot2.wav", wav_bytes(7));
  put(app / "profiles" / "profile_1_new.json", "{\"stale\": true}");
  const auto [before, after, points] = keep_and_measure(archive, ba::ImportMode::Overwrite);
  ASSERT_NE(after, before);
  ASSERT_GT(points, 10);

  int undone = 0, finished = 0;
  for (int k = 0; k < points; ++k) {
    SCOPED_TRACE("killed at step " + std::to_string(k));
    restore();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ba::detail::set_fault_point_for_testing([k](int step) {
        if (step == k) ::_exit(0);
      });
      ba::import_archive(archive, app, ba::ImportMode::Overwrite);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto settled = ba::recover_interrupted_import(app);
    const auto now = tree(app);
    EXPECT_TRUE(now == before || now == after);
    if (k == 0) {
      EXPECT_FALSE(settled);  // killed before the journal: nothing had moved
    }
    if (settled) {
      ++(settled->completed ? finished : undone);
      EXPECT_EQ(settled->completed, now == after);
      EXPECT_TRUE(settled->trouble.empty());
    }
    if (now == after) {
      EXPECT_EQ(reg::query_value(ba::STATS_KEY, "TotalPlayed").value.as_number(), 12u);
    }
    EXPECT_FALSE(ba::recover_interrupted_import(app));  // told once
  }
  // Kills inside the swap were undone, kills after its last step finished.
  EXPECT_GT(undone, 10);
  EXPECT_GE(finished, 4);

  // Temporary files of writes whose process died are cleared; a running one's stay.
  restore();
  const fs::path dead = app / "active_profile.txt.tmp999999999_0";
  const fs::path live = app / "profiles" / ("profile_1.json.tmp" + std::to_string(::getpid()) + "_4");
  const fs::path dead_wav = app / "profiles" / "profile_3_data" / "slot2.wav.tmp999999998_7";
  put(dead, "1");
  put(live, "{}");
  put(dead_wav, "half a recording");
  EXPECT_FALSE(ba::recover_interrupted_import(app));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(dead_wav));
  EXPECT_TRUE(fs::exists(live));
}

namespace {

// A member of `size` bytes made while it is written, so that no copy of it is ever held:
// a settings file holding one long list of zeros (a tree of it would take gigabytes).
struct LongMember {
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  std::string head;  // not empty: these bytes, then NUL bytes
  char byte(std::uint64_t i) const {
    if (!head.empty()) return i < head.size() ? head[i] : '\0';
    static const std::string head = "{\"x\": [", tail = "0]}";
    if (i < head.size()) return head[i];
    if (i >= size - tail.size()) return tail[i - (size - tail.size())];
    return (i - head.size()) % 2 == 0 ? '0' : ',';
  }
  static zip_int64_t call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* m = static_cast<LongMember*>(self);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        m->at = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::uint64_t n = std::min<std::uint64_t>(len, m->size - m->at);
        auto* out = static_cast<char*>(data);
        for (std::uint64_t i = 0; i < n; ++i) out[i] = m->byte(m->at + i);
        m->at += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = m->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR: {
        auto* e = static_cast<int*>(data);
        e[0] = e[1] = 0;
        return 2 * sizeof(int);
      }
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_SUPPORTS, -1);
      default:
        return -1;
    }
  }
};

void make_long_zip(const fs::path& p, const std::string& name, std::uint64_t size, const std::string& head = "") {
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  LongMember m{size, 0, head};
  zip_file_add(za, name.c_str(), zip_source_function(za, &LongMember::call, &m), ZIP_FL_OVERWRITE);
  zip_close(za);
}

// Writes `size` as the member's unpacked size in its local and its central header.
void claim_size(const fs::path& p, std::uint32_t size) {
  std::string b = slurp(p);
  auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  ASSERT_EQ(b.compare(0, 4, "PK\x03\x04"), 0);
  put32(22);
  const std::size_t central = b.rfind("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  put32(central + 24);
  vorlix::testing::put(p, b);
}

// AddressSanitizer keeps freed blocks in quarantine (up to 256 MB) and pads every block, so
// under it the peaks below are allowed four times as much: a member held whole, or a tree of
// one, is still far beyond that.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakScale = 4;
#else
constexpr long kPeakScale = 1;
#endif

struct Outcome {
  std::string refusal;  // empty: imported
  long peak_kb = 0;     // the importing process's peak resident memory above where it began
  long written_kb = 0;  // what the importing process wrote to files and pipes
};

// What this process has written so far ("wchar" of /proc/self/io), in bytes.
long long written_bytes() {
  std::ifstream in("/proc/self/io");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("wchar:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string head = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) return std::stol(line.substr(head.size()));
  return -1;
}

// Imports in a process of its own, whose growth in memory is then the import's: the heap's
// free memory is given back and the peak reset before it starts (a child inherits both).
Outcome import_measured(const fs::path& archive, const fs::path& app) {
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe failed", 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rest = status_kb("VmRSS");
    const long long written = written_bytes();
    auto r = ba::import_archive(archive, app, ba::ImportMode::Merge);
    const long peak = status_kb("VmHWM");
    const long long wrote = written_bytes() - written;
    const std::string refusal = std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "";
    const std::string out = std::to_string(peak - rest) + " " + std::to_string(wrote / 1024) + "\n" + refusal;
    if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::size_t cut = got.find('\n');
  if (cut == std::string::npos) return {"no answer from the importing process", 0};
  const std::size_t space = got.find(' ');
  return {got.substr(cut + 1), std::stol(got.substr(0, space)), std::stol(got.substr(space + 1, cut - space - 1))};
}

}  // namespace

// A settings member far larger than any settings file is refused from its header, and one
// whose header claims a small size is cut off at that size while it is read: nothing
// replaced, and the import never near the member's real size in memory.
TEST_F(BackupImport, OversizedTextMembersAreRefusedWithoutBeingHeld) {
  make_setup();
  const auto before = tree(app);
  const fs::path bad = root / "big.vorlix";
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::uint32_t> claimed;
    const char* reason;
  };
  const Case cases[] = {
      {"300 MB settings", "config.json", std::nullopt, "too large: config.json"},
      {"300 MB settings claiming 4 MB", "config.json", 4u << 20, "config.json"},
      {"300 MB profile claiming 1000 bytes", "profiles/profile_1.json", 1000, "profiles/profile_1.json"},
  };
  const fs::path made = root / "long.vorlix";
  std::string made_of;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (made_of != c.name) make_long_zip(made, made_of = c.name, 300ull << 20);
    fs::copy_file(made, bad, fs::copy_options::overwrite_existing);
    if (c.claimed) claim_size(bad, *c.claimed);
    EXPECT_LT(fs::file_size(bad), 2u << 20);
    const Outcome o = import_measured(bad, app);
    EXPECT_NE(o.refusal.find(c.reason), std::string::npos) << o.refusal;
    EXPECT_GE(o.peak_kb, 0);
    EXPECT_LT(o.peak_kb, kPeakScale * (64L << 10)) << "peak " << o.peak_kb << " kB";  // the member is never held
    EXPECT_EQ(tree(app), before);
  }
}

// Volume files are a number of a few digits. A backup of 220 volume members of 4 MB of NUL
// bytes each (a 1-MB archive) is refused from their headers, costing no memory for
// them; so is one whose members only claim to be small. Settings members held for the check
// are bounded together, and a backup that stays within is checked at a bounded cost whatever
// its members' shape.
TEST_F(BackupImport, MembersAreHeldToWhatTheProgramWritesThere) {
  make_setup();
  const fs::path bad = root / "volumes.vorlix";
  const std::string nuls(4u << 20, '\0');
  {
    // Every member from the one buffer: the test itself holds 4 MB, not 2 GB.
    int err = 0;
    zip_t* za = zip_open(bad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (int p = 1; p <= 2; ++p)
      for (int k = 0; k < 110; ++k) {
        const std::string slot =
            k < 10 ? std::to_string(k) : k < 100 ? "0" + std::to_string(k) : "00" + std::to_string(k % 10);
        const std::string name = "profiles/profile_" + std::to_string(p) + "_data/slot" + slot + "_volume.txt";
        const zip_int64_t at =
            zip_file_add(za, name.c_str(), zip_source_buffer(za, nuls.data(), nuls.size(), 0), ZIP_FL_OVERWRITE);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 1);
      }
    ASSERT_EQ(zip_close(za), 0);
  }
  EXPECT_LT(fs::file_size(bad), 4u << 20);
  const auto before = tree(app);
  Outcome o = import_measured(bad, app);
  EXPECT_NE(o.refusal.find("too large: profiles/profile_1_data/slot0_volume.txt"), std::string::npos) << o.refusal;
  EXPECT_LT(o.peak_kb, kPeakScale * (16L << 10)) << "peak " << o.peak_kb << " kB over the start";

  // One volume member that claims to be a few bytes is cut off at its bound while read.
  const fs::path claims = root / "claims.vorlix";
  make_zip(claims, {{"profiles/profile_1_data/slot1_volume.txt", nuls}});
  claim_size(claims, 2);
  o = import_measured(claims, app);
  EXPECT_NE(o.refusal.find("profiles/profile_1_data/slot1_volume.txt"), std::string::npos) << o.refusal;
  EXPECT_EQ(tree(app), before);

  // Twelve settings files of 4 MB each are more than the check holds at once.
  std::string empties = "{\"x\": [{}";
  while (empties.size() < (4u << 20) - 8) empties += ",{}";
  empties += "]}";
  const auto settings_zip = [&](std::size_t count) {
    std::vector<std::string> names = {"config.json", "hotkeys.json", "keyboard_layout.json"};
    for (int p = 1; p <= 9; ++p) names.push_back("profiles/profile_" + std::to_string(p) + ".json");
    int err = 0;
    zip_t* za = zip_open(bad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (std::size_t i = 0; i < count; ++i)
      zip_file_add(za, names[i].c_str(), zip_source_buffer(za, empties.data(), empties.size(), 0), ZIP_FL_OVERWRITE);
    return zip_close(za) == 0;
  };
  ASSERT_TRUE(settings_zip(12));
  o = import_measured(bad, app);
  EXPECT_EQ(o.refusal, "the backup is too large to import");
  EXPECT_EQ(tree(app), before);
  // Seven of them are within, and are checked without a tree of their 1.4 million objects
  // each (about 80 MB a member, were it built).
  ASSERT_TRUE(settings_zip(7));
  o = import_measured(bad, app);
  EXPECT_EQ(o.refusal, "");
  EXPECT_LT(o.peak_kb, kPeakScale * (64L << 10)) << "peak " << o.peak_kb << " kB over the start";
  EXPECT_EQ(slurp(app / "hotkeys.json"), empties);
}

// A volume member that is not a gain the program writes (4 MB of NUL bytes, a number beyond
// the slider, text) never lands: its recording comes in at 100 %, and another member's
// good gain comes in as it should.
TEST_F(BackupImport, AVolumeMemberThatIsNoGainNeverLands) {
  namespace eng = vorlix::vorlix_engine_embeddable;
  const fs::path bank = app / "profiles" / "profile_1_data";
  const fs::path archive = root / "gains.vorlix";
  const std::pair<std::string, bool> cases[] = {
      {std::string(4u << 20, '\0'), false}, {std::string(60, '\0'), false}, {"999", false}, {"-5", false},
      {"loud", false}, {"", false}, {std::string("1\0", 2), false}, {" 70\n", true},
  };
  for (const auto& [text, lands] : cases) {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 8)) + " of " + std::to_string(text.size()));
    put(bank / "slot1.wav", wav_bytes(1));
    put(bank / "slot1_volume.txt", "30");
    make_zip(archive, {{"profiles/profile_1_data/slot1.wav", wav_bytes(2)},
                       {"profiles/profile_1_data/slot1_volume.txt", text},
                       {"profiles/profile_1_data/slot2.wav", wav_bytes(3)},
                       {"profiles/profile_1_data/slot2_volume.txt", "40"}});
    const auto r = ba::import_archive(archive, app, ba::ImportMode::Merge);
    if (text.size() > 64) {
      ASSERT_TRUE(std::holds_alternative<std::string>(r));
      EXPECT_NE(std::get<std::string>(r).find("too large: profiles/profile_1_data/slot1_volume.txt"), std::string::npos);
      EXPECT_EQ(slurp(bank / "slot1.wav"), wav_bytes(1));
      EXPECT_EQ(slurp(bank / "slot1_volume.txt"), "30");
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
    EXPECT_EQ(slurp(bank / "slot1.wav"), wav_bytes(2));
    EXPECT_EQ(fs::exists(bank / "slot1_volume.txt"), lands);
    if (lands) {
      EXPECT_EQ(slurp(bank / "slot1_volume.txt"), text);
    }
    EXPECT_EQ(eng::SlotFiles(bank, 1).gain_percent(), lands ? 70 : 100);
    EXPECT_EQ(eng::SlotFiles(bank, 2).gain_percent(), 40);
  }
}

// A journal at the start that names anything outside the data folder, or is not of the
// import's own form, is kept aside as damaged; nothing it names is touched, nor any work
// folder, and the start goes on.
TEST_F(BackupImport, AJournalReachingOutsideIsKeptAsideAndNothingItNamesIsTouched) {
  const fs::path victim = root / "victim";
  put(victim / "precious.txt", "keep me");
  put(root / "victim_r" / "also.txt", "keep me too");
  make_setup();
  put(app / ".import_staging_Ab12Cd" / "0", "staged");
  put(app / ".import_rollback_Ab12Cd" / "0", "an original");
  fs::create_directory_symlink(victim, app / "out");
  const std::string work = R"("staging": ".import_staging_Ab12Cd", "rollback": ".import_rollback_Ab12Cd")";
  const std::string cases[] = {
      R"({"state": "done", "staging": "../victim", "rollback": "../victim_r", "steps": []})",
      R"({"state": "done", "staging": "../../)" + root.filename().string() + R"(/victim", "rollback": "../victim_r", "steps": []})",
      R"({"state": "done", "staging": ")" + victim.string() + R"(", "rollback": ".import_rollback_Ab12Cd", "steps": []})",
      R"({"state": "done", "staging": "profiles", "rollback": ".import_rollback_Ab12Cd", "steps": []})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "folder"}]})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "place", "from": ".import_staging_Ab12Cd/0"}]})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "aside", "to": ".import_rollback_Ab12Cd/0"}]})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "remove", "from": "config.json"}]})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "folder", "from": "/tmp"}]})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "folder", "from": "profiles/../../victim"}]})",
      // Through a link to a folder outside: the kept original would be moved out there.
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "aside", "from": "out/new.txt", "to": ".import_rollback_Ab12Cd/0"}]})",
      // A placed file must come from staging, a kept one go to the rollback folder.
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "place", "from": "config.json", "to": "hotkeys.json"}]})",
      // Steps the import never writes: a whole folder of recordings, the user's own files, a
      // folder outside the profiles, work files it did not number.
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "place", "from": ".import_staging_Ab12Cd/0", "to": "profiles"},
                         {"op": "place", "from": ".import_staging_Ab12Cd/1", "to": "config.json"}]})",
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "place", "from": ".import_staging_Ab12Cd/0", "to": "profiles/profile_1_data"}]})",
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "aside", "from": "notes.txt", "to": ".import_rollback_Ab12Cd/0"}]})",
      R"({"state": "swapping", )" + work + R"(, "steps": [{"op": "folder", "from": "Music"}]})",
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "place", "from": ".import_staging_Ab12Cd/x", "to": "hotkeys.json"}]})",
      R"({"state": "undone", )" + work + R"(, "steps": []})",
      "{\"state\": \"done\", \"steps\": " + std::string(300000, '[') + std::string(300000, ']') + "}",
  };
  const auto victim_before = tree(root / "victim");
  const auto victim_r_before = tree(root / "victim_r");
  for (const std::string& journal : cases) {
    SCOPED_TRACE(journal.substr(0, 160));
    put(app / ".import_journal.json", journal);
    const auto before = tree(app);
    const auto settled = ba::recover_interrupted_import(app);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->damaged.empty());
    EXPECT_EQ(settled->journal_kept, app / ".import_journal.json.bad");
    EXPECT_FALSE(fs::exists(app / ".import_journal.json"));
    EXPECT_TRUE(slurp(app / ".import_journal.json.bad") == journal);
    auto now = tree(app);
    now.erase(".import_journal.json.bad");
    auto was = before;
    was.erase(".import_journal.json");
    EXPECT_EQ(now, was);
    EXPECT_EQ(tree(root / "victim"), victim_before);
    EXPECT_EQ(tree(root / "victim_r"), victim_r_before);
    fs::remove(app / ".import_journal.json.bad");
  }
  // The import's own journal of the same folders is still undone.
  put(app / ".import_journal.json",
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "aside", "from": "profiles/profile_1.json", "to": ".import_rollback_Ab12Cd/1"}]})");
  fs::rename(app / "profiles" / "profile_1.json", app / ".import_rollback_Ab12Cd" / "1");
  const auto settled = ba::recover_interrupted_import(app);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->damaged.empty());
  EXPECT_EQ(slurp(app / "profiles" / "profile_1.json"), "{\"profile_num\": 1}");
  EXPECT_FALSE(fs::exists(app / ".import_rollback_Ab12Cd"));
  // A placed recording whose original the rollback folder does not hold stays: undoing it
  // would remove a recording that nothing could bring back. One whose original is kept is
  // replaced by it.
  const std::string slot0 = slurp(app / "profiles" / "profile_1_data" / "slot0.wav");
  put(app / ".import_staging_Ab12Cd" / "5", "left");
  put(app / ".import_rollback_Ab12Cd" / "0", "the original");
  put(app / ".import_journal.json",
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "place", "from": ".import_staging_Ab12Cd/3", "to": "profiles/profile_1_data/slot0.wav"},
                         {"op": "aside", "from": "profiles/profile_2_data/slot1.wav", "to": ".import_rollback_Ab12Cd/0"},
                         {"op": "place", "from": ".import_staging_Ab12Cd/4", "to": "profiles/profile_2_data/slot1.wav"}]})");
  const auto undone = ba::recover_interrupted_import(app);
  ASSERT_TRUE(undone);
  EXPECT_TRUE(undone->damaged.empty()) << undone->damaged;
  EXPECT_TRUE(slurp(app / "profiles" / "profile_1_data" / "slot0.wav") == slot0);
  EXPECT_EQ(slurp(app / "profiles" / "profile_2_data" / "slot1.wav"), "the original");
  EXPECT_FALSE(fs::exists(app / ".import_staging_Ab12Cd"));
}

TEST(BackupImportValues, DatesAndStatistics) {
  const std::vector<std::pair<std::string, std::string>> dates = {
      {R"({"export_date": "2026-12-16T14:30:05.123456"})", "16/12/2026 at 14:30"},
      {R"({"export_date": "2026-12-16"})", "16/12/2026 at 00:00"},
      {R"({"export_date": "2026-12-16T14:30:05+02:00"})", "16/12/2026 at 14:30"},
      {R"({"export_date": "2026-02-30T10:00:00"})", "Unknown"},
      {R"({"export_date": "yesterday"})", "Unknown"},
      {R"({"export_date": 5})", "Unknown"},
      {R"([1])", "Unknown"},
      {"not json", "Unknown"},
  };
  for (const auto& [text, want] : dates) EXPECT_EQ(ba::backup_date(text), want) << text;

  auto s = ba::convert_stats(R"({"LifetimeEngineUptime": 3600, "TotalPlayed": "12", "TotalRecorded": 7.9})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->uptime, "3600");
  EXPECT_EQ(s->played, 12u);
  EXPECT_EQ(s->recorded, 7u);
  for (const char* bad : {R"({"TotalPlayed": -5})", R"({"TotalPlayed": "abc"})", R"({"TotalRecorded": 4294967296})",
                          R"({"LifetimeEngineUptime": [1]})", "[]"})
    EXPECT_FALSE(ba::convert_stats(bad)) << bad;
}

namespace {

// Whether anything of an import's work (its staging or rollback folder, its journal or the
// journal's temporary file) is in `app`.
bool import_work_left(const fs::path& app) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(app, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind(".import_", 0) == 0) return true;
  return false;
}

}  // namespace

// The program writes no folder below a profile's recording and favorite folders: a backup of
// 40 tiny recordings 1,970 folders deep (names of 4,000 characters) is refused before the
// plan, at a cost in memory of its names alone, and so is one with a single member a folder
// too deep or a name longer than a file system keeps. A name the program could write, at
// the longest a file system keeps, comes in.
TEST_F(BackupImport, MembersBelowTheProgramsFoldersAreRefusedBeforeThePlan) {
  make_setup();
  const auto before = tree(app);
  const std::string wav = wav_bytes(4);
  std::string deep;
  for (int i = 0; i < 1970; ++i) deep += "a/";
  std::vector<ZipMember> members;
  for (int m = 0; m < 40; ++m) members.push_back({"profiles/profile_1_data/b" + std::to_string(m) + "/" + deep + "x.wav", wav});
  const fs::path bad = root / "deep.vorlix";
  make_zip(bad, members);
  EXPECT_LT(fs::file_size(bad), 1u << 20);
  const Outcome o = import_measured(bad, app);
  EXPECT_EQ(o.refusal.rfind("the backup holds a file in a folder the program does not make: profiles/profile_1_data/b0/a/a/", 0),
            0u)
      << o.refusal.substr(0, 200);
  EXPECT_LT(o.refusal.size(), 400u);  // the name is cut short
  EXPECT_LT(o.peak_kb, kPeakScale * (16L << 10)) << "peak " << o.peak_kb << " kB over the start";
  EXPECT_EQ(tree(app), before);
  EXPECT_FALSE(import_work_left(app));

  const std::string longest(251, 'n');  // with ".wav", the longest name a file system keeps
  const std::pair<std::string, const char*> cases[] = {
      {"profiles/profile_2_data/sub/slot0.wav", "in a folder the program does not make: profiles/profile_2_data/sub/slot0.wav"},
      {"profiles/profile_3_favorites/a/b/fav.wav", "in a folder the program does not make"},
      {"profiles/profile_1_data/" + longest + "n.wav", "whose name is too long"},
      {"profiles/profile_1_data/" + [] {
         std::string dots;
         for (int i = 0; i < 2100; ++i) dots += "./";
         return dots;
       }() + "slot4.wav",
       "whose name is too long"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name.substr(0, 80));
    make_zip(bad, {{name, wav}, {"profiles/profile_1_data/slot5.wav", wav}});
    auto r = ba::import_archive(bad, app, ba::ImportMode::Merge);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(reason), std::string::npos) << std::get<std::string>(r).substr(0, 200);
    EXPECT_EQ(tree(app), before);
    EXPECT_FALSE(import_work_left(app));
  }
  make_zip(bad, {{"profiles/profile_1_favorites/" + longest + ".wav", wav}});
  auto r = ba::import_archive(bad, app, ba::ImportMode::Merge);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
  EXPECT_EQ(std::get<ba::ImportResult>(r).favorites, 1);
  EXPECT_TRUE(slurp(app / "profiles" / "profile_1_favorites" / (longest + ".wav")) == wav);
}

// A SIGTERM (a logout or shutdown) at the journal's first step, between any two of its
// steps or during its end, and a kill at the same points, with a backup that brings
// recordings, favorites and folders the user does not have: after a SIGTERM the swap is
// finished and marked done before the program ends; after a kill the next start undoes it
// or finishes it. Either way the data folder is all old or all new, the next start says
// which, no recording of the backup stays beside the user's restored ones, and nothing of
// the import's work is left, the same after a stop before the swap.
TEST_F(BackupImport, ASignalOrAKillDuringTheSwapLeavesAllOldOrAllNew) {
  put(app / "config.json", "{\"a\": 1}");
  put(app / "profiles" / "profile_1.json", "{\"profile_num\": 1}");
  put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(1));
  put(app / "profiles" / "profile_1_data" / "slot0_volume.txt", "80");
  put(app / "profiles" / "profile_1_data" / "slot9.wav", wav_bytes(2));
  const fs::path archive = root / "new.vorlix";
  std::vector<ZipMember> members = {{"config.json", "{\"b\": 2}"},
                                    {"hotkeys.json", "{\"capture\": \"f8\"}"},
                                    {"profiles/profile_1.json", "{\"profile_num\": 1, \"n\": 2}"},
                                    {"profiles/profile_1_favorites/slot2_favorite.wav", wav_bytes(30)}};
  for (int s = 0; s < 9; ++s) members.push_back({"profiles/profile_1_data/slot" + std::to_string(s) + ".wav", wav_bytes(10 + s)});
  for (int s = 0; s < 3; ++s) members.push_back({"profiles/profile_2_data/slot" + std::to_string(s) + ".wav", wav_bytes(20 + s)});
  make_zip(archive, members);
  const auto [before, after, points] = keep_and_measure(archive, ba::ImportMode::Merge);
  ASSERT_NE(after, before);
  ASSERT_GT(points, 20);

  enum class Stop { Kill, Term };
  // Runs the import in a process of its own, stopped as `stop` says when `at` says so;
  // gives how it ended.
  auto run_stopped = [&](Stop stop, const std::function<void(std::function<void()>)>& at) {
    const pid_t child = ::fork();
    if (child == 0) {
      at([stop] {
        if (stop == Stop::Kill) ::_exit(0);
        ::kill(::getpid(), SIGTERM);
      });
      ba::import_archive(archive, app, ba::ImportMode::Merge);
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  };
  int undone = 0;
  for (const Stop stop : {Stop::Kill, Stop::Term}) {
    for (int k = -1; k < points; ++k) {
      SCOPED_TRACE((stop == Stop::Kill ? "killed at " : "SIGTERM at ") + std::to_string(k));
      restore();
      const int status = run_stopped(stop, [k](std::function<void()> end) {
        if (k < 0)  // while staged, before the swap
          ba::detail::set_before_swap_for_testing(end);
        else
          ba::detail::set_fault_point_for_testing([k, end](int step) {
            if (step == k) end();
          });
      });
      if (stop == Stop::Kill)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      else
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;

      const auto settled = ba::recover_interrupted_import(app);
      const auto now = tree(app);
      EXPECT_TRUE(now == before || now == after);
      EXPECT_FALSE(import_work_left(app));
      if (k <= 0) {
        if (stop == Stop::Kill || k < 0) {
          EXPECT_FALSE(settled);  // nothing had moved
          EXPECT_EQ(now, before);
        }
      }
      if (stop == Stop::Term && k >= 0) {
        // Held until the swap was marked done, then ended as usual.
        ASSERT_TRUE(settled);
        EXPECT_TRUE(settled->completed);
      }
      if (settled) {
        EXPECT_TRUE(settled->damaged.empty()) << settled->damaged;
        EXPECT_TRUE(settled->trouble.empty());
        // What the notice says is what the folder holds.
        EXPECT_EQ(settled->completed, now == after);
        EXPECT_EQ(!settled->completed, now == before);
        if (!settled->completed) ++undone;
      }
      EXPECT_FALSE(ba::recover_interrupted_import(app));  // told once
    }
  }
  EXPECT_GT(undone, 20);
}

// What the import makes durable, in order: every staged file, the work folders and the data
// folder before the journal first names them; the journal itself flushed before it is
// renamed into place and its folder after; every folder the swap changed before the journal
// says it is done; the originals removed only after that. The staged files, the work
// folders and the journal are the user's only.
TEST_F(BackupImport, TheSwapIsOnTheDiskBeforeItsJournalSaysSo) {
  make_setup();
  const fs::path archive = export_setup();
  put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(9));
  fs::remove_all(app / "profiles" / "profile_2_data");
  std::vector<std::pair<std::string, fs::path>> events;
  std::vector<std::string> modes_wrong;
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  ba::detail::set_sync_observer_for_testing([&](const char* what, const fs::path& p) {
    events.emplace_back(what, p);
    if (std::string(what) == "journal") {
      if (mode_of(p) != 0600) modes_wrong.push_back(p.string());
      for (const auto& e : fs::directory_iterator(app))
        if (e.path().filename().string().rfind(".import_staging_", 0) == 0) {
          if (mode_of(e.path()) != 0700) modes_wrong.push_back(e.path().string());
          for (const auto& f : fs::directory_iterator(e.path()))
            if (mode_of(f.path()) != 0600) modes_wrong.push_back(f.path().string());
        }
    }
  });
  auto r = ba::import_archive(archive, app, ba::ImportMode::Overwrite);
  ba::detail::set_sync_observer_for_testing(nullptr);
  ASSERT_TRUE(std::holds_alternative<ba::ImportResult>(r)) << std::get<std::string>(r);
  EXPECT_TRUE(modes_wrong.empty()) << modes_wrong.front();

  auto find = [&](const std::string& what, const fs::path& p, std::size_t from = 0) {
    for (std::size_t i = from; i < events.size(); ++i)
      if (events[i].first == what && events[i].second == p) return i;
    return events.size();
  };
  std::vector<std::size_t> journals, renames;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].first == "journal") journals.push_back(i);
    if (events[i].first == "rename") renames.push_back(i);
  }
  ASSERT_EQ(journals.size(), 2u);  // swapping, then done
  ASSERT_FALSE(renames.empty());
  const std::size_t first = journals[0], done = journals[1];
  EXPECT_LT(first, renames.front());
  EXPECT_LT(renames.back(), done);
  for (const std::size_t j : journals) {
    ASSERT_GT(j, 0u);
    EXPECT_EQ(events[j - 1].first, "sync");
    EXPECT_EQ(events[j - 1].second.filename().string().rfind(".import_journal.json.tmp", 0), 0u);
    ASSERT_LT(j + 1, events.size());
    EXPECT_EQ(events[j + 1], std::make_pair(std::string("sync"), app));
  }
  // Before the first journal: each staged file, then the staging and rollback folders and the
  // data folder.
  fs::path staging, rollback;
  int staged = 0;
  for (std::size_t i = 0; i < first; ++i) {
    const fs::path& p = events[i].second;
    const std::string folder = p.parent_path().filename().string();
    if (events[i].first == "sync" && folder.rfind(".import_staging_", 0) == 0) {
      ++staged;
      staging = p.parent_path();
    }
  }
  EXPECT_GE(staged, 6);
  for (const auto& e : events)
    if (e.first == "remove" && e.second.filename().string().rfind(".import_rollback_", 0) == 0) rollback = e.second;
  ASSERT_FALSE(staging.empty());
  ASSERT_FALSE(rollback.empty());
  EXPECT_LT(find("sync", staging), first);
  EXPECT_LT(find("sync", rollback), first);
  EXPECT_LT(find("sync", app), first);
  // Between the last rename and "done": every folder a rename went into or out of, and the
  // folder the swap made.
  for (const std::size_t i : renames) {
    SCOPED_TRACE(events[i].second.string());
    EXPECT_LT(find("sync", events[i].second.parent_path(), renames.back()), done);
  }
  EXPECT_LT(find("sync", app / "profiles" / "profile_2_data", renames.back()), done);
  EXPECT_LT(find("sync", staging, renames.back()), done);
  EXPECT_LT(find("sync", rollback, renames.back()), done);
  EXPECT_GT(find("remove", rollback), done);
}

// A journal's folder step removes a folder only while it is empty, and never a file of that
// name; a placed step whose record is not the file at its target leaves that file, while a
// file that is the one recorded goes back out.
TEST_F(BackupImport, AJournalStepRemovesOnlyWhatTheImportMade) {
  make_setup();
  const fs::path bank = app / "profiles" / "profile_1_data";
  const std::string work = R"("staging": ".import_staging_Ab12Cd", "rollback": ".import_rollback_Ab12Cd")";
  put(app / ".import_staging_Ab12Cd" / "9", "left");
  fs::create_directories(app / ".import_rollback_Ab12Cd");
  fs::create_directories(bank / "made");
  put(bank / "kept" / "x.wav", wav_bytes(2));
  put(bank / "slot4.wav", "the backup's slot 4");
  put(bank / "slot6.wav", "a recording of the user's");
  struct stat st {};
  ASSERT_EQ(::lstat((bank / "slot4.wav").c_str(), &st), 0);
  const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const std::string record = R"(, "size": )" + std::to_string(st.st_size) + R"(, "mtime_ns": )" + std::to_string(ns);
  put(app / ".import_journal.json",
      R"({"state": "swapping", )" + work + R"(, "steps": [
          {"op": "folder", "from": "profiles/profile_1_data/slot0.wav"},
          {"op": "folder", "from": "profiles/profile_1_data/made"},
          {"op": "folder", "from": "profiles/profile_1_data/kept"},
          {"op": "place", "from": ".import_staging_Ab12Cd/1", "to": "profiles/profile_1_data/slot4.wav")" + record + R"(},
          {"op": "place", "from": ".import_staging_Ab12Cd/2", "to": "profiles/profile_1_data/slot6.wav")" + record + R"(}]})");
  const std::string slot0 = slurp(bank / "slot0.wav");
  const auto settled = ba::recover_interrupted_import(app);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->damaged.empty()) << settled->damaged;
  EXPECT_FALSE(settled->completed);
  EXPECT_TRUE(slurp(bank / "slot0.wav") == slot0);
  EXPECT_FALSE(fs::exists(bank / "made"));
  EXPECT_TRUE(slurp(bank / "kept" / "x.wav") == wav_bytes(2));
  EXPECT_FALSE(fs::exists(bank / "slot4.wav"));
  EXPECT_EQ(slurp(bank / "slot6.wav"), "a recording of the user's");
  EXPECT_FALSE(import_work_left(app));

  // A record that is not of the import's form makes the journal unusable, and nothing is touched.
  put(app / ".import_journal.json",
      R"({"state": "swapping", )" + work +
          R"(, "steps": [{"op": "place", "from": ".import_staging_Ab12Cd/1", "to": "profiles/profile_1_data/slot6.wav", "size": "12"}]})");
  const auto damaged = ba::recover_interrupted_import(app);
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->damaged.empty());
  EXPECT_EQ(slurp(bank / "slot6.wav"), "a recording of the user's");
}

namespace {

// The 44-byte header of a 16-bit mono 48-kHz WAV file of `seconds`.
std::string wav_header(std::uint32_t seconds) {
  const std::uint32_t data = seconds * 48000u * 2u;
  std::string h;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    h += static_cast<char>(v & 0xff);
    h += static_cast<char>(v >> 8);
  };
  h += "RIFF";
  u32(36 + data);
  h += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(48000);
  u32(96000);
  u16(2);
  u16(16);
  h += "data";
  u32(data);
  return h;
}

}  // namespace

// A recording member is judged on its first bytes: 300 MB of NUL bytes, or a WAV file whose
// header gives an hour (longer than a slot holds), each a few hundred KB of backup, are
// skipped after the first megabyte is written; a WAV file as long as a slot holds comes in
// whole, and one larger than a slot file is refused.
TEST_F(BackupImport, ARecordingIsJudgedOnItsFirstBytes) {
  const fs::path archive = root / "clip.vorlix";
  const fs::path slot = app / "profiles" / "profile_1_data" / "slot1.wav";
  struct Case {
    const char* what;
    std::string head;
    std::uint64_t size;
    bool lands;
  };
  const Case cases[] = {
      {"300 MB of NUL bytes", "", 300ull << 20, false},
      {"an hour", wav_header(3600), 44ull + 3600 * 96000, false},
      {"650 s", wav_header(650), 44ull + 650 * 96000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // NUL bytes alone would make a settings file of the long member: a header of zeros.
    make_long_zip(archive, "profiles/profile_1_data/slot1.wav", c.size, c.head.empty() ? std::string(1, '\0') : c.head);
    EXPECT_LT(fs::file_size(archive), 2u << 20);
    const Outcome o = import_measured(archive, app);
    EXPECT_EQ(o.refusal, "");
    EXPECT_EQ(fs::exists(slot), c.lands);
    if (c.lands) {
      EXPECT_EQ(fs::file_size(slot), c.size);
    } else {
      EXPECT_LT(o.written_kb, 4L << 10) << o.written_kb << " kB written";
    }
    EXPECT_FALSE(import_work_left(app));
    fs::remove_all(app / "profiles");
  }
  // One larger than any slot file the program writes is refused from its header.
  make_zip(archive, {{"profiles/profile_1_data/slot1.wav", wav_bytes(3)}});
  claim_size(archive, static_cast<std::uint32_t>(vorlix::vorlix_engine_embeddable::MAX_SLOT_FILE_BYTES + 1));
  auto r = ba::import_archive(archive, app, ba::ImportMode::Merge);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r), "the backup holds a file that is too large: profiles/profile_1_data/slot1.wav");
  EXPECT_FALSE(fs::exists(slot));
  EXPECT_FALSE(import_work_left(app));
}

namespace {

// Runs an import of `archive` in a process of its own that is killed at the swap's fault
// point `k`.
void import_killed_at(const fs::path& archive, const fs::path& app, ba::ImportMode mode, int k) {
  const pid_t child = ::fork();
  if (child == 0) {
    ba::detail::set_fault_point_for_testing([k](int step) {
      if (step == k) ::_exit(0);
    });
    ba::import_archive(archive, app, mode);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

// An undo at the start puts back what a killed swap had moved and flushes every folder it
// changed before the journal that could redo it goes, and the data folder before the work
// folders the journal names.
TEST_F(BackupImport, AnUndoAtTheStartIsOnTheDiskBeforeItsJournalGoes) {
  make_setup();
  const fs::path archive = export_setup();
  put(app / "profiles" / "profile_1_data" / "slot0.wav", wav_bytes(9));
  put(app / "profiles" / "profile_3_data" / "slot2.wav", wav_bytes(7));
  const auto [before, after, points] = keep_and_measure(archive, ba::ImportMode::Overwrite);
  ASSERT_GT(points, 10);
  restore();
  import_killed_at(archive, app, ba::ImportMode::Overwrite, points / 2);

  std::vector<std::pair<std::string, fs::path>> events;
  ba::detail::set_sync_observer_for_testing([&](const char* what, const fs::path& p) { events.emplace_back(what, p); });
  const auto settled = ba::recover_interrupted_import(app);
  ba::detail::set_sync_observer_for_testing(nullptr);
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->completed);
  EXPECT_EQ(tree(app), before);
  EXPECT_FALSE(import_work_left(app));

  auto find = [&](const std::string& what, const fs::path& p) {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].first == what && (p.empty() || events[i].second == p)) return i;
    return events.size();
  };
  const std::size_t journal_gone = find("remove", app / ".import_journal.json");
  ASSERT_LT(journal_gone, events.size());
  fs::path staging, rollback;
  for (const auto& [what, p] : events)
    if (what == "remove") {
      if (p.filename().string().rfind(".import_staging_", 0) == 0) staging = p;
      if (p.filename().string().rfind(".import_rollback_", 0) == 0) rollback = p;
    }
  ASSERT_FALSE(staging.empty());
  ASSERT_FALSE(rollback.empty());
  for (const fs::path& folder : {app / "profiles" / "profile_1_data", app / "profiles" / "profile_3_data", staging, rollback}) {
    SCOPED_TRACE(folder.string());
    EXPECT_LT(find("sync", folder), journal_gone);
  }
  std::size_t app_synced = events.size();
  for (std::size_t i = journal_gone; i < events.size(); ++i)
    if (events[i] == std::make_pair(std::string("sync"), app)) {
      app_synced = i;
      break;
    }
  EXPECT_LT(app_synced, find("remove", staging));
}

// The journal keeps names as text: a backup whose member is named in bytes that are no text
// is refused before anything changes (by the archive's reader or by the import), and a
// recording of the user's named so stays where it is through a replacing import, whole or
// killed halfway and undone.
TEST_F(BackupImport, ANameThatIsNoTextNeverReachesTheJournal) {
  make_setup();
  const auto before = tree(app);
  const fs::path bad = root / "bytes.vorlix";
  make_zip(bad, {{"profiles/profile_1_data/slot5.wav", wav_bytes(4)}, {"profiles/profile_1_data/slotQQ.wav", wav_bytes(5)}});
  {
    // The name's "QQ" made two bytes that start no character, in an entry marked as UTF-8.
    std::string b = slurp(bad);
    for (std::size_t at = b.find("slotQQ"); at != std::string::npos; at = b.find("slotQQ", at)) {
      b[at + 4] = '\xff';
      b[at + 5] = '\xfe';
    }
    for (const std::string sig : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
      const std::size_t flags = sig[2] == '\x03' ? 6 : 8;
      for (std::size_t at = b.find(sig); at != std::string::npos; at = b.find(sig, at + 4)) b[at + flags + 1] |= 0x08;
    }
    vorlix::testing::put(bad, b);
  }
  auto r = ba::import_archive(bad, app, ba::ImportMode::Merge);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(tree(app), before);
  EXPECT_FALSE(import_work_left(app));

  const fs::path archive = export_setup();
  const fs::path latin = app / "profiles" / "profile_1_data" / "d\xe9j\xe0.wav";
  put(latin, wav_bytes(6));
  fs::remove(app / "profiles" / "profile_1_data" / "slot0.wav");
  const auto [kept, after, points] = keep_and_measure(archive, ba::ImportMode::Overwrite);
  ASSERT_NE(after, kept);
  EXPECT_TRUE(slurp(latin) == wav_bytes(6));
  for (const int k : {points / 2, points - 4}) {
    SCOPED_TRACE("killed at " + std::to_string(k));
    restore();
    import_killed_at(archive, app, ba::ImportMode::Overwrite, k);
    const auto settled = ba::recover_interrupted_import(app);
    ASSERT_TRUE(settled);
    EXPECT_EQ(tree(app), settled->completed ? after : kept);
    EXPECT_TRUE(slurp(latin) == wav_bytes(6));
  }
}
