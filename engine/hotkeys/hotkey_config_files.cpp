// The hotkey files: hotkeys.json, keyboard_layout.json, hotkey_migrations.json, and the
// one-time hand-over of the Reverse key to the Beatloom action in those and the profiles.
//
// The byte layout of the files is fixed: every non-ASCII character escaped, no trailing
// newline, CR LF line breaks in the indented files, and ", " / ": " separators in the
// one-line files. Users' data folders and their backups already hold files in this layout,
// and they move between installations: a file rewritten here has the same bytes as one
// stored there with the same content, so every reader of them finds what it expects.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/print_line.h"
#include "common/private_files.h"
#include "common/pyformat.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "engine/hotkeys/hotkey_config.h"
#include "platform/app_data_dir.h"
#include "platform/file_attributes.h"

namespace vorlix::hotkey_config {

namespace fs = std::filesystem;

namespace {

using common::print_line;

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// --- Serialising in the files' layout ---

void dump_scalar(const json& v, std::string& out) {
  switch (v.type()) {
    case json::value_t::number_float: {
      double d = v.get<double>();
      if (std::isnan(d)) out += "NaN";
      else if (std::isinf(d)) out += d > 0 ? "Infinity" : "-Infinity";
      else out += common::float_repr(d);
      break;
    }
    default:
      // Strings, integers, booleans and null: nlohmann's compact form with every
      // non-ASCII character escaped is already the files' form. Text that is not valid
      // UTF-8 throws, so nothing half-escaped is ever written.
      out += v.dump(-1, ' ', true);
  }
}

// indent < 0: one line, members separated by ", "; else one member per line.
void dump_value(const json& v, int indent, int level, std::string& out) {
  const bool structured = v.is_object() || v.is_array();
  if (!structured) return dump_scalar(v, out);
  const char open = v.is_object() ? '{' : '[';
  const char close = v.is_object() ? '}' : ']';
  if (v.empty()) {
    out += open;
    out += close;
    return;
  }
  const std::string inner = indent < 0 ? "" : "\r\n" + std::string(static_cast<size_t>(indent * (level + 1)), ' ');
  const std::string outer = indent < 0 ? "" : "\r\n" + std::string(static_cast<size_t>(indent * level), ' ');
  const std::string sep = indent < 0 ? ", " : "," + inner;
  out += open;
  out += inner;
  bool first = true;
  if (v.is_object()) {
    for (const auto& [k, item] : v.items()) {
      if (!first) out += sep;
      first = false;
      out += json(k).dump(-1, ' ', true);
      out += ": ";
      dump_value(item, indent, level + 1, out);
    }
  } else {
    for (const auto& item : v) {
      if (!first) out += sep;
      first = false;
      dump_value(item, indent, level + 1, out);
    }
  }
  out += outer;
  out += close;
}

std::string dump_indented(const json& v) {
  std::string out;
  dump_value(v, 2, 0, out);
  return out;
}

std::string dump_one_line(const json& v) {
  std::string out;
  dump_value(v, -1, 0, out);
  return out;
}

// --- Replacing a file ---

// Why a write from a copy of an older state of the data folder is refused.
constexpr const char* kReplacedFolder =
    "the data folder is being replaced, or was replaced since the hotkeys were read";

// Writes `data` to a temporary file beside `path` and renames it over it, so a crash or
// a full disk never leaves the file empty or cut short. A file that is not writable is
// refused, as writing over it in place would be.
void replace_file(const fs::path& path, std::string_view data) {
  if (path_exists(path) && ::access(path.c_str(), W_OK) != 0)
    throw std::runtime_error(std::string(std::strerror(errno)) + ": " + path.string());
  std::string err;
  if (!common::write_file_atomic(path, data, &err)) throw std::runtime_error(err);
}

// What the small hotkey files hold: keyboard_layout.json one name, the migration record a
// flag per migration. A file far beyond that is not one the program wrote and is refused
// like a damaged one, before it is read whole.
constexpr std::uintmax_t kMaxLayoutFileBytes = 4096;
constexpr std::uintmax_t kMaxMigrationFileBytes = 64u << 10;

json read_json(const fs::path& path, std::uintmax_t max_bytes = common::kMaxSettingsFileBytes) {
  common::JsonReadResult r = common::read_json_file(path, false, max_bytes);
  if (!r.value) throw std::runtime_error(r.error);
  return std::move(*r.value);
}

// `map`'s members (when it is an object) laid over `defaults`, each normalised; throws
// std::invalid_argument for a member that is neither text nor a value that counts as false.
// Linear in the members of both: the ordered kind's own `[name]` searches from the front.
json laid_over(const json& defaults, const json& map) {
  json merged = defaults.is_object() ? defaults : json::object();
  common::lay_members_over(merged, map);
  for (auto& [name, value] : merged.items()) value = normalize_hotkey_value(value);
  return merged;
}

}  // namespace

fs::path APPDIR() {
  auto dir = platform::app_data_dir();
  if (!dir) throw DataFolderUnavailable("the data folder cannot be derived (APPDATA, XDG_DATA_HOME and HOME unset)");
  return *dir;
}
fs::path HOTKEY_CFG_PATH() { return APPDIR() / "hotkeys.json"; }
fs::path KEYBOARD_LAYOUT_PATH() { return APPDIR() / "keyboard_layout.json"; }
fs::path MIGRATION_PATH() { return APPDIR() / "hotkey_migrations.json"; }

json load_hotkeys() {
  const fs::path path = HOTKEY_CFG_PATH();
  migrate_beatloom_key();
  // The keys a file lacks, and all of them without a usable file, are the chosen layout's.
  const json& defaults = chosen_layout_defaults();
  if (!path_exists(path)) return defaults;
  try {
    json data = read_json(path);
    if (!data.is_object()) throw std::runtime_error("the hotkey file does not hold an object of members");
    return laid_over(defaults, data);
  } catch (...) {
    print_line("Failed to load hotkeys: " + common::current_exception_message());
    return defaults;
  }
}

bool save_hotkeys(const json& hotkeys, common::data_folder::Generation read_at) {
  const fs::path dir = APPDIR();
  const fs::path path = HOTKEY_CFG_PATH();
  const common::data_folder::WriteLease lease(read_at);
  if (!lease.ok()) {
    print_line("Failed to save hotkeys: " + std::string(kReplacedFolder));
    return false;
  }
  try {
    common::create_private_folders(dir);
    if (!hotkeys.is_object()) throw std::invalid_argument("the hotkey map is not an object");
    json store = hotkeys;  // its names are distinct already: each value is normalised in place
    for (auto& [name, value] : store.items()) value = normalize_hotkey_value(value);
    const std::string text = dump_indented(store);
    if (path_exists(path)) platform::set_file_attributes_normal(path);  // a failure is ignored
    replace_file(path, text);
    return true;
  } catch (...) {
    print_line("Failed to save hotkeys: " + common::current_exception_message());
    return false;
  }
}

std::string load_keyboard_layout() {
  const fs::path path = KEYBOARD_LAYOUT_PATH();
  if (!path_exists(path)) return "full";
  common::JsonReadResult r = common::read_json_file(path, false, kMaxLayoutFileBytes);
  if (!r.value || !r.value->is_object()) return "full";
  auto it = r.value->find("layout");
  if (it == r.value->end()) return "full";
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', true, json::error_handler_t::replace);
}

void save_keyboard_layout(const json& layout, common::data_folder::Generation read_at) {
  const fs::path dir = APPDIR();
  const fs::path path = KEYBOARD_LAYOUT_PATH();
  const common::data_folder::WriteLease lease(read_at);
  if (!lease.ok()) {
    print_line("Failed to save keyboard layout: " + std::string(kReplacedFolder));
    return;
  }
  try {
    common::create_private_folders(dir);
    json doc = json::object();
    doc["layout"] = layout;
    replace_file(path, dump_one_line(doc));
  } catch (...) {
    print_line("Failed to save keyboard layout: " + common::current_exception_message());
  }
}

const json& layout_defaults(std::string_view layout) {
  return layout == "tkl" ? DEFAULT_HOTKEYS_TKL : DEFAULT_HOTKEYS;
}

const json& chosen_layout_defaults() {
  try {
    return layout_defaults(load_keyboard_layout());
  } catch (const DataFolderUnavailable&) {
    return DEFAULT_HOTKEYS;
  }
}

json map_in_force(const json& profile_hotkeys, const json& shared_switch, const json& defaults) {
  json map;
  try {
    map = laid_over(defaults, profile_hotkeys);
  } catch (...) {
    print_line("[HOTKEYS] A profile's hotkeys cannot be used (" + common::current_exception_message() +
               "): the layout's defaults stand in");
    map = laid_over(defaults, nullptr);
  }
  if (shared_switch.is_string()) map["profile_switch"] = normalize_hotkey(shared_switch.get<std::string>());
  return map;
}

bool _beatloom_takes_reverse_key(json& d) {
  if (!d.is_object()) return false;
  if (auto rap = d.find("rap"); rap != d.end() && common::truthy(*rap)) return false;
  auto reverse = d.find("reverse");
  if (reverse == d.end() || !common::truthy(*reverse)) return false;
  json key = *reverse;
  *reverse = "";
  d["rap"] = std::move(key);
  return true;
}

void migrate_beatloom_key() {
  const fs::path dir = APPDIR();
  const fs::path marker = MIGRATION_PATH();
  const fs::path hotkeys = HOTKEY_CFG_PATH();
  // Read and written in one state of the data folder; while a change of the whole folder
  // runs, the migration waits for the next reading.
  const common::data_folder::WriteLease lease(common::data_folder::generation());
  if (!lease.ok()) return;
  try {
    json done = json::object();
    if (path_exists(marker)) done = read_json(marker, kMaxMigrationFileBytes);
    if (!done.is_object()) throw std::runtime_error("the migration record is not an object");
    if (auto it = done.find("beatloom_takes_reverse"); it != done.end() && common::truthy(*it)) return;

    if (path_exists(hotkeys)) {
      json d = read_json(hotkeys);
      // save_hotkeys reports its own failure; the migration goes on.
      if (_beatloom_takes_reverse_key(d)) save_hotkeys(d);
    }

    for (int n = 1; n <= 9; ++n) {
      const fs::path profile = dir / "profiles" / ("profile_" + std::to_string(n) + ".json");
      if (!path_exists(profile)) continue;
      try {
        json data = read_json(profile);
        if (!data.is_object()) continue;
        auto it = data.find("hotkeys");
        if (it == data.end() || !_beatloom_takes_reverse_key(*it)) continue;
        replace_file(profile, dump_indented(data));
      } catch (...) {
        // One unusable profile leaves that profile as it is; the others are still handled.
      }
    }

    done["beatloom_takes_reverse"] = true;
    common::create_private_folders(dir);
    replace_file(marker, dump_one_line(done));
  } catch (...) {
    print_line("Hotkey migration skipped: " + common::current_exception_message());
  }
}

}  // namespace vorlix::hotkey_config
