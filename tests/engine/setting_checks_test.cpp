// The rules that hold a settings object read from a file to its controls.
#include "engine/setting_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vorlix::vorlix_engine_embeddable {
namespace {

using common::json;

TEST(SettingChecks, EachKeyIsHeldToItsRuleAndEachCorrectionSaidOnce) {
  struct Case {
    const char* in;
    const char* out;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"({"mic_volume": -5})", R"({"mic_volume": 0.1})", {"[CONFIG] mic_volume -5 out of range; using 0.1"}},
      {R"({"speed_multiplier": 0, "pitch_down": 1000})", R"({"speed_multiplier": 0.1, "pitch_down": 25})",
       {"[CONFIG] speed_multiplier 0 out of range; using 0.1", "[CONFIG] pitch_down 1000 out of range; using 25"}},
      {R"({"mic_volume": 10.5, "replay_volume": 250.5})", R"({"mic_volume": 10.0, "replay_volume": 200})",
       {"[CONFIG] replay_volume 250.5 out of range; using 200", "[CONFIG] mic_volume 10.5 out of range; using 10.0"}},
      {R"({"auto_trim_threshold_db": "loud"})", R"({"auto_trim_threshold_db": -50})",
       {"[CONFIG] auto_trim_threshold_db \"loud\" is not a number; using -50"}},
      {R"({"mic_passthrough": "maybe", "auto_trim_mode": 3})", R"({"mic_passthrough": true, "auto_trim_mode": "edges"})",
       {"[CONFIG] mic_passthrough \"maybe\" is not true or false; using true",
        "[CONFIG] auto_trim_mode 3 is not text; using \"edges\""}},
      // Between two steps of the slider: the nearest step (ties to the even one), so the label,
      // the store and the engine agree.
      {R"({"record_length": 2.6, "speed_multiplier": 1.25})", R"({"record_length": 3, "speed_multiplier": 1.2})",
       {"[CONFIG] record_length 2.6 is between the slider's steps; using 3",
        "[CONFIG] speed_multiplier 1.25 is between the slider's steps; using 1.2"}},
      {R"({"pitch_up": 4.9, "mic_volume": 2.54, "auto_trim_min_gap_ms": 250.5})",
       R"({"pitch_up": 5, "mic_volume": 2.5, "auto_trim_min_gap_ms": 250})",
       {"[CONFIG] pitch_up 4.9 is between the slider's steps; using 5",
        "[CONFIG] mic_volume 2.54 is between the slider's steps; using 2.5",
        "[CONFIG] auto_trim_min_gap_ms 250.5 is between the slider's steps; using 250"}},
      // A switch reads 0 and 1 as off and on, as older and hand-edited files write them.
      {R"({"mic_passthrough": 0, "capture_self_audio": 1, "capture_notification": 0.0, "auto_trim_enabled": 2})",
       R"({"mic_passthrough": false, "capture_self_audio": true, "capture_notification": false, "auto_trim_enabled": true})",
       {"[CONFIG] auto_trim_enabled 2 is not true or false; using true"}},
      // In range on a step, and keys without a rule: left exactly as they are.
      {R"({"mic_volume": 2.5, "speed_multiplier": 2.3, "record_length": 30.0, "window_x": -900.5, "auto_trim_min_gap_ms": 0})",
       R"({"mic_volume": 2.5, "speed_multiplier": 2.3, "record_length": 30.0, "window_x": -900.5, "auto_trim_min_gap_ms": 0})",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    json v = json::parse(c.in);
    EXPECT_EQ(hold_to_rules(v, settings_rules()), c.lines);
    EXPECT_EQ(v, json::parse(c.out));
    // A second reading of the corrected object finds nothing to say.
    EXPECT_TRUE(hold_to_rules(v, settings_rules()).empty());
  }
  json not_object = json::array({1, 2});
  EXPECT_TRUE(hold_to_rules(not_object, settings_rules()).empty());
  EXPECT_EQ(not_object, json::array({1, 2}));
}

// Every switch of every settings file reads each way it may be written, and anything else as
// its default with one line; the window's own switches and the overlay's are among them.
TEST(SettingChecks, EverySwitchReadsEachWayItIsWritten) {
  struct Spelling {
    json written;
    std::optional<bool> reads;  // nullopt: the switch's default, said in one line
  };
  const std::vector<Spelling> spellings = {
      {true, true},         {false, false},       {1, true},          {0, false},          {1.0, true},
      {"true", true},       {"false", false},     {"on", true},       {"off", false},      {"yes", true},
      {"no", false},        {"1", true},          {"0", false},       {" False ", false},  {"YES", true},
      {"", std::nullopt},   {"maybe", std::nullopt}, {2, std::nullopt}, {json(), std::nullopt},
      {json::array(), std::nullopt},
  };
  std::vector<std::string> switches;
  for (const auto* rules : {&settings_rules(), &rap_settings_rules(), &wobble_settings_rules()}) {
    for (const SettingRule& rule : *rules) {
      if (rule.type != SettingRule::Type::boolean) continue;
      switches.push_back(rule.key);
      for (const Spelling& sp : spellings) {
        SCOPED_TRACE(std::string(rule.key) + " = " + sp.written.dump());
        json v = json::object();
        v[rule.key] = sp.written;
        const std::vector<std::string> lines = hold_to_rules(v, *rules);
        EXPECT_EQ(v[rule.key], json(sp.reads.value_or(rule.fallback.get<bool>())));
        if (sp.reads) {
          EXPECT_TRUE(lines.empty());
        } else {
          EXPECT_EQ(lines, std::vector<std::string>{std::string("[CONFIG] ") + rule.key + " " + sp.written.dump() +
                                                    " is not true or false; using " + rule.fallback.dump()});
        }
      }
    }
  }
  for (const char* key : {"start_engine_on_startup", "close_to_tray", "remind_when_off", "mic_passthrough",
                          "start_in_tray", "start_minimized", "reduce_animations", "check_updates_automatically",
                          "discord_presence_enabled", "overlay_enabled", "overlay_hotkey_enabled", "overlay_locked",
                          "profile_switch_sound", "endless", "fx_echo"})
    EXPECT_NE(std::find(switches.begin(), switches.end(), key), switches.end()) << key;
}

TEST(SettingChecks, TheEffectFilesAreHeldToTheirSliders) {
  json rap = json::parse(R"({"tempo_bpm": 500, "beat_volume": -3, "drop_len": 2, "beat_style": "classic"})");
  EXPECT_EQ(hold_to_rules(rap, rap_settings_rules()).size(), 3u);
  EXPECT_EQ(rap, json::parse(R"({"tempo_bpm": 180, "beat_volume": 0, "drop_len": 4, "beat_style": "classic"})"));
  json wobble = json::parse(R"({"wobble_rate_hz": 0, "wobble_depth": "deep"})");
  EXPECT_EQ(hold_to_rules(wobble, wobble_settings_rules()),
            (std::vector<std::string>{"[CONFIG] wobble_rate_hz 0 out of range; using 1.0",
                                      "[CONFIG] wobble_depth \"deep\" is not a number; using 4.5"}));
  EXPECT_EQ(wobble, json::parse(R"({"wobble_rate_hz": 1.0, "wobble_depth": 4.5})"));
  wobble = json::parse(R"({"wobble_rate_hz": 5.07, "wobble_depth": 4.57})");
  EXPECT_EQ(hold_to_rules(wobble, wobble_settings_rules()).size(), 2u);
  EXPECT_EQ(wobble, json::parse(R"({"wobble_rate_hz": 5.1, "wobble_depth": 4.6})"));
}

}  // namespace
}  // namespace vorlix::vorlix_engine_embeddable
