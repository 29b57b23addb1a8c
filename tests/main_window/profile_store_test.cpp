// The profile store on a temporary data folder: paths, the clean-up of moved-aside files,
// saving (with file operations made to fail through the seam), loading and the start-up
// profile. The sliders and the pass-through box come from the real Home and Settings builders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "app/support/private_modes.h"
#include "common/json_file.h"
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/wave_slider.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using vorlix::common::json;
using profiles::FileStep;

namespace {

// Its message, "Permission denied", is part of a log line expected below.
const std::error_code kDenied = std::make_error_code(std::errc::permission_denied);

// Records the start-up switch that _load_active_profile asks for.
class RecordingWindow : public MainWindow {
 public:
  // Takes the place of the real switch, so the start-up test sees which profile was asked for
  // without loading it. The optional tells "not called" from any number.
  void switch_profile(int profile_num, bool is_initial_load) override {
    requested = profile_num;
    initial = is_initial_load;
  }
  std::optional<int> requested;
  bool initial = false;
};

// Each test gets a window with real sliders, an empty console and no profiles folder, with profile
// 3 current. That number is why most expected paths below contain profile_3.
class ProfileStore : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    fs::remove_all(data / "profiles", ec);
    fs::remove(data / "active_profile.txt", ec);
    w = std::make_unique<RecordingWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    // The builders create the sliders and the check box that a save reads. Giving the columns the
    // window as parent lets it delete them.
    MainWindowTestAccess::_create_middle_column(*w)->setParent(w.get());
    MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
    w->current_profile = 3;
    // The tests store the profile themselves; the sliders' own deferred push (which logs the
    // change and stores again) must not land in the middle of one, however slow the machine.
    MainWindowTestAccess::engine_delays(*w).config_push = 3'600'000;
    // The middle column's deferred favorite looks create the favorites folder: let them run
    // first, so each test starts without a profiles folder.
    QTest::qWait(250);
    fs::remove_all(data / "profiles", ec);
    // Called for its event processing alone: output still queued from the builders arrives now and
    // is wiped by the next line.
    lines();
    MainWindowTestAccess::console(*w)->clear();  // the builders' own lines
  }
  // The fault hook is global and some tests install lambdas that refer to their own locals, so it
  // must be gone before the next test touches a file.
  void TearDown() override { profiles::file_fault() = nullptr; }
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  fs::path dir() const { return data / "profiles"; }
  // Creates the parent folder as well, so putting a profile file also makes the profiles folder
  // that a save needs.
  void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string bytes(const fs::path& p) { return vorlix::common::read_file(p).value_or("<missing>"); }
  // Sorted because a directory is listed in no particular order. The folder has to exist, or the
  // iterator throws.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path data;
  std::unique_ptr<RecordingWindow> w;
};

TEST_F(ProfileStore, PathsPreferTheNewFileAndCreateOnlyTheFolders) {
  EXPECT_EQ(MainWindowTestAccess::get_profile_path(3), dir() / "profile_3.json");
  EXPECT_FALSE(fs::exists(dir()));  // asking creates nothing
  EXPECT_EQ(MainWindowTestAccess::get_active_profile_bank_dir(*w), dir() / "profile_3_data");
  EXPECT_TRUE(fs::is_directory(dir() / "profile_3_data"));
  EXPECT_EQ(MainWindowTestAccess::get_favorites_dir(*w), dir() / "profile_3_favorites");
  EXPECT_TRUE(fs::is_directory(dir() / "profile_3_favorites"));
  put(dir() / "profile_3.json", "{}");
  put(dir() / "profile_3_new.json", "{}");
  // The replacement file wins as long as it exists, and the plain name returns once it is removed,
  // so the path must be looked up anew for each use and not remembered.
  EXPECT_EQ(MainWindowTestAccess::get_profile_path(3), dir() / "profile_3_new.json");
  fs::remove(dir() / "profile_3_new.json");
  EXPECT_EQ(MainWindowTestAccess::get_profile_path(3), dir() / "profile_3.json");
}

