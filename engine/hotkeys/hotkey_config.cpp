// The hotkey model's tables, key forms, display names, validation and conflicts.
#include "engine/hotkeys/hotkey_config.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "common/json_file.h"
#include "common/pyformat.h"
#include "common/qt_text.h"
#include "common/truthy.h"

namespace vorlix::hotkey_config {

namespace {

// Turns hotkey text into a canonical form for comparing and a separate form for showing, decides
// whether a key may be assigned, and sorts hotkeys by category. One table of actions feeds the
// default key maps, the labels, the slot set and the description and category lookups, so a new
// action starts as a new row. validate_hotkey and find_conflicts compare keys only after
// normalize_hotkey, so "Num+" and "num add" count as one key. The display text drops the "num "
// prefix and so can't be compared in its place. The alias and display tables are built on first
// use and only read afterwards.
struct ActionRow {
  const char* action;
  const char* label;
  const char* category;
  // True puts the action into SLOT_ACTIONS.
  bool slot;
  // Default key in DEFAULT_HOTKEYS; the next field is its counterpart in DEFAULT_HOTKEYS_TKL. An
  // empty string means no default key: the action still gets its entry in the map, and
  // find_conflicts skips it.
  const char* full;
  const char* tkl;
  const char* description;
};

// These four texts are also the member names in the result of get_hotkeys_by_category, so changing
// one changes what its callers have to look up.
constexpr const char* kRecording = "RECORDING & PLAYBACK";
constexpr const char* kEffects = "AUDIO EFFECTS";
constexpr const char* kManagement = "MANAGEMENT";
constexpr const char* kInterface = "INTERFACE";

// Row order is the order of both default maps and of every map built from them.
constexpr std::array<ActionRow, 17> kActions{{
    {"capture", "Capture & Save", kRecording, true, "num add", "backspace", "Capture & save audio"},
    {"play", "Play", kRecording, true, "enter", "enter", "Play clip"},
    {"pitch_down", "Pitch Down", kEffects, true, "num divide", "-", "Play clip with lower pitch"},
    {"pitch_up", "Pitch Up", kEffects, true, "num multiply", "=", "Play clip with higher pitch"},
    {"reverse", "Reverse", kEffects, true, "", "", "Play clip reversed"},
    {"local", "Local Play", kEffects, true, "num decimal", ".", "Play clip to headset (local play)"},
    {"favorite", "Save Favorite", kManagement, true, "#", "#", "Save slot as favorite"},
    {"stop", "Stop Playback", kRecording, false, "end", "end", "Stop current playback"},
    {"pause", "Pause / Resume", kRecording, false, "", "", "Pause / resume the clip that is playing"},
    {"profile_switch", "Profile Switch", kManagement, true, "'", "'", "Switch profile (modifier + 1-9)"},
    {"overlay_toggle", "Toggle Overlay", kInterface, false, "f6", "f6", "Toggle overlay visibility"},
    {"wobble", "Wobble", kEffects, true, "f7", "f7", "Play clip with wobble voice effect"},
    {"echo", "Echo", kEffects, true, "", "", "Play clip with echo voice effect"},
    {"robot", "Robot", kEffects, true, "", "", "Play clip with robot voice effect"},
    {"stutter", "Stutter", kEffects, true, "", "", "Play clip with stutter voice effect"},
    {"scramble", "Scramble", kEffects, true, "", "", "Play clip with its sounds in a random order"},
    {"rap", "Beatloom", kEffects, true, "subtract", ";", "Loop the clip over a beat until stopped"},
}};

// The comparison is by text and case-sensitive. The pointer refers to the static table, so it
// stays valid, and nullptr marks an action that has no row.
const ActionRow* find_action(std::string_view action) {
  for (const auto& row : kActions)
    if (action == row.action) return &row;
  return nullptr;
}

json build_defaults(bool tkl) {
  json m = json::object();
  for (const auto& row : kActions) m[row.action] = tkl ? row.tkl : row.full;
  return m;
}

json build_labels() {
  json m = json::object();
  for (const auto& row : kActions) m[row.action] = row.label;
  return m;
}

std::set<std::string, std::less<>> build_slot_actions() {
  std::set<std::string, std::less<>> s;
  for (const auto& row : kActions)
    if (row.slot) s.insert(row.action);
  return s;
}

// Alias -> canonical key name. Only a whole combination is looked up.
const std::map<std::string, std::string, std::less<>>& canonical() {
  // The table is allocated once and not deleted, so the returned reference also stays usable while
  // other static objects are being destroyed.
  static const auto* m = [] {
    auto* t = new std::map<std::string, std::string, std::less<>>;
    // Aliases must be written in lower case and without outer spaces, because normalize_hotkey
    // lowers and trims the text before the lookup.
    auto group = [&](const char* name, std::initializer_list<const char*> aliases) {
      for (const char* a : aliases) (*t)[a] = name;
    };
    group("enter", {"num enter", "numenter", "num_enter", "numpad enter"});
    // A lone "+", "*" or "/" is taken as the numpad key, while "-" and "." have no alias and stay
    // distinct from "num subtract" and "num decimal". That is why the defaults can use "-" for one
    // action and "subtract" for another without a clash.
    group("num add", {"num add", "numplus", "num+", "+"});
    group("num multiply", {"num multiply", "nummultiply", "num*", "*"});
    group("num divide", {"num divide", "numdivide", "num/", "/"});
    group("num subtract", {"subtract", "num subtract", "num-", "numminus"});
    group("num decimal", {"num decimal", "numdecimal", "num."});
    for (int d = 0; d <= 9; ++d) (*t)["num" + std::to_string(d)] = "num " + std::to_string(d);
    // Numpad navigation keys fold into the plain ones, so "num end" and "end" conflict when two
    // actions use them.
    for (const char* nav : {"end", "delete", "insert", "home", "page up", "page down", "up", "down", "left", "right"})
      (*t)[std::string("num ") + nav] = nav;
    return t;
  }();
  return *m;
}

// Key name (after "num " is removed) -> the text shown to the user.
const std::map<std::string, std::string, std::less<>>& display_map() {
  static const auto* m = [] {
    auto* t = new std::map<std::string, std::string, std::less<>>;
    const std::pair<const char*, const char*> symbols[] = {
        {"+", "Plus"},          {"-", "Minus"},        {"*", "Multiply"},      {"/", "Divide"},
        {".", "Period"},        {",", "Comma"},        {";", "Semicolon"},     {"'", "Quote"},
        {"#", "Hash"},          {"`", "Backtick"},     {"~", "Tilde"},         {"!", "Exclaim"},
        {"@", "At"},            {"$", "Dollar"},       {"%", "Percent"},       {"^", "Caret"},
        {"&", "Ampersand"},     {"(", "Left Paren"},   {")", "Right Paren"},   {"[", "Left Bracket"},
        {"]", "Right Bracket"}, {"{", "Left Brace"},   {"}", "Right Brace"},   {"\\", "Backslash"},
        {"|", "Pipe"},          {"=", "Equals"},       {"<", "Less Than"},     {">", "Greater"},
        {"?", "Question"},
    };
    // The symbol stays in front of its name, so "#" is shown as "# (Hash)".
    for (const auto& [ch, name] : symbols) (*t)[ch] = std::string(ch) + " (" + name + ")";
    (*t)["add"] = "+ (Plus)";
    (*t)["subtract"] = "- (Minus)";
    (*t)["multiply"] = "* (Multiply)";
    (*t)["divide"] = "/ (Divide)";
    (*t)["decimal"] = ". (Period)";
    const std::pair<const char*, const char*> named[] = {
        {"enter", "Enter"},         {"space", "Space"},         {"tab", "Tab"},         {"backspace", "Backspace"},
        {"delete", "Delete"},       {"insert", "Insert"},       {"home", "Home"},       {"end", "End"},
        {"page up", "Page Up"},     {"page down", "Page Down"}, {"up", "Up Arrow"},     {"down", "Down Arrow"},
        {"left", "Left Arrow"},     {"right", "Right Arrow"},   {"escape", "Escape"},   {"esc", "Esc"},
    };
    for (const auto& [k, v] : named) (*t)[k] = v;
    for (int i = 1; i <= 24; ++i) (*t)["f" + std::to_string(i)] = "F" + std::to_string(i);
    return t;
  }();
  return *m;
}

// --- Unicode-aware text rules for key names: white space, lower case, capitalised and
// title case, so that a name typed or stored in any script compares and shows alike ---

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Unicode white space: the characters trimmed from both ends of a key name.
bool is_py_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string to_std(const QString& q) { return q.toUtf8().toStdString(); }

// ASCII text takes a short path without a QString; other text goes through Qt so that letters of
// any script are lowered.
std::string py_lower(std::string_view s) {
  if (is_ascii(s)) return common::ascii_lower(s);
  return to_std(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower());
}

std::string py_strip(std::string_view s) {
  if (is_ascii(s)) {
    size_t b = 0, e = s.size();
    while (b < e && is_py_space(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_py_space(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
  }
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  // These indexes count UTF-16 units. Every white space character tested lies in the basic plane,
  // so half of a surrogate pair can't match and no character is cut in two.
  qsizetype b = 0, e = q.size();
  while (b < e && is_py_space(q[b].unicode())) ++b;
  while (e > b && is_py_space(q[e - 1].unicode())) --e;
  return to_std(q.mid(b, e - b));
}

QString from_cp(char32_t c) { return QString::fromUcs4(&c, 1); }

// Capitalised: first character title-cased, the rest lower-cased.
std::string py_capitalize(std::string_view s) {
  // Working on code points rather than UTF-16 units keeps a first character outside the basic
  // plane whole when it is title-cased.
  QList<uint> cps = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUcs4();
  if (cps.isEmpty()) return std::string();
  QString out = from_cp(QChar::toTitleCase(static_cast<char32_t>(cps[0])));
  QString rest;
  for (qsizetype i = 1; i < cps.size(); ++i) rest += from_cp(static_cast<char32_t>(cps[i]));
  out += rest.toLower();
  return to_std(out);
}

// Title case: a letter after a cased character is lower-cased, any other is title-cased.
std::string py_title(std::string_view s) {
  return to_std(common::py_title(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))));
}

// A single code point that is a letter: that letter upper-cased; else nullopt.
std::optional<std::string> single_letter_upper(std::string_view s) {
  if (s.size() == 1) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::string(1, static_cast<char>(std::toupper(c)));
    return std::nullopt;
  }
  // ASCII text of any length other than one, such as "tab" or an empty part, can't be a single
  // letter. Beyond this point the text may be several bytes and still one character, such as "é".
  if (is_ascii(s)) return std::nullopt;
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  QList<uint> cps = q.toUcs4();
  if (cps.size() != 1 || !QChar::isLetter(static_cast<char32_t>(cps[0]))) return std::nullopt;
  return to_std(q.toUpper());
}

// Splits at each "+" and trims the parts, so "ctrl + c" gives "ctrl" and "c". There is at least
// one part, and a "+" at either end yields an empty one; a caller that wants a lone "+" as a key
// must look it up before splitting.
std::vector<std::string> split_plus(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t p = s.find('+', start);
    parts.push_back(py_strip(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// Matches "5" and "num 5" but not "f5" or "10". The part must already be lowered and trimmed, as
// split_plus delivers it from lowered text.
bool is_slot_digit(std::string_view part) {
  if (part.size() == 1) return part[0] >= '0' && part[0] <= '9';
  return part.size() == 5 && part.substr(0, 4) == "num " && part[4] >= '0' && part[4] <= '9';
}

}  // namespace

// These four are set during static initialisation from the constexpr table, which is ready before
// any such code runs. An initialiser of a static object in another source file can't count on them
// being set yet.
const json& DEFAULT_HOTKEYS = *new json(build_defaults(false));
const json& DEFAULT_HOTKEYS_TKL = *new json(build_defaults(true));
const json& ACTION_LABELS = *new json(build_labels());
const std::set<std::string, std::less<>>& SLOT_ACTIONS = *new std::set<std::string, std::less<>>(build_slot_actions());

// Lowers, trims, then looks up the whole text: " Num+ " becomes "num+" and then "num add". Text
// without an alias comes back lowered and trimmed, so "Ctrl+Num+" is just "ctrl+num+"; the parts
// of a combination are not translated one by one.
std::string normalize_hotkey(std::string_view key_combo) {
  if (key_combo.empty()) return std::string();
  std::string k = py_strip(py_lower(key_combo));
  const auto& c = canonical();
  if (auto it = c.find(k); it != c.end()) return it->second;
  return k;
}

// A value that common::truthy rejects is handed back unchanged, so an unassigned key keeps its
// stored form. Any other value that is not text throws std::invalid_argument; the replace handler
// keeps invalid UTF-8 inside the value from raising a JSON error while the message is built.
json normalize_hotkey_value(const json& key_combo) {
  if (!common::truthy(key_combo)) return key_combo;
  if (!key_combo.is_string())
    throw std::invalid_argument("key is not text: " + key_combo.dump(-1, ' ', true, json::error_handler_t::replace));
  return normalize_hotkey(key_combo.get_ref<const std::string&>());
}

std::string format_hotkey_display(std::string_view key_combo) {
  if (key_combo.empty()) return std::string();
  std::string cleaned = py_lower(key_combo);
  // Removes the prefix wherever it occurs, so "ctrl+num 5" becomes "ctrl+5" and is shown as "Ctrl
  // + 5". A numpad key and its plain twin therefore look alike to the user.
  for (size_t p; (p = cleaned.find("num ")) != std::string::npos;) cleaned.erase(p, 4);
  const auto& dm = display_map();
  // The whole text is tried before splitting because a lone "+" would otherwise fall apart into
  // two empty parts.
  if (auto it = dm.find(cleaned); it != dm.end()) return it->second;
  std::string out;
  bool first = true;
  for (const std::string& part : split_plus(cleaned)) {
    if (!first) out += " + ";
    first = false;
    if (auto it = dm.find(part); it != dm.end()) {
      out += it->second;
    } else if (part == "ctrl" || part == "control") {
      out += "Ctrl";
    } else if (part == "shift") {
      out += "Shift";
    } else if (part == "alt") {
      out += "Alt";
    } else if (auto letter = single_letter_upper(part)) {
      out += *letter;
    } else {
      // Names without a table entry only get a capital first letter: "caps lock" becomes "Caps
      // lock".
      out += py_capitalize(part);
    }
  }
  return out;
}

// An action without a row gets a label made from its name: "my_action" becomes "My Action".
std::string get_action_label(std::string_view action) {
  if (const ActionRow* row = find_action(action)) return row->label;
  std::string spaced(action);
  for (char& c : spaced)
    if (c == '_') c = ' ';
  return py_title(spaced);
}

std::string get_hotkey_description(std::string_view action) {
  const ActionRow* row = find_action(action);
  return row ? row->description : "";
}

std::string get_hotkey_category(std::string_view action) {
  const ActionRow* row = find_action(action);
  return row ? row->category : "OTHER";
}

// Returns true with an empty message, or false with the text for the first rule broken: empty or
// not text, reserved word, slot digit, then key already taken. An empty or non-object
// existing_hotkeys skips the last check.
std::pair<bool, std::string> validate_hotkey(const json& key_combo, const std::optional<std::string>& current_action,
                                             const json& existing_hotkeys) {
  if (!key_combo.is_string() || key_combo.get_ref<const std::string&>().empty())
    return {false, "Hotkey cannot be empty"};
  const std::string& combo = key_combo.get_ref<const std::string&>();
  std::string lowered = py_lower(combo);
  // This is a substring search over the whole combination, so "left windows+a" is refused as well
  // as a bare "win".
  for (const char* word : {"esc", "escape", "windows", "win"})
    if (lowered.find(word) != std::string::npos) return {false, format_hotkey_display(combo) + " is reserved by the system"};
  for (const std::string& part : split_plus(lowered))
    if (is_slot_digit(part)) return {false, "Number keys are used to pick a slot, so they can't be a hotkey"};
  if (existing_hotkeys.is_object() && !existing_hotkeys.empty()) {
    std::string canonical_new = normalize_hotkey(combo);
    for (const auto& [action, assigned_key] : existing_hotkeys.items()) {
      // The action being edited doesn't clash with its own present key, so confirming the same key
      // again is accepted.
      if (current_action && action == *current_action) continue;
      if (may_share_key(action, current_action.value_or(std::string()))) continue;
      // A value that is not text (null, false, ...) is unassigned and matches nothing.
      if (!assigned_key.is_string()) continue;
      if (normalize_hotkey(assigned_key.get_ref<const std::string&>()) == canonical_new)
        return {false, "Already assigned to: " + get_hotkey_description(action)};
    }
  }
  return {true, ""};
}

// Play and pause are the one pair that may sit on the same key. The test must hold in both
// directions, because validate_hotkey and find_conflicts pass the two names in either order.
bool may_share_key(std::string_view a, std::string_view b) {
  return (a == "play" && b == "pause") || (a == "pause" && b == "play");
}

// Maps each conflicting action to an array of the others on its key. With play on "enter", pause
// on "num enter" and stop on "enter", play and pause each list only stop, while stop lists play
// and pause. If just play and pause share a key, neither appears.
json find_conflicts(const json& hotkeys) {
  json result = json::object();
  if (!hotkeys.is_object()) return result;
  // Canonical key -> actions on it, in the order the keys were first met.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  // Holds positions in groups rather than pointers, which would dangle when the vector grows.
  std::unordered_map<std::string, std::size_t, common::NameHash, std::equal_to<>> group_of;
  for (const auto& [action, key] : hotkeys.items()) {
    if (!key.is_string() || key.get_ref<const std::string&>().empty()) continue;
    std::string k = normalize_hotkey(key.get_ref<const std::string&>());
    // emplace leaves an existing entry alone, so "at" gives the position of the first group for
    // this key. For a new key, groups.size() is the position that the push_back below fills. The
    // map keeps its own copy of k, so moving k afterwards does no harm.
    const auto [at, added] = group_of.emplace(k, groups.size());
    if (added) groups.push_back({std::move(k), {}});
    groups[at->second].second.push_back(action);
  }
  for (const auto& [key, actions] : groups) {
    if (actions.size() < 2) continue;
    for (const std::string& a : actions) {
      json others = json::array();
      for (const std::string& o : actions)
        if (o != a && !may_share_key(a, o)) others.push_back(o);
      // Each action is in one group only, so its name is new to the result.
      if (!others.empty()) common::add_new_member(result, a, std::move(others));
    }
  }
  return result;
}

// Groups what load_hotkeys returns under the category names, each entry holding action, key and
// description. An action without a row has the category "OTHER", which is not in category_order,
// so it is left out; categories without entries are left out too.
json get_hotkeys_by_category() {
  static constexpr const char* category_order[] = {kRecording, kEffects, kManagement, kInterface};
  json map = load_hotkeys();
  // One list per category, at the same index as its name, so the result is filled in
  // category_order whatever order the loaded map has.
  std::vector<json> lists(std::size(category_order), json::array());
  for (const auto& [action, key] : map.items()) {
    std::string cat = get_hotkey_category(action);
    for (size_t i = 0; i < std::size(category_order); ++i) {
      if (cat != category_order[i]) continue;
      json entry = json::object();
      entry["action"] = action;
      entry["key"] = key;
      entry["description"] = get_hotkey_description(action);
      lists[i].push_back(std::move(entry));
    }
  }
  json result = json::object();
  for (size_t i = 0; i < std::size(category_order); ++i)
    if (!lists[i].empty()) result[category_order[i]] = std::move(lists[i]);
  return result;
}

}  // namespace vorlix::hotkey_config
