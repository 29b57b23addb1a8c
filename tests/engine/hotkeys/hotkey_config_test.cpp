/*
 * Checks the hotkey tables, the normal and display forms of a key, the validation and conflict
 * rules, and the JSON files that store them, often down to the exact bytes. Table and rule tests
 * call functions directly, while those on HotkeyFiles put raw bytes into a temporary data folder,
 * call the code and read the bytes back. load_hotkeys also runs the one-time migration, so even a
 * plain load can write the marker file, and whether that marker exists decides what a later call
 * does. Failures are reported on standard output rather than thrown by the load, save and
 * migration calls, which is why many tests capture it.
 */
#include "engine/hotkeys/hotkey_config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vorlix::hotkey_config;
namespace fs = std::filesystem;

namespace {

// A private data folder: APPDATA points at a fresh temporary folder for each test.
class HotkeyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorlix_hotkeys_XXXXXX";
    root_ = mkdtemp(tmpl);
    ::setenv("APPDATA", root_.c_str(), 1);
    // The folder is only named here, not created; a test that puts no file first also shows that
    // the code creates it.
    dir_ = root_ / "Vorlix";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps CR LF and invalid UTF-8 as given. The stream is a temporary, so it is closed
  // and flushed before the next statement reads the file.
  void put(const fs::path& rel, const std::string& bytes) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  // A missing file gives an empty string just as an empty one does; use has() where the difference
  // matters.
  std::string get(const fs::path& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool has(const fs::path& rel) { return fs::exists(dir_ / rel); }
  // Counts every directory entry, so a leftover temporary file shows up as one too many. It throws
  // if the folder does not exist.
  size_t files_in(const fs::path& rel) {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir_ / rel)) (void)e, ++n;
    return n;
  }

  fs::path root_, dir_;
};

// Joins the member names in iteration order. The comparisons with kActionOrder, which is not
// alphabetical, hold only because json keeps members in the order they were inserted.
std::string keys_of(const json& m) {
  std::string s;
  for (const auto& [k, v] : m.items()) s += (s.empty() ? "" : ",") + k;
  return s;
}

const char* kActionOrder =
    "capture,play,pitch_down,pitch_up,reverse,local,favorite,stop,pause,profile_switch,overlay_toggle,"
    "wobble,echo,robot,stutter,scramble,rap";

}  // namespace

// --- Tables ---

TEST(HotkeyTables, DefaultMapsHoldTheSeventeenActionsInOrder) {
  EXPECT_EQ(keys_of(DEFAULT_HOTKEYS), kActionOrder);
  EXPECT_EQ(keys_of(DEFAULT_HOTKEYS_TKL), kActionOrder);
  EXPECT_EQ(keys_of(ACTION_LABELS), kActionOrder);
  EXPECT_EQ(DEFAULT_HOTKEYS["rap"], "subtract");
  EXPECT_EQ(DEFAULT_HOTKEYS_TKL["rap"], ";");
  std::string differ;
  // Walks the full layout's map, so the differing actions are listed in that map's order.
  for (const auto& [action, key] : DEFAULT_HOTKEYS.items())
    if (key != DEFAULT_HOTKEYS_TKL[action]) differ += (differ.empty() ? "" : ",") + action;
  EXPECT_EQ(differ, "capture,pitch_down,pitch_up,local,rap");
  // The seventeen actions less the three checked on the next line leave 14.
  EXPECT_EQ(SLOT_ACTIONS.size(), 14u);
  for (const char* alone : {"stop", "pause", "overlay_toggle"}) EXPECT_FALSE(SLOT_ACTIONS.count(alone)) << alone;
}

TEST(HotkeyTables, LabelsDescriptionsCategories) {
  EXPECT_EQ(get_action_label("rap"), "Beatloom");
  EXPECT_EQ(get_action_label("overlay_toggle"), "Toggle Overlay");
  // Unknown names are title-cased word by word; a letter after a digit starts a word.
  EXPECT_EQ(get_action_label("my_action"), "My Action");
  EXPECT_EQ(get_action_label("MY_aCTION2x"), "My Action2X");
  EXPECT_EQ(get_action_label(""), "");
  EXPECT_EQ(get_hotkey_category("local"), "AUDIO EFFECTS");
  // "volume" serves as the unknown action in this file: it falls into the OTHER category and its
  // description is empty instead of raising an error.
  EXPECT_EQ(get_hotkey_category("volume"), "OTHER");
  EXPECT_EQ(get_hotkey_description("volume"), "");
  EXPECT_EQ(get_hotkey_description("play"), "Play clip");
}

// --- Key forms and display ---