TEST_F(ProfileStore, CleanupRemovesMovedAsideFilesOnly) {
  MainWindowTestAccess::_cleanup_locked_profile_backups(*w);  // no folder
  fs::create_directories(dir());
  MainWindowTestAccess::_cleanup_locked_profile_backups(*w);  // nothing that matches
  EXPECT_TRUE(lines().isEmpty());

  // The first two names match. "profile_2.bak" has no "_locked_" part and "other_locked_1.bak"
  // does not begin with "profile_", so both stay.
  for (const char* n : {"profile_2_locked_1700000000.bak", "profile_2_new_locked_1700000001.bak", "profile_2.bak",
                        "other_locked_1.bak", "profile_2.json"})
    put(dir() / n, "x");
  MainWindowTestAccess::_cleanup_locked_profile_backups(*w);
  EXPECT_EQ(lines(), QStringList{"[CLEANUP] Removed 2 locked profile backup(s)"});
  EXPECT_EQ(names(), (std::vector<std::string>{"other_locked_1.bak", "profile_2.bak", "profile_2.json"}));

  MainWindowTestAccess::console(*w)->clear();
  put(dir() / "profile_4_locked_1.bak", "x");
  put(dir() / "profile_5_locked_1.bak", "x");
  // An empty error code lets the step go ahead. Just the removal of profile 5's file is refused,
  // so one file is removed and one is reported as still in use.
  profiles::file_fault() = [](FileStep s, const fs::path& p) {
    return s == FileStep::remove && p.filename() == "profile_5_locked_1.bak" ? kDenied : std::error_code();
  };
  MainWindowTestAccess::_cleanup_locked_profile_backups(*w);
  EXPECT_EQ(lines(), (QStringList{"[CLEANUP] Removed 1 locked profile backup(s)",
                                  "[CLEANUP] 1 backup(s) still in use (will retry next launch)"}));
  EXPECT_TRUE(fs::exists(dir() / "profile_5_locked_1.bak"));
}

TEST_F(ProfileStore, SaveWritesTheSettingsFileStyleSilently) {
  // A save does not create the profiles folder itself.
  fs::create_directories(dir());
  // The length is stored as the slider shows it, while speed and microphone volume are in tenths:
  // 15 becomes 1.5 and 20 becomes 2.0. The pitch and replay values expected below are those of
  // untouched sliders.
  w->rec_dur_slider->setValue(7);
  w->speed_slider->setValue(15);
  w->vol_mic_slider->setValue(20);
  MainWindowTestAccess::passthrough_checkbox(*w)->setChecked(false);
  MainWindowTestAccess::console(*w)->clear();  // the box's own handler logs its change
  ASSERT_TRUE(MainWindowTestAccess::store_current_profile(*w));
  EXPECT_TRUE(lines().isEmpty());
  json hotkeys = vorlix::hotkey_config::load_hotkeys();
  std::string hk = vorlix::common::dump_settings_style(hotkeys);
  // The hotkeys are dumped as a top-level object but sit one level deeper in the profile, so two
  // spaces go in after every line break. The search resumes behind the break just handled,
  // otherwise it would find the same one forever.
  for (size_t i = hk.find('\n'); i != std::string::npos; i = hk.find('\n', i + 1)) hk.insert(i + 1, "  ");
  const std::string expected = "{\n  \"profile_num\": 3,\n  \"hotkeys\": " + hk +
                               ",\n  \"settings\": {\n    \"record_length\": 7,\n    \"pitch_down\": 4,\n"
                               "    \"pitch_up\": 4,\n    \"speed_multiplier\": 1.5,\n    \"replay_volume\": 100,\n"
                               "    \"mic_volume\": 2.0,\n    \"mic_passthrough\": false\n  }\n}";
  // Comparing the whole text also pins the key order, the indentation, 2.0 written with its
  // decimal and the missing final line break.
  EXPECT_EQ(bytes(dir() / "profile_3.json"), expected);

  // With a replacement file present, that one is written and the main file left alone.
  put(dir() / "profile_3.json", "old");
  put(dir() / "profile_3_new.json", "{}");
  ASSERT_TRUE(MainWindowTestAccess::store_current_profile(*w));
  EXPECT_EQ(bytes(dir() / "profile_3.json"), "old");
  EXPECT_EQ(bytes(dir() / "profile_3_new.json"), expected);
  EXPECT_EQ(names(), (std::vector<std::string>{"profile_3.json", "profile_3_new.json"}));
}

