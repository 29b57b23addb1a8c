// The hotkey model: which actions exist, their default keys on full-size and tenkeyless
// keyboards, labels, descriptions and categories, the canonical form of a key name, how a
// key is shown to the user, validation and conflicts, and the three small hotkey files in
// the data folder (hotkeys.json, keyboard_layout.json, hotkey_migrations.json) with the
// one-time hand-over of the Reverse key to the Beatloom action.
//
// A hotkey map is a JSON object (ordered): action name -> key combination text, the empty
// text meaning unassigned. Maps read from files may hold other values (null, false, ...),
// which count as unassigned, so the map type stays a JSON object rather than a typed map.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/data_folder_state.h"
#include "common/json_file.h"

namespace vorlix::hotkey_config {

using common::json;

// The default maps (17 actions in table order), never changed; take a copy to modify.
extern const json& DEFAULT_HOTKEYS;
extern const json& DEFAULT_HOTKEYS_TKL;
// Action -> short label.
extern const json& ACTION_LABELS;
// The 14 actions that fire as their key plus a slot digit (profile_switch: a profile number).
extern const std::set<std::string, std::less<>>& SLOT_ACTIONS;

// Raised when the data folder cannot be derived, so the hotkey files have no place.
class DataFolderUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Paths of the hotkey files, derived from the data folder at each call.
std::filesystem::path APPDIR();
std::filesystem::path HOTKEY_CFG_PATH();
std::filesystem::path KEYBOARD_LAYOUT_PATH();
std::filesystem::path MIGRATION_PATH();

// --- Key forms and display ---

// Lower-cased and trimmed; a whole combination that is an alias of one physical key gives
// its canonical name ("num enter" -> "enter", "num5" -> "num 5", "subtract" -> "num subtract").
// The empty text is returned unchanged.
std::string normalize_hotkey(std::string_view key_combo);
// The same for a value taken from a hotkey map: a value that counts as false (null, "",
// false, 0, [] or {}) comes back unchanged; any other value that is not text throws
// std::invalid_argument.
json normalize_hotkey_value(const json& key_combo);

// The text shown to the user for a key or combination ("num add" -> "+ (Plus)",
// "ctrl+shift+a" -> "Ctrl + Shift + A"); the empty text gives the empty text.
std::string format_hotkey_display(std::string_view key_combo);

// The action's label; for an unknown name, the name with "_" as blanks, title-cased.
std::string get_action_label(std::string_view action);
// The action's description; the empty text for an unknown name.
std::string get_hotkey_description(std::string_view action);
// The action's category; "OTHER" for an unknown name.
std::string get_hotkey_category(std::string_view action);

// --- Validation, conflicts, listing ---

// (true, "") when the combination may be used, else (false, the reason). `key_combo` that
// is empty, null or not text is refused; `existing_hotkeys` (a hotkey map, or null) adds
// the duplicate test against every other action that may not share the key.
std::pair<bool, std::string> validate_hotkey(const json& key_combo,
                                             const std::optional<std::string>& current_action = std::nullopt,
                                             const json& existing_hotkeys = nullptr);

// True exactly for the pair play/pause, in either order.
bool may_share_key(std::string_view a, std::string_view b);

// Action -> array of the other actions on the same physical key that may not share it;
// only actions with such partners appear, in the order their keys were first met.
json find_conflicts(const json& hotkeys);

// Category -> array of {"action", "key", "description"} for the current stored map,
// categories in display order, empty ones left out, unknown actions left out.
json get_hotkeys_by_category();

// --- Files ---

// The stored map laid over the chosen layout's defaults and normalised (runs the one-time
// migration first): the map in force now. Without a file, or when it cannot be used, a copy
// of the chosen layout's defaults as stored (not normalised).
json load_hotkeys();
// Stores the given members, normalised, in hotkeys.json; false (with a message on
// standard output) on failure, the old file then left whole. `read_at` is the state of the
// data folder the map was made from (by default: read just now): a map read before a backup
// import or a reset replaced the folder, or one written while such a change runs, is refused
// the same way.
bool save_hotkeys(const json& hotkeys,
                  common::data_folder::Generation read_at = common::data_folder::generation());
// The stored layout name ("full" when missing or unreadable). A stored value that is not
// text comes back as its JSON text, so it never reads as "full" or "tkl".
std::string load_keyboard_layout();
// Writes {"layout": layout}; a failure, or a refusal as save_hotkeys refuses, is reported on
// standard output.
void save_keyboard_layout(const json& layout,
                          common::data_folder::Generation read_at = common::data_folder::generation());
// The default map of a layout name: DEFAULT_HOTKEYS_TKL for "tkl", DEFAULT_HOTKEYS for any
// other name.
const json& layout_defaults(std::string_view layout);
// The default map of the layout the user chose (keyboard_layout.json): what a profile, the
// hotkey file or a reset gets when it has no keys of its own. DEFAULT_HOTKEYS without a
// choice, and when the data folder cannot be derived.
const json& chosen_layout_defaults();
// The map in force for a profile, the one rule that the profile switch, the hotkey editor's
// checks and Reset Hotkeys share: `defaults` (the chosen layout's unless given) with the
// profile's own map `profile_hotkeys` (the "hotkeys" member of its file; anything but an
// object, as for a profile without a file, counts as no keys of its own) laid over them,
// normalised, and the profile-switch key that every profile shares (`shared_switch`, when it
// is text) over that. So a partial map never brings in the other layout's keys. A profile
// map with a member that is neither text nor unassigned is unusable: the defaults stand in,
// and a line on standard output says so.
json map_in_force(const json& profile_hotkeys, const json& shared_switch = nullptr,
                  const json& defaults = chosen_layout_defaults());
// Hands the Reverse key to the Beatloom action once per data folder, in hotkeys.json and
// in every profile file; marks the migration done in hotkey_migrations.json.
void migrate_beatloom_key();
// The migration rule on one map, in place: when "rap" is unassigned and "reverse" has a
// key, "rap" takes it and "reverse" becomes "". True when `d` was changed.
bool _beatloom_takes_reverse_key(json& d);

}  // namespace vorlix::hotkey_config
