// The rules of the settings files and the one check that holds a read object to them.
#include "engine/setting_checks.h"

#include <cmath>
#include <optional>

#include "common/truthy.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

using common::json;
using Type = SettingRule::Type;

// The step is left at its 0.0 default because nearest_step takes 1 for this type whatever the rule
// holds.
SettingRule whole(const char* key, int lo, int hi, int fallback) { return {key, Type::whole, double(lo), double(hi), fallback}; }
// A slider of tenths.
SettingRule tenths(const char* key, double lo, double hi, double fallback) {
  // 0.1 is the rule's step; without it nearest_step would leave values between two tenths as they
  // are.
  return {key, Type::number, lo, hi, fallback, 0.1};
}
// The two zeros are no range: hold_to_rules leaves switches and texts before it compares anything
// with lo and hi.
SettingRule boolean(const char* key, bool fallback) { return {key, Type::boolean, 0.0, 0.0, fallback}; }
SettingRule text(const char* key, const char* fallback) { return {key, Type::text, 0.0, 0.0, fallback}; }

// Looks at the kind of value only, not its range. A whole rule lets a fraction through, since
// hold_to_rules rounds it later, while the string "5" does not fit a number rule and ends as the
// default.
bool fits_type(const json& v, Type type) {
  switch (type) {
    case Type::number:
    case Type::whole: return v.is_number() && std::isfinite(v.get<double>());
    case Type::boolean: return common::switch_value(v).has_value();
    case Type::text: return v.is_string();
  }
  return false;
}

// The middle of the console line that hold_to_rules builds, between the old value and "; using".
const char* type_words(Type type) {
  switch (type) {
    case Type::number:
    case Type::whole: return "is not a number";
    case Type::boolean: return "is not true or false";
    case Type::text: return "is not text";
  }
  return "is not valid";
}

// A whole rule's end goes back as an integer, so that the file and the console line read 30 and
// not 30.0.
json end_value(const SettingRule& rule, double end) {
  if (rule.type == Type::whole) return static_cast<long long>(end);
  return end;
}