// What a save makes is the user's only whatever the umask (the profiles folder, the bank and
// the favorites folder, the profile file); a profile file whose mode its owner chose keeps it.
TEST_F(ProfileStore, SaveMakesPrivateFilesAndKeepsTheModeOfAnExistingOne) {
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    fs::remove_all(dir());
    // The umask belongs to the whole process. It is put back before the assertion, because a
    // failed ASSERT leaves the test at once; that is why the result is first kept in a variable.
    const mode_t old = ::umask(mask);
    MainWindowTestAccess::get_active_profile_bank_dir(*w);
    MainWindowTestAccess::get_favorites_dir(*w);
    const bool saved = MainWindowTestAccess::store_current_profile(*w);
    ::umask(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(vorlix::testing::not_private(dir()), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(dir() / "profile_3.json"));
  }
  ASSERT_EQ(::chmod((dir() / "profile_3.json").c_str(), 0644), 0);
  // Under this umask a newly created file could have 0600 at most, so finding 0644 afterwards
  // means the save carried the old mode over on purpose.
  const mode_t old = ::umask(077);
  const bool saved = MainWindowTestAccess::store_current_profile(*w);
  ::umask(old);
  ASSERT_TRUE(saved);
  EXPECT_EQ(vorlix::testing::mode_of(dir() / "profile_3.json"), 0644u);
  for (const std::string& n : names()) EXPECT_FALSE(n.ends_with(".tmp")) << n;
}

