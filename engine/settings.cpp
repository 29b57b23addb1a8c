// The engine's own reading of its settings: config.json, the capture method and
// active_profile.txt (which gives the active profile's slot folder, BANK_DIR).
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/json_file.h"
#include "common/private_files.h"
#include "common/pyformat.h"
#include "common/truthy.h"
#include "engine/audio_method.h"
#include "engine/engine_state.h"
#include "engine/setting_checks.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

using common::json;

// A settings value that cannot be converted; the message is what the log line shows.
struct ConversionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string type_word(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "NoneType";
    case json::value_t::array: return "list";
    case json::value_t::object: return "dict";
    case json::value_t::string: return "str";
    case json::value_t::boolean: return "bool";
    case json::value_t::number_float: return "float";
    default: return "int";
  }
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// JSON number as it is, true/false as 1.0/0.0, a string holding a decimal number.
double to_float(const char* key, const json& v) {
  double d;
  if (v.is_boolean()) {
    d = v.get<bool>() ? 1.0 : 0.0;
  } else if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    auto parsed = common::parse_float(v.get_ref<const std::string&>());
    if (!parsed) throw ConversionError("could not convert string to float: " + quoted(v.get<std::string>()));
    d = *parsed;
  } else {
    throw ConversionError("float() argument must be a string or a real number, not '" + type_word(v) + "'");
  }
  // Not a number or infinite would reach the audio as garbage: refused like any bad value.
  if (!std::isfinite(d)) throw ConversionError(std::string(key) + " is not a finite number: " + common::float_repr(d));
  return d;
}

// JSON integer as it is, a fraction cut toward zero, true/false as 1/0, a string holding a
// decimal whole number.
long long to_whole(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      throw ConversionError("integer out of range: " + std::to_string(u));
    return static_cast<long long>(u);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isnan(d)) throw ConversionError("cannot convert float NaN to integer");
    if (std::isinf(d)) throw ConversionError("cannot convert float infinity to integer");
    auto t = common::trunc_to_int(d);
    if (!t) throw ConversionError("integer out of range: " + common::float_repr(d));
    return *t;
  }
  if (v.is_string()) {
    auto parsed = common::parse_int(v.get_ref<const std::string&>());
    if (!parsed) throw ConversionError("invalid literal for int() with base 10: " + quoted(v.get<std::string>()));
    return *parsed;
  }
  throw ConversionError("int() argument must be a string, a bytes-like object or a real number, not '" +
                        type_word(v) + "'");
}

// Step 1: the engine keys of config.json, held to their rules (a value of the wrong type
// reads as its default), then applied one by one in this order; an error ends the step with
// what was applied so far.
void read_settings_file() {
  EngineState& st = state();
  const std::filesystem::path& path = folders().CFG_PATH;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  try {
    common::JsonReadResult r = common::read_json_file(path);
    if (r.missing) return;
    if (!r.value) throw ConversionError(r.error);
    json cfg = std::move(*r.value);
    if (!cfg.is_object()) throw ConversionError("the settings file does not hold an object");
    // Held to the controls' ranges as the settings store holds them (which reports the
    // corrections), so the engine uses what the window shows.
    hold_to_rules(cfg, settings_rules());
    auto get = [&](const char* key, json fallback) -> json {
      auto it = cfg.find(key);
      return it == cfg.end() ? fallback : *it;
    };
    st.play_seconds.store(to_float("record_length", get("record_length", 3.0)));
    st.mic_passthrough.store(common::truthy(get("mic_passthrough", true)));
    st.pitch_down.store(to_whole(get("pitch_down", 4)));
    st.pitch_up.store(to_whole(get("pitch_up", 4)));
    st.speed_multiplier.store(to_float("speed_multiplier", get("speed_multiplier", 1.0)));
    st.replay_volume.store(to_whole(get("replay_volume", 100)));
    // The stored volume is also the live pass-through gain; while the pass-through is off it
    // stays 0.0, so that a reading never reopens a microphone the user switched off.
    double volume = to_float("mic_volume", get("mic_volume", 1.0));
    st.mic_volume.store(st.mic_passthrough.load() ? volume : 0.0);
    st.capture_self_audio.store(common::truthy(get("capture_self_audio", false)));
    st.capture_notification.store(common::truthy(get("capture_notification", true)));
  } catch (const std::exception& e) {
    print_line(std::string("Config load error: ") + e.what());
  } catch (...) {
    print_line("Config load error: unknown error");
  }
}

// Step 2: the capture method.
void read_capture_method() {
  bool wasapi = true;
  try {
    wasapi = audio_method::is_wasapi();
  } catch (...) {
    wasapi = true;
  }
  state().use_wasapi_loopback.store(wasapi);
}

// Step 3: the active profile's slot folder, created when missing (a failure is thrown).
void resolve_bank_dir() {
  const std::filesystem::path& appdir = folders().APPDIR;
  long long profile = 1;
  try {
    std::filesystem::path file = appdir / "active_profile.txt";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      if (auto text = common::read_file(file, nullptr, common::kMaxValueFileBytes)) {
        if (auto n = common::parse_int(*text)) profile = *n;
      }
    }
  } catch (...) {
    profile = 1;
  }
  std::filesystem::path bank = appdir / "profiles" / ("profile_" + std::to_string(profile) + "_data");
  state().BANK_DIR.store(bank);
  common::create_private_folders(bank);
}

}  // namespace

void load_record_length() {
  read_settings_file();
  read_capture_method();
  resolve_bank_dir();
}

void reload_config() {
  resolve_bank_dir();
  load_record_length();
}

}  // namespace vorlix::vorlix_engine_embeddable
