#include "app/config.h"
#include "engine/setting_checks.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "app/support/private_modes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/data_folder_state.h"
#include "test_paths.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::common::json;
using vorlix::testing::slurp;
using vorlix::testing::put;
namespace fs = std::filesystem;

namespace {

std::string golden(const char* name) { return slurp(fs::path(VORLIX_SOURCE_DIR) / "tests/app/golden" / name); }

// config.json.bad, then config.json.bad.1, .2, ...
fs::path bad_file(int n = 0) {
  return fs::path(CFG_FILE()).concat(n == 0 ? std::string(".bad") : ".bad." + std::to_string(n));
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(CFG_FILE());
    for (int n = 0; n < 10; ++n) fs::remove_all(bad_file(n));
  }
};

}  // namespace

TEST_F(ConfigTest, FreshStoreAnswersBuiltInValuesAndWritesNothing) {
  Config cfg;
  EXPECT_EQ(cfg.get("auto_trim_enabled", false), json(true));
  EXPECT_EQ(cfg.get("record_length", 3), json(3));
  EXPECT_TRUE(cfg.get("no_such_key").is_null());
  EXPECT_EQ(cfg.data().size(), 26u);
  EXPECT_FALSE(fs::exists(CFG_FILE()));
}

TEST_F(ConfigTest, FirstSetWritesAllDefaultsThenTheNewKey) {
  Config cfg;
  cfg.set("record_length", 5);
  EXPECT_EQ(slurp(CFG_FILE()), golden("defaults_then_record_length.json"));
}

// The first config.json is the user's only under the usual umask; one whose mode its owner
// chose keeps it through the next write.
TEST_F(ConfigTest, FirstFileIsTheUsersOnlyAndAnExistingOneKeepsItsMode) {
  {
    vorlix::testing::ScopedUmask mask(022);
    Config cfg;
    cfg.set("record_length", 5);
    EXPECT_EQ(vorlix::testing::mode_of(CFG_FILE()), 0600u);
    ASSERT_EQ(::chmod(fs::path(CFG_FILE()).c_str(), 0644), 0);
    cfg.set("record_length", 6);
  }
  EXPECT_EQ(vorlix::testing::mode_of(CFG_FILE()), 0644u);
  EXPECT_EQ(Config().get("record_length"), json(6));
}

TEST_F(ConfigTest, ReadableFileIsUsedExactlyAsStored) {
  put(CFG_FILE(), R"({"auto_trim_enabled": false, "auto_trim_threshold_db": -45, "auto_trim_mode": "all"})");
  Config cfg;
  EXPECT_EQ(cfg.data().size(), 3u);
  EXPECT_EQ(cfg.get("auto_trim_enabled", true), json(false));
  EXPECT_EQ(cfg.get("remind_when_off", false), json(false));  // the reader's own default
  cfg.set("speed_multiplier", 1.25);
  EXPECT_EQ(slurp(CFG_FILE()), golden("three_keys_then_speed.json"));
}