TEST_F(ProfileStore, SaveRecoversFromARefusingFile) {
  struct Case {
    const char* name;
    std::vector<FileStep> refused_on_main;  // steps that fail on profile_3.json
    bool temp_refused;                      // the temporary file cannot even be written
    bool saved;
    QStringList log;
    const char* lands_in;  // where the data is afterwards
  };
  // The rows go from mild to hopeless: the old file can be moved aside and its name used again; it
  // cannot be moved, so the data goes to the _new name; or not even a temporary file can be
  // written and the save reports failure.
  const std::vector<Case> cases = {
      {"locked but renamable", {FileStep::replace}, false, true,
       {"[PROFILE] Moved locked file to profile_3_locked_*.bak", "[PROFILE] Created new profile file for profile 3"},
       "profile_3.json"},
      {"nothing renamable", {FileStep::replace, FileStep::move_aside}, false, true,
       {"[PROFILE] Using new file: profile_3_new.json", "[PROFILE] Created new profile file for profile 3"},
       "profile_3_new.json"},
      {"everything failing", {}, true, false,
       {"[ERROR] All recovery attempts failed for profile 3: Permission denied"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A _new or .bak file left by the row before would change the path that the next save picks.
    fs::remove_all(dir());
    put(dir() / "profile_3.json", "locked");
    MainWindowTestAccess::console(*w)->clear();
    // 11 marks the data of this save, so that reading it back below cannot be confused with a
    // default.
    w->rec_dur_slider->setValue(11);
    int temp_writes = 0;
    profiles::file_fault() = [&](FileStep s, const fs::path& p) {
      // The comma operator counts the attempt first and then decides whether it is refused, so
      // refused writes are counted too.
      if (s == FileStep::write_temp) return ++temp_writes, c.temp_refused ? kDenied : std::error_code();
      // The name is compared as well as the step, so the same step on profile_3_new.json goes
      // through and the second row can succeed.
      for (FileStep r : c.refused_on_main)
        if (r == s && p.filename() == "profile_3.json") return kDenied;
      return std::error_code();
    };
    EXPECT_EQ(MainWindowTestAccess::store_current_profile(*w), c.saved);
    EXPECT_EQ(temp_writes, 4);  // three plain attempts and the recovery's own
    const QStringList got = lines();
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(got.size(), c.log.size()) << got.join('\n').toStdString();
    for (int i = 0; i < got.size(); ++i)
    {
      // One '*' stands for the time in the moved-aside name.
      const QStringList parts = c.log[i].split('*');
      // For "profile_3_locked_*.bak" this checks the text before the star and the ".bak" after it.
      // A line without a star splits into one part, which must then be both the start and the end.
      EXPECT_TRUE(got[i].startsWith(parts.first()) && got[i].endsWith(parts.last())) << got[i].toStdString();
    }
    for (const std::string& n : names()) EXPECT_FALSE(n.ends_with(".tmp")) << n;
    if (c.lands_in) {
      profiles::file_fault() = nullptr;
      EXPECT_EQ(MainWindowTestAccess::load_profile_settings(*w, 3)["settings"]["record_length"], 11);
      EXPECT_NE(bytes(dir() / c.lands_in), "locked");
      EXPECT_EQ(MainWindowTestAccess::get_profile_path(3).filename(), c.lands_in);
    }
  }
}

TEST_F(ProfileStore, SaveIntoAMissingFolderFailsAtOnce) {
  int temp_writes = 0;
  // Counts every file step, whatever its kind, and refuses none: the failure comes from the real
  // missing folder. A count of 1 therefore means neither a retry nor a recovery was tried.
  profiles::file_fault() = [&](FileStep, const fs::path&) { return ++temp_writes, std::error_code(); };
  EXPECT_FALSE(MainWindowTestAccess::store_current_profile(*w));
  EXPECT_EQ(temp_writes, 1);
  const QStringList got = lines();
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(got[0].startsWith("[ERROR] Failed to save profile 3: ")) << got[0].toStdString();
}

TEST_F(ProfileStore, LoadFillsDefaultsAndSurvivesBrokenFiles) {
  const json defaults = MainWindowTestAccess::default_profile(2);
  EXPECT_EQ(MainWindowTestAccess::load_profile_settings(*w, 2), defaults);  // no file
  EXPECT_EQ(defaults["hotkeys"], vorlix::hotkey_config::DEFAULT_HOTKEYS);

  put(dir() / "profile_2.json", R"({"profile_num": 2})");
  json only_num = MainWindowTestAccess::load_profile_settings(*w, 2);
  // Missing settings are filled in but missing hotkeys are not, so code using a loaded profile has
  // to check for them.
  EXPECT_FALSE(only_num.contains("hotkeys"));
  EXPECT_EQ(only_num["settings"], defaults["settings"]);

  // Filling works key by key: the two values given stay, even the text where a number belongs, and
  // speed_multiplier gets its default of 1.0.
  put(dir() / "profile_2.json", R"({"settings": {"mic_volume": "loud", "pitch_up": 9}, "slot_3": {"a": 1}})");
  json partial = MainWindowTestAccess::load_profile_settings(*w, 2);
  EXPECT_EQ(partial["settings"]["mic_volume"], "loud");  // kept as read
  EXPECT_EQ(partial["settings"]["pitch_up"], 9);
  EXPECT_EQ(partial["settings"]["speed_multiplier"], 1.0);
  EXPECT_TRUE(partial.contains("slot_3"));
  EXPECT_TRUE(lines().isEmpty());
  w->current_profile = 2;
  ASSERT_TRUE(MainWindowTestAccess::store_current_profile(*w));
  EXPECT_FALSE(MainWindowTestAccess::load_profile_settings(*w, 2).contains("slot_3"));  // the save drops legacy keys

  // In turn: a root that is not an object, no JSON at all, settings that are not an object, a byte
  // order mark, and a byte that is not valid UTF-8. Any of them discards the file as a whole, with
  // one error line.
  for (const std::string& bad : {std::string("[1, 2]"), std::string("not json"), std::string("{\"settings\": 5}"),
                                std::string("\xEF\xBB\xBF{}"), std::string("{\"a\": \"\xFF\"}")}) {
    put(dir() / "profile_2.json", bad);
    MainWindowTestAccess::console(*w)->clear();
    EXPECT_EQ(MainWindowTestAccess::load_profile_settings(*w, 2), defaults) << bad;
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 1) << bad;
    EXPECT_TRUE(got[0].startsWith("[ERROR] Failed to load profile 2: ")) << got[0].toStdString();
    EXPECT_EQ(bytes(dir() / "profile_2.json"), bad);  // untouched until the next save
  }
}

TEST_F(ProfileStore, StartupProfileFromTheActiveProfileFile) {
  struct Case {
    std::optional<std::string> text;  // nullopt: no file
    int profile;
    bool logged;  // by _load_active_profile only
  };
  // Surrounding white space is accepted. 0, 10 and -3 are numbers outside 1 to 9 and give profile
  // 1 silently, whereas text that is no number gives profile 1 with an error line.
  const std::vector<Case> cases = {
      {std::nullopt, 1, false}, {" 6\n", 6, false}, {"9", 9, false}, {"0", 1, false}, {"10", 1, false},
      {"-3", 1, false},         {"abc", 1, true},   {"", 1, true},   {"+", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<no file>"));
    std::error_code ec;
    fs::remove(data / "active_profile.txt", ec);
    if (c.text) put(data / "active_profile.txt", *c.text);
    MainWindowTestAccess::console(*w)->clear();
    // Otherwise a call that never came could pass on the number of the previous row.
    w->requested.reset();
    EXPECT_EQ(MainWindowTestAccess::_get_startup_profile(*w), c.profile);
    // _get_startup_profile applies the same rules without logging, so the error line below can be
    // put down to _load_active_profile.
    EXPECT_TRUE(lines().isEmpty());
    MainWindowTestAccess::_load_active_profile(*w);
    EXPECT_EQ(w->requested, c.profile);
    EXPECT_TRUE(w->initial);
    const QStringList got = lines();
    EXPECT_EQ(got.size(), c.logged ? 1 : 0);
    if (c.logged) {
      EXPECT_TRUE(got[0].startsWith("[ERROR] Failed to load active profile: "));
    }
  }
  // 2 GB that begin with "1" (sparse: no disk taken), and a named pipe no one writes to: not
  // a number the program wrote, told like a damaged file, and neither is read or waited on.
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a named pipe" : "2 GB");
    const fs::path file = data / "active_profile.txt";
    fs::remove(file);
    if (pipe) {
      // Opening a pipe for reading normally blocks until someone writes to it, so a loader that
      // simply opened the file would hang here instead of failing.
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
      put(file, "1");
      // 2ull << 30 is 2,147,483,648 bytes. Only the first holds data, so the loader has to refuse
      // by the size, not by the content.
      fs::resize_file(file, 2ull << 30);
    }
    MainWindowTestAccess::console(*w)->clear();
    w->requested.reset();
    EXPECT_EQ(MainWindowTestAccess::_get_startup_profile(*w), 1);
    MainWindowTestAccess::_load_active_profile(*w);
    EXPECT_EQ(w->requested, 1);
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith("[ERROR] Failed to load active profile: ")) << got[0].toStdString();
    EXPECT_TRUE(got[0].contains(pipe ? "is not a regular file" : "is larger than 64 bytes")) << got[0].toStdString();
    // The hotkey editor has its own way of finding the active profile, and it must come to 1 for
    // these files as well.
    EXPECT_EQ(vorlix::hotkey_editor_qt::default_active_profile(), 1);
    // Neither the pipe nor the huge file may stay in the data folder, which other tests use too.
    fs::remove(file);
  }
}

}  // namespace