TEST(HotkeyForms, NormalizeTable) {
  // A bare "+" becomes the keypad key but a bare "-" stays as it is, since the compact layout uses
  // "-" as a key of its own. "num enter" folds to "enter" only when it is the whole hotkey; within
  // "ctrl+num enter" it is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"NUM ENTER ", "enter"},     {"Numpad Enter", "enter"},     {"num 5", "num 5"},
      {"num5", "num 5"},           {"subtract", "num subtract"},  {"+", "num add"},
      {"-", "-"},                  {"Ctrl+F7", "ctrl+f7"},        {"", ""},
      {"ctrl+num enter", "ctrl+num enter"},                       {"num page down", "page down"},
      {"\t*\n", "num multiply"},   {"num.", "num decimal"},       {"NumMinus", "num subtract"},
      {"\xc3\x84", "\xc3\xa4"},  // non-ASCII letters are lower-cased too
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_hotkey(in), out) << in;
}

TEST(HotkeyForms, NormalizeValueLeavesFalseValuesAndRefusesOtherTypes) {
  // Each false value comes back with its own type, so null, "" and 0 stay distinct and all mean
  // that no key is assigned.
  for (const json& v : {json(nullptr), json(""), json(false), json(0), json::array(), json::object()})
    EXPECT_EQ(normalize_hotkey_value(v), v) << v.dump();
  EXPECT_EQ(normalize_hotkey_value("F9"), "f9");
  // true is refused although false passes. A single refused value is enough to make load_hotkeys
  // and save_hotkeys reject the whole map.
  for (const json& v : {json(5), json(true), json::array({"a"})})
    EXPECT_THROW(normalize_hotkey_value(v), std::invalid_argument) << v.dump();
}

