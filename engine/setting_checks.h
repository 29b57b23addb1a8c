// The values a settings file may hold, by key: the range of the control that sets each one
// (a slider's two ends, a switch's true and false, a choice's words) and its default. Every
// reader of a settings file (the settings store, a profile, the engine's own reading, the
// effect settings) holds what it read to these rules, so what a control shows is what the
// engine uses, whatever a hand-edited or imported file says.
#pragma once

#include <string>
#include <vector>

#include "common/json_file.h"

namespace vorlix::vorlix_engine_embeddable {

struct SettingRule {
  enum class Type {
    number,   // a number from lo to hi, on the control's steps of `step`
    whole,    // a whole number from lo to hi (the control's steps are 1)
    boolean,  // a switch: what common::switch_value reads (true/false, 1/0, "on"/"off", ...)
    text,     // a string
  };
  const char* key;
  Type type;
  double lo = 0.0;
  double hi = 0.0;
  common::json fallback;
  double step = 0.0;  // number: the slider's step (0.1 for a slider of tenths)
};

// The engine settings and the main window's settings, as config.json and the profile files
// hold them.
const std::vector<SettingRule>& settings_rules();
// The Beatloom settings file.
const std::vector<SettingRule>& rap_settings_rules();
// The wobble settings file.
const std::vector<SettingRule>& wobble_settings_rules();

// Holds every key of `rules` that `settings` (an object) holds to its rule, in place: a
// number outside its range becomes the nearest end, one inside it between two of its
// control's steps the nearest step (ties to the even step), so that what the control shows
// is what the engine uses; a switch written as 0/1 or as text ("false", "off", "no", "0",
// ...) becomes false or true; a value of another type
// (a number that is not finite too) the rule's default. Keys without a rule, and missing
// keys, are left alone. Returns one console line per corrected key, in the rules' order,
// such as "[CONFIG] mic_volume -5 out of range; using 0.1" or "[CONFIG] record_length 2.6 is
// between the slider's steps; using 3", or "[CONFIG] close_to_tray "maybe" is not true or
// false; using false" (a switch that reads as one is not reported). A value
// that is not an object is left as it is.
std::vector<std::string> hold_to_rules(common::json& settings, const std::vector<SettingRule>& rules);

}  // namespace vorlix::vorlix_engine_embeddable