// The control's step nearest to `x` (ties to the even step); nullopt when `x` is on one.
std::optional<json> nearest_step(const SettingRule& rule, double x) {
  const double step = rule.type == Type::whole ? 1.0 : rule.step;
  // A number rule without a step is held to its range alone; this return also keeps the division
  // below from dividing by zero.
  if (step <= 0.0) return std::nullopt;
  // Steps are 1 or 1/10, 1/100...: the value as a count of steps, written back by division
  // so that 1.2 reads as 1.2 and not as 12 * 0.1.
  const double per_unit = std::nearbyint(1.0 / step);
  // With a step of 0.1, per_unit is 10: 1.25 gives 12.5, the tie goes to 12, and 12 / 10 is
  // written back as 1.2.
  const double steps = std::nearbyint(x * per_unit);
  // The tolerance absorbs floating-point error in the product, so a value already on a step is
  // neither rewritten nor reported. A whole number stored as 3.0 also counts as on its step and
  // stays a float.
  if (std::fabs(steps - x * per_unit) < 1e-6) return std::nullopt;
  if (rule.type == Type::whole) return static_cast<long long>(steps);
  return steps / per_unit;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. The order of the entries is the order in which hold_to_rules checks them and reports
// corrections.
const std::vector<SettingRule>& settings_rules() {
  // The main window's sliders and switches; the engine reads the same keys.
  static const std::vector<SettingRule> rules{
      whole("record_length", 1, 30, 3),
      tenths("speed_multiplier", 0.1, 10.0, 1.0),
      whole("pitch_down", 1, 25, 4),
      whole("pitch_up", 1, 25, 4),
      whole("replay_volume", 10, 200, 100),
      tenths("mic_volume", 0.1, 10.0, 1.0),
      boolean("mic_passthrough", true),
      boolean("capture_self_audio", false),
      boolean("capture_notification", true),
      boolean("auto_trim_enabled", true),
      // The window's own switches and flags in config.json.
      boolean("start_with_windows", false),
      boolean("start_minimized", false),
      boolean("start_in_tray", false),
      boolean("close_to_tray", false),
      boolean("start_engine_on_startup", false),
      boolean("remind_when_off", true),
      boolean("reduce_animations", false),
      boolean("check_updates_automatically", true),
      boolean("auto_restore_favorites", false),
      boolean("capture_own_audio", false),
      boolean("capture_notification_sound", false),
      boolean("profile_switch_sound", true),
      boolean("discord_presence_enabled", false),
      boolean("auto_trim_info_shown", false),
      boolean("console_info_shown", false),
      boolean("overlay_enabled", false),
      boolean("overlay_hotkey_enabled", true),
      // The overlay's look, kept in config.json as "overlay_" + its option's name.
      boolean("overlay_glow", true),
      boolean("overlay_clock_24h", true),
      boolean("overlay_flash", true),
      boolean("overlay_idle_fade", false),
      boolean("overlay_locked", false),
      boolean("overlay_hide_when_stopped", false),
      boolean("overlay_show_header", true),
      boolean("overlay_show_status", true),
      boolean("overlay_show_profile", true),
      boolean("overlay_show_capture", true),
      boolean("overlay_show_playback", true),
      boolean("overlay_show_uptime", true),
      boolean("overlay_show_slots", true),
      boolean("overlay_show_volume", false),
      boolean("overlay_show_buffer", false),
      whole("auto_trim_threshold_db", -80, -30, -50),
      text("auto_trim_mode", "edges"),
      whole("auto_trim_min_gap_ms", 0, 3000, 500),
  };
  return rules;
}

const std::vector<SettingRule>& rap_settings_rules() {
  static const std::vector<SettingRule> rules{
      whole("beat_volume", 0, 100, 50),     whole("tempo_bpm", 60, 180, 96),   whole("repeat_chance", 0, 100, 30),
      whole("gap_chance", 0, 100, 35),      whole("fx_chance", 0, 100, 40),    whole("length_seconds", 10, 180, 30),
      whole("drop_build_len", 1, 8, 3),     whole("drop_len", 4, 16, 8),
      boolean("tempo_auto", true),          boolean("random_order", true),     boolean("fx_echo", false),
      boolean("fx_robot", false),           boolean("fx_stutter", false),      boolean("fx_wobble", false),
      boolean("fx_pitch_up", false),        boolean("fx_pitch_down", false),   boolean("fx_reverse", false),
      boolean("endless", true),             boolean("drop_build_random", true), boolean("drop_voice", false),
  };
  return rules;
}

const std::vector<SettingRule>& wobble_settings_rules() {
  static const std::vector<SettingRule> rules{
      tenths("wobble_rate_hz", 1.0, 12.0, 5.0),
      tenths("wobble_depth", 0.5, 12.0, 4.5),
  };
  return rules;
}

// Walks the rules and looks each key up, rather than walking the object. The type is settled
// first, because the conversions after it rely on it, then the range, then the step.
std::vector<std::string> hold_to_rules(json& settings, const std::vector<SettingRule>& rules) {
  std::vector<std::string> lines;
  if (!settings.is_object()) return lines;
  for (const SettingRule& rule : rules) {
    auto it = settings.find(rule.key);
    if (it == settings.end()) continue;
    json& v = *it;
    // Taken before any change, because v refers to the value inside settings and is overwritten in
    // place.
    const std::string was = v.dump();
    if (!fits_type(v, rule.type)) {
      // The default replaces the value outright and skips the range and step checks.
      v = rule.fallback;
      lines.push_back(std::string("[CONFIG] ") + rule.key + " " + was + " " + type_words(rule.type) + "; using " +
                      v.dump());
      continue;
    }
    // switch_value has a result here, since fits_type has just asked it about the same value.
    if (rule.type == Type::boolean && !v.is_boolean()) v = *common::switch_value(v);
    if (rule.type != Type::number && rule.type != Type::whole) continue;
    const double x = v.get<double>();
    // Both ends belong to the range. Rounding cannot carry a value past them, because the ends in
    // the tables lie on steps themselves.
    if (x >= rule.lo && x <= rule.hi) {
      if (std::optional<json> on_step = nearest_step(rule, x)) {
        v = std::move(*on_step);
        lines.push_back(std::string("[CONFIG] ") + rule.key + " " + was + " is between the slider's steps; using " +
                        v.dump());
      }
      continue;
    }
    // An end is taken without rounding: a record_length of 30.4 is above 30, so it becomes 30 and
    // is reported as out of range, not as between steps.
    v = end_value(rule, x < rule.lo ? rule.lo : rule.hi);
    lines.push_back(std::string("[CONFIG] ") + rule.key + " " + was + " out of range; using " + v.dump());
  }
  return lines;
}

}  // namespace vorlix::vorlix_engine_embeddable