TEST(HotkeyForms, DisplayTable) {
  // The display form cannot be turned back into a key: "num 5" and "5" look alike, and so do
  // "subtract" and "num subtract". An empty part after the last plus is kept, so "ctrl+" shows as
  // "Ctrl + ".
  const std::pair<const char*, const char*> cases[] = {
      {"num add", "+ (Plus)"},
      {"subtract", "- (Minus)"},
      {"num subtract", "- (Minus)"},
      {"num 5", "5"},
      {"num enter", "Enter"},
      {"f6", "F6"},
      {"F24", "F24"},
      {"'", "' (Quote)"},
      {"<", "< (Less Than)"},
      {"\\", "\\ (Backslash)"},
      {"ctrl+shift+a", "Ctrl + Shift + A"},
      {"control+f7", "Ctrl + F7"},
      {"caps lock", "Caps lock"},
      {"right shift", "Right shift"},
      {"Alt + Page Up", "Alt + Page Up"},
      {"ctrl+num 5", "Ctrl + 5"},
      {"ctrl+", "Ctrl + "},
      {"x", "X"},
      {"up", "Up Arrow"},
      {"esc", "Esc"},
      {"", ""},
      {"\xc3\xa4", "\xc3\x84"},           // a single non-ASCII letter is upper-cased
      {"\xc3\xa4rger", "\xc3\x84rger"},   // a longer part is capitalised
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(format_hotkey_display(in), out) << in;
}

// --- Validation and conflicts ---

TEST(HotkeyValidation, FormRules) {
  const char* kEmpty = "Hotkey cannot be empty";
  const char* kDigits = "Number keys are used to pick a slot, so they can't be a hotkey";
  // Each result pairs the verdict with the message. A value that is not text, such as 5, counts as
  // empty. The reserved check comes before the digit check, as "esc+1" shows, and both look at
  // every part of a combination, so "shift+1" is refused as well.
  const std::pair<json, std::pair<bool, std::string>> cases[] = {
      {json(""), {false, kEmpty}},
      {json(nullptr), {false, kEmpty}},
      {json(5), {false, kEmpty}},
      {json("esc"), {false, "Esc is reserved by the system"}},
      {json("Escape"), {false, "Escape is reserved by the system"}},
      {json("left windows"), {false, "Left windows is reserved by the system"}},
      {json("ctrl+esc"), {false, "Ctrl + Esc is reserved by the system"}},
      {json("esc+1"), {false, "Esc + 1 is reserved by the system"}},
      {json("5"), {false, kDigits}},
      {json("num 5"), {false, kDigits}},
      {json("shift+1"), {false, kDigits}},
      {json("ctrl + Num 0"), {false, kDigits}},
      {json("f1"), {true, ""}},
      {json("num add"), {true, ""}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(validate_hotkey(in), want) << in.dump();
}

TEST(HotkeyValidation, DuplicateRule) {
  json existing = {{"play", "enter"}, {"stop", "end"}};
  const std::string taken = "Already assigned to: Play clip";
  // "Num Enter" is normalised to "enter" before it is compared, so it meets the key of play.
  EXPECT_EQ(validate_hotkey("Num Enter", "capture", existing), std::make_pair(false, taken));
  // Without an action there is nobody to exempt, so any use of the key is a conflict.
  EXPECT_EQ(validate_hotkey("Num Enter", std::nullopt, existing), std::make_pair(false, taken));
  // pause may share a key with play, and in the next line play may keep the key it already has.
  EXPECT_EQ(validate_hotkey("num enter", "pause", existing), std::make_pair(true, std::string()));
  EXPECT_EQ(validate_hotkey("num enter", "play", existing), std::make_pair(true, std::string()));
  // With no map, or an empty one, only the form rules apply.
  EXPECT_EQ(validate_hotkey("num enter", "capture"), std::make_pair(true, std::string()));
  EXPECT_EQ(validate_hotkey("num enter", "capture", json::object()), std::make_pair(true, std::string()));
  // The first conflicting action in map order is named; unknown actions have no description.
  json odd = {{"volume", "f9"}, {"play", "f9"}};
  EXPECT_EQ(validate_hotkey("F9", "capture", odd), std::make_pair(false, std::string("Already assigned to: ")));
  // Values that are not text are unassigned and never collide.
  json loose = {{"play", nullptr}, {"stop", 5}, {"capture", false}};
  EXPECT_EQ(validate_hotkey("f9", "rap", loose), std::make_pair(true, std::string()));
}

TEST(HotkeyValidation, MayShareKey) {
  EXPECT_TRUE(may_share_key("play", "pause"));
  EXPECT_TRUE(may_share_key("pause", "play"));
  // Sharing is a matter of two different actions; an action paired with itself gives false.
  EXPECT_FALSE(may_share_key("play", "play"));
  EXPECT_FALSE(may_share_key("pause", "stop"));
}

TEST(HotkeyValidation, ConflictsTable) {
  // In the fourth case all three keys are "enter", but play and pause list only capture, because
  // those two may share a key. Empty and null keys never conflict with one another.
  const std::pair<json, json> cases[] = {
      {DEFAULT_HOTKEYS, json::object()},
      {DEFAULT_HOTKEYS_TKL, json::object()},
      {json{{"capture", "enter"}, {"play", "enter"}}, json{{"capture", {"play"}}, {"play", {"capture"}}}},
      {json{{"capture", "enter"}, {"play", "enter"}, {"pause", "num enter"}},
       json{{"capture", {"play", "pause"}}, {"play", {"capture"}}, {"pause", {"capture"}}}},
      {json{{"play", "enter"}, {"pause", "Enter"}}, json::object()},
      {json{{"reverse", ""}, {"echo", ""}, {"robot", nullptr}, {"stutter", nullptr}}, json::object()},
      // Groups come in the order their keys were first met.
      {json{{"a", "f2"}, {"b", "f1"}, {"c", "f2"}, {"d", "F1"}},
       json{{"a", {"c"}}, {"c", {"a"}}, {"b", {"d"}}, {"d", {"b"}}}},
  };
  // Comparing the dumps makes the order count. In the last case f2 is met first, so a and c come
  // before b and d.
  for (const auto& [in, want] : cases) EXPECT_EQ(find_conflicts(in).dump(), want.dump()) << in.dump();
}

TEST_F(HotkeyFiles, CategoryListing) {
  json listing = get_hotkeys_by_category();
  std::string got;
  for (const auto& [cat, entries] : listing.items()) {
    got += cat + ":";
    for (const auto& e : entries) {
      EXPECT_EQ(keys_of(e), "action,key,description");
      // With no file the keys are the defaults exactly as the table spells them, not normalised.
      EXPECT_EQ(e["key"], DEFAULT_HOTKEYS[e["action"].get<std::string>()]);
      got += e["action"].get<std::string>() + " ";
    }
  }
  EXPECT_EQ(got,
            "RECORDING & PLAYBACK:capture play stop pause AUDIO EFFECTS:pitch_down pitch_up reverse local wobble "
            "echo robot stutter scramble rap MANAGEMENT:favorite profile_switch INTERFACE:overlay_toggle ");
  // An action only the file knows is not listed; file keys are shown normalised.
  put("hotkeys.json", R"({"volume": "x", "capture": "F9"})");
  listing = get_hotkeys_by_category();
  EXPECT_EQ(listing["RECORDING & PLAYBACK"][0]["key"], "f9");
  // rap is not in the file and comes from the defaults, yet "subtract" now reads "num subtract":
  // once a file is merged, the whole map is normalised.
  EXPECT_EQ(listing["AUDIO EFFECTS"].back()["key"], "num subtract");
  EXPECT_EQ(listing.dump().find("volume"), std::string::npos);
}

// --- Files ---

TEST_F(HotkeyFiles, LoadWithoutFileGivesDefaultsAndWritesOnlyTheMarker) {
  json m = load_hotkeys();
  EXPECT_EQ(m, DEFAULT_HOTKEYS);
  EXPECT_EQ(keys_of(m), kActionOrder);
  // Nothing is merged without a file, so the default keeps its spelling here; compare "num
  // subtract" in the next test.
  EXPECT_EQ(m["rap"], "subtract");
  // The marker is written even when there was nothing to migrate, so a Reverse key chosen later is
  // never moved.
  EXPECT_EQ(get("hotkey_migrations.json"), R"({"beatloom_takes_reverse": true})");
  EXPECT_EQ(files_in(""), 1u);
}

TEST_F(HotkeyFiles, LoadMergesOverDefaultsAndNormalises) {
  put("hotkeys.json", "{\"capture\": \"F9\", \"volume\": \"x\", \"echo\": null, \"robot\": \"\"}");
  json m = load_hotkeys();
  // Members that only the file knows follow the seventeen defaults.
  EXPECT_EQ(keys_of(m), std::string(kActionOrder) + ",volume");
  EXPECT_EQ(m["capture"], "f9");
  EXPECT_EQ(m["rap"], "num subtract");
  EXPECT_EQ(m["volume"], "x");
  // null and "" in the file mean unassigned and win over the default; only a missing member is
  // filled in.
  EXPECT_TRUE(m["echo"].is_null());
  EXPECT_EQ(m["robot"], "");
  // The extra member goes back to the file when the caller passes it.
  ASSERT_TRUE(save_hotkeys(m));
  EXPECT_NE(get("hotkeys.json").find("\"volume\": \"x\"\r\n}"), std::string::npos);
}

TEST_F(HotkeyFiles, UnusableHotkeyFilesGiveTheStoredDefaults) {
  // One unusable value discards the whole file, so the valid members beside it would be lost from
  // the result too.
  const std::pair<const char*, const char*> cases[] = {
      {"number value", R"({"capture": 5})"},
      {"true value", R"({"capture": true})"},
      {"list", R"([["capture", "f9"]])"},
      {"byte-order mark", "\xEF\xBB\xBF{\"capture\": \"f9\"}"},
      {"not JSON", "{capture"},
  };
  for (const auto& [what, bytes] : cases) {
    put("hotkeys.json", bytes);
    ::testing::internal::CaptureStdout();
    json m = load_hotkeys();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(m, DEFAULT_HOTKEYS) << what;
    EXPECT_NE(out.find("Failed to load hotkeys: "), std::string::npos) << what << ": " << out;
    // load never rewrites the user's file.
    EXPECT_EQ(get("hotkeys.json"), bytes) << what;
  }
}

// A profile's map in force: its own keys over the chosen layout's defaults, normalised, with the
// shared profile-switch key over them; no own map, or an unusable one, is the defaults.
TEST_F(HotkeyFiles, AProfilesMapInForceIsItsKeysOverTheChosenLayoutWithTheSharedSwitchKey) {
  put("keyboard_layout.json", R"({"layout": "tkl"})");
  struct Case {
    const char* own;
    const char* shared;  // nullptr: none given
    std::vector<std::pair<const char*, const char*>> expected;
  };
  // The first two cases show the shared key winning over the profile's own: f8 stays when none is
  // given, and F2 replaces it when one is. "num5" is accepted although validate_hotkey refuses
  // digits, because the map is normalised here and not validated. In the last case a single number
  // discards the profile's map.
  const Case cases[] = {
      {R"({"profile_switch": "F8"})", nullptr, {{"profile_switch", "f8"}, {"capture", "backspace"}, {"rap", ";"}}},
      {R"({"capture": "num5", "profile_switch": "f8"})", "F2",
       {{"profile_switch", "f2"}, {"capture", "num 5"}, {"pitch_down", "-"}}},
      {"null", "f2", {{"profile_switch", "f2"}, {"wobble", "f7"}, {"capture", "backspace"}}},
      {R"("f1")", nullptr, {{"profile_switch", "'"}, {"capture", "backspace"}}},
      {R"({"capture": 5})", nullptr, {{"capture", "backspace"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    ::testing::internal::CaptureStdout();
    const json m = map_in_force(json::parse(c.own), c.shared ? json(c.shared) : json(nullptr));
    ::testing::internal::GetCapturedStdout();
    // Every action is present whatever the profile held, so a caller can look up each one without
    // a check.
    EXPECT_EQ(m.size(), DEFAULT_HOTKEYS_TKL.size());
    for (const auto& [action, key] : c.expected) EXPECT_EQ(m[action], key) << action;
  }
  // The editor's check asks for the layout it is about to save.
  EXPECT_EQ(map_in_force(nullptr, nullptr, DEFAULT_HOTKEYS)["capture"], "num add");
}

// With the compact layout chosen, the map without a usable file is the compact defaults, and
// the members a file lacks are the compact ones too; every other stored layout name gives the
// full ones.
TEST_F(HotkeyFiles, TheChosenLayoutsDefaultsStandInForAMissingFile) {
  // Addresses are compared: the function returns a reference to one of the two tables, not a copy.
  EXPECT_EQ(&chosen_layout_defaults(), &DEFAULT_HOTKEYS);  // no choice stored
  // Only the exact lower-case text "tkl" selects the compact table; another case, another type or
  // a broken file gives the full one.
  const std::pair<const char*, const json*> layouts[] = {
      {R"({"layout": "tkl"})", &DEFAULT_HOTKEYS_TKL}, {R"({"layout": "full"})", &DEFAULT_HOTKEYS},
      {R"({"layout": "TKL"})", &DEFAULT_HOTKEYS},    {R"({"layout": ["tkl"]})", &DEFAULT_HOTKEYS},
      {"not json", &DEFAULT_HOTKEYS},
  };
  for (const auto& [bytes, want] : layouts) {
    put("keyboard_layout.json", bytes);
    EXPECT_EQ(&chosen_layout_defaults(), want) << bytes;
  }
  EXPECT_EQ(&layout_defaults("tkl"), &DEFAULT_HOTKEYS_TKL);
  EXPECT_EQ(&layout_defaults("full"), &DEFAULT_HOTKEYS);

  put("keyboard_layout.json", R"({"layout": "tkl"})");
  EXPECT_EQ(load_hotkeys(), DEFAULT_HOTKEYS_TKL);
  put("hotkeys.json", R"({"capture": "F9"})");
  json m = load_hotkeys();
  EXPECT_EQ(m["capture"], "f9");
  // The file sets only capture, so the rest comes from the compact table, where rap is ";" and not
  // "subtract".
  EXPECT_EQ(m["rap"], ";");
  EXPECT_EQ(m["pitch_down"], "-");
  put("hotkeys.json", "{capture");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(load_hotkeys(), DEFAULT_HOTKEYS_TKL);
  ::testing::internal::GetCapturedStdout();
}

TEST_F(HotkeyFiles, SaveWritesTheExactLayout) {
  // " Num+ " is trimmed, lower-cased and spelled out as "num add"; "" and null are stored
  // unchanged.
  json m = {{"capture", " Num+ "}, {"play", ""}, {"pause", nullptr}, {"extra", "\xc3\xa9"}};
  ASSERT_TRUE(save_hotkeys(m));
  EXPECT_EQ(get("hotkeys.json"),
            "{\r\n  \"capture\": \"num add\",\r\n  \"play\": \"\",\r\n  \"pause\": null,\r\n"
            "  \"extra\": \"\\u00e9\"\r\n}");
  ASSERT_TRUE(save_hotkeys(json::object()));
  EXPECT_EQ(get("hotkeys.json"), "{}");
  EXPECT_EQ(files_in(""), 1u);  // no temporary file left
}

TEST_F(HotkeyFiles, SaveReplacesAReadOnlyFileAndRefusesBadMaps) {
  put("hotkeys.json", "{}");
  ::chmod((dir_ / "hotkeys.json").c_str(), 0444);
  // The save has to get past mode 0444, and the file that results is writable by its owner again.
  ASSERT_TRUE(save_hotkeys({{"stop", "End"}}));
  EXPECT_EQ(get("hotkeys.json"), "{\r\n  \"stop\": \"end\"\r\n}");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "hotkeys.json").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);

  // A true value, a list and a plain string. The map is refused before the file is touched, so the
  // contents of the last good save remain.
  for (const json& bad : {json{{"stop", "f1"}, {"play", true}}, json::array({"stop"}), json("x")}) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(save_hotkeys(bad)) << bad.dump();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Failed to save hotkeys: "), std::string::npos);
    EXPECT_EQ(get("hotkeys.json"), "{\r\n  \"stop\": \"end\"\r\n}");
  }
}

// A disk that fills up mid-write: no file may be written beyond `bytes` bytes.
struct FileSizeLimit {
  // The limit as it was found, which the destructor puts back.
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the code under test can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. A process without privileges cannot raise a lowered hard
    // limit, so the destructor could not restore it.
    rlimit tiny = old;
    tiny.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(HotkeyFiles, AFailedWriteLeavesTheOldFileWhole) {
  const std::string before = "{\r\n  \"stop\": \"end\"\r\n}";
  put("hotkeys.json", before);
  {
    // The limit covers every file this process writes, so the block ends before the results are
    // checked and printed.
    FileSizeLimit limit(16);
    EXPECT_FALSE(save_hotkeys(DEFAULT_HOTKEYS));
  }
  EXPECT_EQ(get("hotkeys.json"), before);
  // The partly written temporary file has been removed as well.
  EXPECT_EQ(files_in(""), 1u);

  // A profile that cannot be rewritten stays whole; the next one is still migrated.
  std::string big = R"({"hotkeys": {"reverse": "f8"}, "settings": {"pad": ")" + std::string(300, 'x') + R"("}})";
  put("profiles/profile_1.json", big);
  put("profiles/profile_2.json", R"({"hotkeys": {"reverse": "f8"}})");
  {
    // profile_1 carries 300 characters of padding and cannot fit into 200 bytes, whereas the
    // rewritten profile_2 takes 62 and the marker is shorter still.
    FileSizeLimit limit(200);
    migrate_beatloom_key();
  }
  EXPECT_EQ(get("profiles/profile_1.json"), big);
  EXPECT_NE(get("profiles/profile_2.json").find("\"rap\": \"f8\""), std::string::npos);
  EXPECT_EQ(files_in("profiles"), 2u);
  // The marker is set although one profile failed, so the migration is done with and does not
  // return to profile_1.
  EXPECT_TRUE(has("hotkey_migrations.json"));
}

TEST_F(HotkeyFiles, KeyboardLayout) {
  EXPECT_EQ(load_keyboard_layout(), "full");
  save_keyboard_layout("tkl");
  EXPECT_EQ(get("keyboard_layout.json"), R"({"layout": "tkl"})");
  EXPECT_EQ(load_keyboard_layout(), "tkl");
  // The stored name is handed back without being checked against the known layouts: "compact"
  // passes through, and values that are not text come back as their JSON text, 5 as "5" and null
  // as "null". Only a file with no usable "layout" member gives "full".
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "full"},
      {R"({"other": 1})", "full"},
      {R"(["tkl"])", "full"},
      {R"({"layout": "compact"})", "compact"},
      {R"({"layout": 5})", "5"},
      {R"({"layout": null})", "null"},
  };
  for (const auto& [bytes, want] : cases) {
    put("keyboard_layout.json", bytes);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(load_keyboard_layout(), want) << bytes;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
  save_keyboard_layout("\xc3\xa9");
  EXPECT_EQ(get("keyboard_layout.json"), R"({"layout": "\u00e9"})");
}

// --- The one-time migration ---

TEST(HotkeyMigrationRule, Table) {
  // The key moves when rap is missing, "", null or false and reverse has one. It is moved as it is
  // spelled, reverse is left as "", and rap keeps its place in the map or is added at the end.
  const std::pair<json, json> fires[] = {
      {json{{"reverse", "subtract"}, {"play", "enter"}}, json{{"reverse", ""}, {"play", "enter"}, {"rap", "subtract"}}},
      {json{{"rap", ""}, {"reverse", "f8"}}, json{{"rap", "f8"}, {"reverse", ""}}},
      {json{{"rap", nullptr}, {"x", 1}, {"reverse", "f8"}}, json{{"rap", "f8"}, {"x", 1}, {"reverse", ""}}},
      {json{{"rap", false}, {"reverse", "f8"}}, json{{"rap", "f8"}, {"reverse", ""}}},
  };
  for (const auto& [in, want] : fires) {
    // The rule changes its argument in place, so each case works on a copy.
    json d = in;
    EXPECT_TRUE(_beatloom_takes_reverse_key(d)) << in.dump();
    EXPECT_EQ(d.dump(), want.dump());
  }
  // It does not fire when rap already has a key, when reverse is empty or missing, or when the
  // value is not an object, and then the argument stays as it was.
  for (const json& in : {json{{"rap", "f9"}, {"reverse", "f8"}}, json{{"reverse", ""}}, json{{"play", "enter"}},
                         json(nullptr), json::array({"reverse"}), json("reverse")}) {
    json d = in;
    EXPECT_FALSE(_beatloom_takes_reverse_key(d)) << in.dump();
    EXPECT_EQ(d, in);
  }
}

TEST_F(HotkeyFiles, MigrationRewritesHotkeysOnce) {
  put("hotkeys.json", R"({"reverse": "subtract", "play": "enter"})");
  migrate_beatloom_key();
  // The main map goes through save_hotkeys, so the moved "subtract" is stored as "num subtract".
  const std::string after = "{\r\n  \"reverse\": \"\",\r\n  \"play\": \"enter\",\r\n  \"rap\": \"num subtract\"\r\n}";
  EXPECT_EQ(get("hotkeys.json"), after);
  EXPECT_EQ(get("hotkey_migrations.json"), R"({"beatloom_takes_reverse": true})");
  // Done once: a later Reverse key stays where the user put it.
  put("hotkeys.json", R"({"reverse": "f8", "rap": ""})");
  migrate_beatloom_key();
  // The one-line spacing is still there, which shows that the file was not written at all.
  EXPECT_EQ(get("hotkeys.json"), R"({"reverse": "f8", "rap": ""})");
}

TEST_F(HotkeyFiles, MigrationKeepsAnAssignedBeatloomKey) {
  const std::string bytes = R"({"rap": "f9", "reverse": "f8"})";
  put("hotkeys.json", bytes);
  migrate_beatloom_key();
  // With nothing to move the file is not even reformatted, but the marker is still set.
  EXPECT_EQ(get("hotkeys.json"), bytes);
  EXPECT_EQ(get("hotkey_migrations.json"), R"({"beatloom_takes_reverse": true})");
}

// A data folder from before the hand-over of the Reverse key: the main map, profiles in every state.
TEST_F(HotkeyFiles, MigrationOnASampleDataFolder) {
  put("hotkeys.json", "{\r\n  \"capture\": \"Num Add\",\r\n  \"rap\": \"\",\r\n  \"reverse\": \"F8\"\r\n}");
  const std::string p1_before =
      "{\n  \"profile_num\": 1,\n  \"name\": \"Caf\\u00e9 \xe2\x98\x95\",\n"
      "  \"settings\": {\"speed\": 1.0, \"pitch\": 4, \"tiny\": 1e-05, \"big\": 1e16, \"list\": [1, [], {}]},\n"
      "  \"hotkeys\": {\"capture\": \"Num Add\", \"reverse\": \"subtract\", \"play\": \"enter\"}\n}";
  const std::string p1_after =
      "{\r\n  \"profile_num\": 1,\r\n  \"name\": \"Caf\\u00e9 \\u2615\",\r\n  \"settings\": {\r\n"
      "    \"speed\": 1.0,\r\n    \"pitch\": 4,\r\n    \"tiny\": 1e-05,\r\n    \"big\": 1e+16,\r\n"
      "    \"list\": [\r\n      1,\r\n      [],\r\n      {}\r\n    ]\r\n  },\r\n  \"hotkeys\": {\r\n"
      "    \"capture\": \"Num Add\",\r\n    \"reverse\": \"\",\r\n    \"play\": \"enter\",\r\n"
      "    \"rap\": \"subtract\"\r\n  }\r\n}";
  const std::string p2 = "{\"hotkeys\": {\"reverse\": \"f8\"";  // cut short: not JSON
  const std::string p3 = R"({"hotkeys": {"reverse": "f8", "rap": "f9"}})";
  const std::string p4 = R"({"profile_num": 4})";
  const std::string p5 = R"({"hotkeys": ["reverse", "f8"]})";
  // A surrogate pair has to survive being decoded and escaped again.
  const std::string p6 = R"({"hotkeys": {"reverse": "\ud83d\ude00"}})";
  const std::string p7_new = R"({"hotkeys": {"reverse": "f8"}})";
  put("profiles/profile_1.json", p1_before);

  put("profiles/profile_2.json", p2);
  put("profiles/profile_3.json", p3);
  put("profiles/profile_4.json", p4);
  put("profiles/profile_5.json", p5);
  put("profiles/profile_6.json", p6);
  put("profiles/profile_7_new.json", p7_new);
  // The same bytes as profile_7_new.json, so only the file name explains why this one is migrated
  // and the other is not. The missing number 8 does not end the search.
  put("profiles/profile_9.json", p7_new);

  migrate_beatloom_key();

  EXPECT_EQ(get("hotkeys.json"),
            "{\r\n  \"capture\": \"num add\",\r\n  \"rap\": \"f8\",\r\n  \"reverse\": \"\"\r\n}");
  EXPECT_EQ(get("profiles/profile_1.json"), p1_after);
  EXPECT_EQ(get("profiles/profile_2.json"), p2);
  EXPECT_EQ(get("profiles/profile_3.json"), p3);
  EXPECT_EQ(get("profiles/profile_4.json"), p4);
  EXPECT_EQ(get("profiles/profile_5.json"), p5);
  EXPECT_EQ(get("profiles/profile_6.json"),
            "{\r\n  \"hotkeys\": {\r\n    \"reverse\": \"\",\r\n    \"rap\": \"\\ud83d\\ude00\"\r\n  }\r\n}");
  EXPECT_EQ(get("profiles/profile_7_new.json"), p7_new);
  EXPECT_EQ(get("profiles/profile_9.json"),
            "{\r\n  \"hotkeys\": {\r\n    \"reverse\": \"\",\r\n    \"rap\": \"f8\"\r\n  }\r\n}");
  EXPECT_EQ(get("hotkey_migrations.json"), R"({"beatloom_takes_reverse": true})");
  // Eight files were put here, so no temporary file is left beside them.
  EXPECT_EQ(files_in("profiles"), 8u);
}

TEST_F(HotkeyFiles, AnUnreadableHotkeyFileHoldsTheMigrationBack) {
  put("hotkeys.json", "{broken");
  const std::string profile = R"({"hotkeys": {"reverse": "f8"}})";
  put("profiles/profile_1.json", profile);
  // The second round shows that the failed attempt left no marker behind: the migration is tried
  // again and gives the same result.
  for (int call = 0; call < 2; ++call) {
    ::testing::internal::CaptureStdout();
    json m = load_hotkeys();
    std::string out = ::testing::internal::GetCapturedStdout();
    // The migration runs before the map is read, so its message comes first.
    EXPECT_EQ(out.find("Hotkey migration skipped: "), 0u) << out;
    EXPECT_NE(out.find("\nFailed to load hotkeys: "), std::string::npos) << out;
    EXPECT_EQ(m, DEFAULT_HOTKEYS);
    EXPECT_FALSE(has("hotkey_migrations.json"));
    // This profile could be migrated by itself, but it is left alone until the main file can be
    // read.
    EXPECT_EQ(get("profiles/profile_1.json"), profile);
  }
  // Once repaired, the migration runs.
  put("hotkeys.json", "{}");
  migrate_beatloom_key();
  EXPECT_NE(get("profiles/profile_1.json"), profile);
  EXPECT_TRUE(has("hotkey_migrations.json"));
}

TEST_F(HotkeyFiles, MigrationMarker) {
  put("hotkey_migrations.json", R"({"other": true, "n": {"x": [1.5]}})");
  migrate_beatloom_key();
  // Other members keep their values and places, and the new one is added at the end.
  EXPECT_EQ(get("hotkey_migrations.json"), R"({"other": true, "n": {"x": [1.5]}, "beatloom_takes_reverse": true})");

  // A marker that is false lets the migration run again, in place.
  put("hotkey_migrations.json", R"({"beatloom_takes_reverse": false, "z": 1})");
  put("hotkeys.json", R"({"reverse": "f8"})");
  migrate_beatloom_key();
  // The false marker is replaced where it stands, ahead of z.
  EXPECT_EQ(get("hotkey_migrations.json"), R"({"beatloom_takes_reverse": true, "z": 1})");
  EXPECT_EQ(get("hotkeys.json"), "{\r\n  \"reverse\": \"\",\r\n  \"rap\": \"f8\"\r\n}");

  // A marker that cannot be used stops the migration with a message; nothing is written.
  for (const char* bad : {"[]", "nope"}) {
    put("hotkey_migrations.json", bad);
    put("hotkeys.json", R"({"reverse": "f8"})");
    ::testing::internal::CaptureStdout();
    migrate_beatloom_key();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("Hotkey migration skipped: "), 0u);
    EXPECT_EQ(get("hotkey_migrations.json"), bad);
    EXPECT_EQ(get("hotkeys.json"), R"({"reverse": "f8"})");
  }
}

TEST_F(HotkeyFiles, MigrationGoesOnWhenTheHotkeyMapCannotBeSaved) {
  // The map cannot be normalised (a number), so save_hotkeys refuses it; profiles and the
  // marker are still handled.
  const std::string bytes = R"({"reverse": "f8", "play": 5})";
  // This file parses, so unlike a broken one it does not hold the migration back; it fails only
  // when it is saved.
  put("hotkeys.json", bytes);
  put("profiles/profile_2.json", R"({"hotkeys": {"reverse": "f8"}})");
  ::testing::internal::CaptureStdout();
  migrate_beatloom_key();
  // The message is that of the failed save, not "Hotkey migration skipped", and the file keeps its
  // bytes.
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("Failed to save hotkeys: "), 0u);
  EXPECT_EQ(get("hotkeys.json"), bytes);
  EXPECT_NE(get("profiles/profile_2.json").find("\"rap\": \"f8\""), std::string::npos);
  EXPECT_TRUE(has("hotkey_migrations.json"));
}
