// The rules that hold a settings object read from a file to its controls.
#include "engine/setting_checks.h"

#include <gtest/gtest.h>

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
      {R"({"mic_passthrough": "yes", "auto_trim_mode": 3})", R"({"mic_passthrough": true, "auto_trim_mode": "edges"})",
       {"[CONFIG] mic_passthrough \"yes\" is not true or false; using true",
        "[CONFIG] auto_trim_mode 3 is not text; using \"edges\""}},
      // In range, and keys without a rule: left exactly as they are.
      {R"({"mic_volume": 2.5, "pitch_up": 4.9, "record_length": 30, "window_x": -900, "auto_trim_min_gap_ms": 0})",
       R"({"mic_volume": 2.5, "pitch_up": 4.9, "record_length": 30, "window_x": -900, "auto_trim_min_gap_ms": 0})", {}},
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

TEST(SettingChecks, TheEffectFilesAreHeldToTheirSliders) {
  json rap = json::parse(R"({"tempo_bpm": 500, "beat_volume": -3, "drop_len": 2, "beat_style": "classic"})");
  EXPECT_EQ(hold_to_rules(rap, rap_settings_rules()).size(), 3u);
  EXPECT_EQ(rap, json::parse(R"({"tempo_bpm": 180, "beat_volume": 0, "drop_len": 4, "beat_style": "classic"})"));
  json wobble = json::parse(R"({"wobble_rate_hz": 0, "wobble_depth": "deep"})");
  EXPECT_EQ(hold_to_rules(wobble, wobble_settings_rules()),
            (std::vector<std::string>{"[CONFIG] wobble_rate_hz 0 out of range; using 1.0",
                                      "[CONFIG] wobble_depth \"deep\" is not a number; using 4.5"}));
  EXPECT_EQ(wobble, json::parse(R"({"wobble_rate_hz": 1.0, "wobble_depth": 4.5})"));
}

}  // namespace
}  // namespace vorlix::vorlix_engine_embeddable