TEST_F(ConfigTest, GoldenFormats) {
  struct Case {
    const char* golden;
    json values;
  };
  const Case cases[] = {
      {"non_ascii.json",
       json{{"discord_presence_text", "Spiel l\xc3\xa4uft \xe2\x80\x93 caf\xc3\xa9 \xf0\x9f\x8e\xae"},
            {"input_device_name", "Mikrofon (\xc3\x9cSB)"}}},
      {"floats.json", json{{"mic_volume", 1.0},
                           {"speed_multiplier", 0.25},
                           {"record_length", 2.5},
                           {"tiny", 1e-05},
                           {"third", 1.0 / 3},
                           {"big", 1e16},
                           {"neg", -50.0},
                           {"tenth", 0.1}}},
      {"empty.json", json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    fs::remove(CFG_FILE());
    Config cfg;
    cfg.set_data(c.values);
    cfg.save();
    EXPECT_EQ(slurp(CFG_FILE()), golden(c.golden));
    // What was written reads back identical, in the same order, but for the values a control
    // holds to its steps (0.25 and 2.5 lie between two steps of their sliders).
    json expected = c.values;
    vorlix::vorlix_engine_embeddable::hold_to_rules(expected, vorlix::vorlix_engine_embeddable::settings_rules());
    Config again;
    EXPECT_EQ(again.data().dump(), expected.dump());
  }
}

TEST_F(ConfigTest, SetRewritesTheFileEvenWithTheSameValue) {
  Config cfg;
  cfg.set("pitch_up", 4);
  fs::remove(CFG_FILE());
  cfg.set("pitch_up", 4);
  EXPECT_TRUE(fs::exists(CFG_FILE()));
}

TEST_F(ConfigTest, StagedStepsWaitForTheNextWriteOrFlush) {
  Config cfg;
  cfg.set("pitch_up", 4);
  for (int v = 1; v <= 30; ++v) cfg.stage("record_length", v);
  EXPECT_EQ(cfg.get("record_length"), json(30));
  EXPECT_TRUE(cfg.pending());
  EXPECT_FALSE(Config().data().contains("record_length"));  // the file still holds the old state

  cfg.flush();
  EXPECT_FALSE(cfg.pending());
  EXPECT_EQ(Config().get("record_length"), json(30));

  // A flush with nothing staged writes nothing.
  fs::remove(CFG_FILE());
  cfg.flush();
  EXPECT_FALSE(fs::exists(CFG_FILE()));

  // A plain set writes what was staged before it too.
  cfg.stage("pitch_down", 9);
  cfg.set("pitch_up", 6);
  EXPECT_FALSE(cfg.pending());
  EXPECT_EQ(Config().get("pitch_down"), json(9));

  // A new dictionary replaces staged changes: nothing waits for a write any more.
  cfg.stage("pitch_down", 2);
  cfg.set_data(cfg.load());
  EXPECT_FALSE(cfg.pending());
  EXPECT_EQ(cfg.get("pitch_down"), json(9));
}

TEST_F(ConfigTest, LoadReturnsTheFileAndLeavesUnsavedDataAlone) {
  put(CFG_FILE(), R"({"a": 1})");
  Config cfg;
  cfg.edit_data([](json& d) { d["b"] = 2; });
  json fromFile = cfg.load();
  EXPECT_EQ(fromFile, json({{"a", 1}}));
  EXPECT_EQ(cfg.get("b"), json(2));
}

// A hand-edited or imported file: each key of a control outside what the control offers is
// held to it once, in memory, with one line each; the file itself is left to the next write.
TEST_F(ConfigTest, ValuesTheControlsCannotShowAreHeldToThemWhenRead) {
  const std::string text =
      R"({"mic_volume": -5, "speed_multiplier": 0, "pitch_down": 1000, "auto_trim_threshold_db": "loud", "x": -5})";
  put(CFG_FILE(), text);
  ::testing::internal::CaptureStdout();
  Config cfg;
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[CONFIG] speed_multiplier 0 out of range; using 0.1\n"
            "[CONFIG] pitch_down 1000 out of range; using 25\n"
            "[CONFIG] mic_volume -5 out of range; using 0.1\n"
            "[CONFIG] auto_trim_threshold_db \"loud\" is not a number; using -50\n");
  EXPECT_EQ(cfg.get("mic_volume"), json(0.1));
  EXPECT_EQ(cfg.get("speed_multiplier"), json(0.1));
  EXPECT_EQ(cfg.get("pitch_down"), json(25));
  EXPECT_EQ(cfg.get("auto_trim_threshold_db"), json(-50));
  EXPECT_EQ(cfg.get("x"), json(-5));
  EXPECT_EQ(slurp(CFG_FILE()), text);
}

// Switches written as text read as they say; a switch that says nothing readable is its
// default, said in one line.
TEST_F(ConfigTest, SwitchesWrittenAsTextReadAsTheySay) {
  put(CFG_FILE(), R"({"start_engine_on_startup": "false", "close_to_tray": "0", "remind_when_off": "no",
                      "mic_passthrough": "false", "start_in_tray": "on", "overlay_locked": "maybe"})");
  ::testing::internal::CaptureStdout();
  Config cfg;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[CONFIG] overlay_locked \"maybe\" is not true or false; using false\n");
  EXPECT_EQ(cfg.get("start_engine_on_startup"), json(false));
  EXPECT_EQ(cfg.get("close_to_tray"), json(false));
  EXPECT_EQ(cfg.get("remind_when_off"), json(false));
  EXPECT_EQ(cfg.get("mic_passthrough"), json(false));
  EXPECT_EQ(cfg.get("start_in_tray"), json(true));
  EXPECT_EQ(cfg.get("overlay_locked"), json(false));
}

TEST_F(ConfigTest, DamagedFileIsKeptAsideNotOverwritten) {
  const std::string damaged[] = {
      "{\"start_minimized\": tru",     // cut off
      "",                              // empty file
      "[1, 2, 3]",                     // not an object
      "\xef\xbb\xbf{\"a\": 1}",        // byte-order mark
      "{\"name\": \"\xff\xfe\"}",      // not UTF-8
      // Nested far too deep: a tree of it would crash the copy that data() makes.
      "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}",
      "{\"x\": \"" + std::string(5u << 20, ' ') + "\"}",  // far larger than any settings file
  };
  // Each damaged file gets the next free number: no earlier copy is ever replaced.
  for (int n = 0; n < static_cast<int>(std::size(damaged)); ++n) {
    const std::string& bytes = damaged[n];
    SCOPED_TRACE(bytes.substr(0, 40));
    put(CFG_FILE(), bytes);
    ::testing::internal::CaptureStdout();
    Config cfg;
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[CONFIG] config.json could not be read"), std::string::npos) << out;
    EXPECT_NE(out.find("kept it as " + bad_file(n).filename().string() + " and"), std::string::npos) << out;
    EXPECT_TRUE(slurp(bad_file(n)) == bytes);
    EXPECT_EQ(cfg.data(), Config::defaults());
    cfg.set("record_length", 5);
    EXPECT_EQ(slurp(CFG_FILE()), golden("defaults_then_record_length.json"));
  }
  for (int n = 0; n < static_cast<int>(std::size(damaged)); ++n) EXPECT_TRUE(slurp(bad_file(n)) == damaged[n]) << n;
  EXPECT_FALSE(fs::exists(bad_file(static_cast<int>(std::size(damaged)))));
}

