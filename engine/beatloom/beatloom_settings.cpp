// The Beatloom settings file and the generator's tempo and chop tables.
#include "engine/beatloom/beatloom.h"

#include "common/data_folder_state.h"
#include "common/print_line.h"
#include "common/private_files.h"
#include "engine/setting_checks.h"
#include "platform/app_data_dir.h"

#include <system_error>

namespace vorlix::vorlix_engine_embeddable {

namespace {

common::json make_defaults() {
  common::json d = common::json::object();
  d["beat_style"] = "classic";
  d["beat_volume"] = 50;
  d["tempo_auto"] = true;
  d["tempo_bpm"] = 96;
  d["chop_size"] = "normal";
  d["repeat_chance"] = 30;
  d["gap_chance"] = 35;
  d["random_order"] = true;
  d["fx_echo"] = false;
  d["fx_robot"] = false;
  d["fx_stutter"] = false;
  d["fx_wobble"] = false;
  d["fx_pitch_up"] = false;
  d["fx_pitch_down"] = false;
  d["fx_reverse"] = false;
  d["fx_chance"] = 40;
  d["endless"] = true;
  d["length_seconds"] = 30;
  d["drop_build_len"] = 3;
  d["drop_len"] = 8;
  d["drop_build_random"] = true;
  d["drop_voice"] = false;
  return d;
}

// The JSON reader's own kinds: a boolean, an integer (written without fraction or exponent),
// a floating-point number, text, list, object, null.
enum class Kind { boolean, integer, floating, text, list, object, null, other };

Kind kind_of(const common::json& v) {
  if (v.is_boolean()) return Kind::boolean;
  if (v.is_number_integer()) return Kind::integer;
  if (v.is_number_float()) return Kind::floating;
  if (v.is_string()) return Kind::text;
  if (v.is_array()) return Kind::list;
  if (v.is_object()) return Kind::object;
  if (v.is_null()) return Kind::null;
  return Kind::other;
}

}  // namespace

const common::json DEFAULT_RAP_SETTINGS = make_defaults();

std::filesystem::path _rap_cfg_path() {
  const auto dir = platform::app_data_dir();
  if (!dir) return std::filesystem::path(".") / "Vorlix" / "rap_settings.json";
  return *dir / "rap_settings.json";
}

common::json load_rap_settings() {
  common::json cfg = DEFAULT_RAP_SETTINGS;
  try {
    const std::filesystem::path path = _rap_cfg_path();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return cfg;
    const common::JsonReadResult r = common::read_json_file(path);
    if (!r.value || !r.value->is_object()) return cfg;
    for (const auto& [key, value] : r.value->items()) {
      auto it = cfg.find(key);
      // A switch takes whatever was written: the rules below read it or say why not.
      if (it != cfg.end() && (kind_of(value) == kind_of(*it) || it->is_boolean())) *it = value;
    }
    // Held to the dialog's sliders, so the loop plays what the dialog shows.
    for (const std::string& line : hold_to_rules(cfg, rap_settings_rules())) common::print_line(line);
  } catch (...) {
    // whatever was taken so far stays; the rest are defaults
  }
  return cfg;
}

bool save_rap_settings(const common::json& cfg, std::string* error) {
  // A backup import brings no effect settings: what the dialog read stays valid across it,
  // and only the swap itself holds the write off.
  const common::data_folder::WriteLease lease(common::data_folder::generation());
  if (!lease.ok()) {
    if (error) *error = common::data_folder::kBeingReplaced;
    return false;
  }
  try {
    const std::filesystem::path path = _rap_cfg_path();
    // The whole text first: a map that cannot be written (text that is not UTF-8) leaves the
    // old file untouched. Settings style: indent 2, non-ASCII escaped.
    const std::string text = cfg.dump(2, ' ', true);
    std::error_code ec;
    if (path.has_parent_path()) {
      common::create_private_folders(path.parent_path(), ec);
      if (ec) {
        if (error) *error = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
      }
    }
    return common::write_file_atomic(path, text, error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  } catch (...) {
    if (error) *error = "the settings could not be written";
    return false;
  }
}

namespace detail {

const std::vector<std::pair<std::string, std::pair<int, int>>> RAP_TEMPO = {
    {"classic", {88, 105}},
    {"drop", {128, 128}},
};

const std::vector<std::pair<std::string, ChopParams>> RAP_CHOP = {
    {"short", {30.0, 80, 30, 12}},
    {"normal", {60.0, 150, 50, 8}},
    {"long", {100.0, 240, 90, 6}},
};

}  // namespace detail

}  // namespace vorlix::vorlix_engine_embeddable