TEST_F(ConfigTest, FailedWriteIsReportedAndTheValueHoldsInMemory) {
  put(CFG_FILE(), R"({"record_length": 3})");
  Config cfg;
  // Something in the way of the new file: a folder where the rename must land.
  fs::path moved = fs::path(CFG_FILE()).concat(".keep");
  fs::rename(CFG_FILE(), moved);
  fs::create_directory(CFG_FILE());
  ::testing::internal::CaptureStdout();
  cfg.set("record_length", 7);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[CONFIG] Save failed: ", 0), 0u) << out;
  EXPECT_EQ(cfg.get("record_length"), json(7));
  EXPECT_TRUE(fs::is_directory(CFG_FILE()));
  // Nothing half-written is left beside it.
  for (const auto& e : fs::directory_iterator(CFG_FILE().parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  fs::remove(CFG_FILE());
  fs::remove(moved);
}

TEST_F(ConfigTest, ConcurrentReadersAndWritersSeeWholeValues) {
  Config cfg;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        json v = cfg.get("counter", 0);
        ASSERT_TRUE(v.is_number_integer());
        json auto_trim = cfg.get("auto_trim_enabled", false);
        ASSERT_TRUE(auto_trim.is_boolean());
      }
    });
  }
  std::thread other_writer([&] {
    for (int i = 0; i < 100; ++i) cfg.set("other", i);
  });
  for (int i = 1; i <= 100; ++i) cfg.set("counter", i);
  other_writer.join();
  // The whole dictionary replaced while the readers go on.
  for (int i = 0; i < 20; ++i) cfg.set_data(cfg.load());
  stop.store(true);
  for (auto& r : readers) r.join();
  // The last write holds the last state of the dictionary.
  EXPECT_EQ(cfg.get("counter"), json(100));
  EXPECT_EQ(cfg.get("other"), json(99));
  EXPECT_EQ(Config().data(), cfg.data());
}

// A change refused by the owner's gate, or made from a dictionary read before the data folder
// was replaced, leaves the dictionary and the file as they were, and the refusal names the
// settings it would have changed; the store takes changes again once it has read the file anew.
TEST_F(ConfigTest, RefusedChangesLeaveStoreAndFileAloneAndNameTheirSettings) {
  namespace df = vorlix::common::data_folder;
  Config cfg;
  ASSERT_TRUE(cfg.set("record_length", 5));
  const std::string stored = slurp(CFG_FILE());
  const json x_before = cfg.get("overlay_x");
  std::vector<std::pair<std::string, std::vector<std::string>>> heard;
  cfg.set_refusal_watcher([&](const std::string& why, const std::vector<std::string>& keys) { heard.emplace_back(why, keys); });

  bool held = true;
  cfg.set_write_gate([&]() -> std::optional<std::string> {
    if (held) return std::string("held");
    return std::nullopt;
  });
  EXPECT_FALSE(cfg.set("record_length", 6));
  EXPECT_FALSE(cfg.stage("overlay_x", 7));
  EXPECT_FALSE(cfg.edit_data([](json& d) {
    d["overlay_x"] = 8;
    d["record_length"] = 5;  // unchanged: not named
  }));
  EXPECT_FALSE(cfg.pending());
  EXPECT_EQ(cfg.get("record_length"), json(5));
  EXPECT_EQ(cfg.get("overlay_x"), x_before);
  EXPECT_EQ(slurp(CFG_FILE()), stored);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"held", {"record_length"}}, {"held", {"overlay_x"}}, {"held", {"overlay_x"}}};
  EXPECT_EQ(heard, expected);

  held = false;
  heard.clear();
  df::begin_change();
  EXPECT_FALSE(cfg.set("record_length", 6)) << "written while the folder changes";
  df::end_change();
  EXPECT_FALSE(cfg.set("record_length", 6)) << "a dictionary read before the change landed";
  EXPECT_EQ(slurp(CFG_FILE()), stored);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, df::kBeingReplaced);

  cfg.reload();
  EXPECT_TRUE(cfg.set("record_length", 6));
  EXPECT_EQ(Config().get("record_length"), json(6));
  cfg.set_write_gate(nullptr);
  cfg.set_refusal_watcher(nullptr);
}
