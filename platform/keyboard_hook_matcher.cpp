// Key names, combination parsing and exact-set matching of the keyboard hook.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <set>

#include "common/pyformat.h"
#include "platform/keyboard_hook_backend.h"

namespace vorlix::platform::keyboard_hook {

namespace {

std::string clean_name(std::string_view name) { return common::ascii_lower(common::strip(name)); }

// Every combination is expanded into the sets of physical keys it stands for; a
// combination of generic names ("shift+ctrl+alt+0") stays far below this.
constexpr size_t kMaxSets = 4096;

bool code_less(char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); }

// The keys both layouts share; the character keys that differ are added per layout.
void add_common_keys(std::vector<PhysicalKey>& k) {
  auto add = [&](int input_code, std::string name, bool keypad = false, std::string shifted = {}) {
    k.push_back({input_code + 8, std::move(name), keypad, std::move(shifted)});
  };
  add(KEY_ESC, "esc");
  add(KEY_MINUS, "-", false, "_");
  add(KEY_EQUAL, "=", false, "+");
  add(KEY_BACKSPACE, "backspace");
  add(KEY_TAB, "tab");
  const char* row1 = "qwertyuiop";
  for (int i = 0; i < 10; ++i) add(KEY_Q + i, std::string(1, row1[i]));
  add(KEY_LEFTBRACE, "[", false, "{");
  add(KEY_RIGHTBRACE, "]", false, "}");
  add(KEY_ENTER, "enter");
  add(KEY_LEFTCTRL, "left ctrl");
  const char* row2 = "asdfghjkl";
  for (int i = 0; i < 9; ++i) add(KEY_A + i, std::string(1, row2[i]));
  add(KEY_SEMICOLON, ";", false, ":");
  add(KEY_LEFTSHIFT, "left shift");
  const char* row3 = "zxcvbnm";
  for (int i = 0; i < 7; ++i) add(KEY_Z + i, std::string(1, row3[i]));
  add(KEY_COMMA, ",", false, "<");
  add(KEY_DOT, ".", false, ">");
  add(KEY_SLASH, "/", false, "?");
  add(KEY_RIGHTSHIFT, "right shift");
  add(KEY_LEFTALT, "left alt");
  add(KEY_SPACE, "space");
  add(KEY_CAPSLOCK, "caps lock");
  for (int i = 0; i < 10; ++i) add(KEY_F1 + i, "f" + std::to_string(i + 1));
  add(KEY_F11, "f11");
  add(KEY_F12, "f12");
  for (int i = 0; i < 12; ++i) add(KEY_F13 + i, "f" + std::to_string(i + 13));
  add(KEY_NUMLOCK, "num lock");
  add(KEY_SCROLLLOCK, "scroll lock");
  const std::pair<int, int> keypad_digits[] = {{KEY_KP0, 0}, {KEY_KP1, 1}, {KEY_KP2, 2}, {KEY_KP3, 3},
                                               {KEY_KP4, 4}, {KEY_KP5, 5}, {KEY_KP6, 6}, {KEY_KP7, 7},
                                               {KEY_KP8, 8}, {KEY_KP9, 9}};
  for (const auto& [code, d] : keypad_digits) add(code, "num " + std::to_string(d), true);
  add(KEY_KPASTERISK, "num multiply", true);
  add(KEY_KPMINUS, "num subtract", true);
  add(KEY_KPPLUS, "num add", true);
  add(KEY_KPDOT, "num decimal", true);
  add(KEY_KPSLASH, "num divide", true);
  add(KEY_KPENTER, "num enter", true);
  add(KEY_RIGHTCTRL, "right ctrl");
  add(KEY_SYSRQ, "print screen");
  add(KEY_RIGHTALT, "right alt");
  add(KEY_HOME, "home");
  add(KEY_UP, "up");
  add(KEY_PAGEUP, "page up");
  add(KEY_LEFT, "left");
  add(KEY_RIGHT, "right");
  add(KEY_END, "end");
  add(KEY_DOWN, "down");
  add(KEY_PAGEDOWN, "page down");
  add(KEY_INSERT, "insert");
  add(KEY_DELETE, "delete");
  add(KEY_PAUSE, "pause");
  add(KEY_LEFTMETA, "left windows");
  add(KEY_RIGHTMETA, "right windows");
  add(KEY_COMPOSE, "menu");
}

std::vector<PhysicalKey>* make_layout(Layout layout) {
  auto* k = new std::vector<PhysicalKey>;
  const bool uk = layout == Layout::uk;
  // The main-row digits and what Shift makes of them.
  const char* digits = "1234567890";
  const char* us_shifted[] = {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")"};
  const char* uk_shifted[] = {"!", "\"", "\xC2\xA3", "$", "%", "^", "&", "*", "(", ")"};  // 3 gives the pound sign
  for (int i = 0; i < 10; ++i)
    k->push_back({KEY_1 + i + 8, std::string(1, digits[i]), false, uk ? uk_shifted[i] : us_shifted[i]});
  if (uk) {
    k->push_back({KEY_APOSTROPHE + 8, "'", false, "@"});
    k->push_back({KEY_GRAVE + 8, "`", false, "\xC2\xAC"});  // the not sign
    k->push_back({KEY_BACKSLASH + 8, "#", false, "~"});      // the key beside Enter
    k->push_back({KEY_102ND + 8, "\\", false, "|"});        // the key beside the left Shift
  } else {
    k->push_back({KEY_APOSTROPHE + 8, "'", false, "\""});
    k->push_back({KEY_GRAVE + 8, "`", false, "~"});
    k->push_back({KEY_BACKSLASH + 8, "\\", false, "|"});
    k->push_back({KEY_102ND + 8, "<", false, ">"});
  }
  add_common_keys(*k);
  // The standard modifier map: both Shifts, both Controls, both Alts and both Super keys.
  for (PhysicalKey& key : *k)
    for (const char* m : {"left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
                          "left windows", "right windows"})
      if (key.name == m) key.modifier = true;
  return k;
}

}  // namespace

const std::vector<PhysicalKey>& layout_keys(Layout layout) {
  static const auto* uk = make_layout(Layout::uk);
  static const auto* us = make_layout(Layout::us);
  return layout == Layout::uk ? *uk : *us;
}

namespace detail {

Matcher::Matcher(const std::vector<PhysicalKey>& keys) { name_keys(keys); }

void Matcher::name_keys(const std::vector<PhysicalKey>& keys) {
  names_.clear();
  shifted_.clear();
  keys_.clear();
  shift_codes_.clear();
  for (const PhysicalKey& k : keys) {
    if (k.code < 0 || k.code > 255 || k.name.empty() || keys_.count(k.code)) continue;
    keys_[k.code] = k;
    names_[k.name].push_back(k.code);
  }
  auto copy = [&](const std::string& from) {
    auto it = names_.find(from);
    return it == names_.end() ? std::vector<int>() : it->second;
  };
  // A name that stands for several keys: the union of the keys' own names.
  auto group = [&](const std::string& name, std::initializer_list<const char*> members) {
    std::vector<int> all;
    for (const char* m : members)
      for (int c : copy(m))
        if (std::find(all.begin(), all.end(), c) == all.end()) all.push_back(c);
    if (!all.empty()) names_[name] = all;
  };
  for (int d = 0; d <= 9; ++d) {
    std::string digit = std::to_string(d);
    group(digit, {digit.c_str(), ("num " + digit).c_str()});
  }
  group("enter", {"enter", "num enter"});
  group("return", {"enter", "num enter"});
  group("shift", {"left shift", "right shift"});
  group("ctrl", {"left ctrl", "right ctrl"});
  group("control", {"left ctrl", "right ctrl"});
  group("left control", {"left ctrl"});
  group("right control", {"right ctrl"});
  group("alt", {"left alt", "right alt"});
  group("alt gr", {"right alt"});
  group("windows", {"left windows", "right windows"});
  group("escape", {"esc"});
  group("minus", {"-"});
  group("add", {"num add"});
  group("subtract", {"num subtract"});
  group("multiply", {"num multiply"});
  group("divide", {"num divide"});
  group("decimal", {"num decimal"});
  shift_codes_ = copy("shift");
  // Characters that no key gives by itself stand for the key that gives them with Shift;
  // a key's own character always wins ("#" is its own key on a UK keyboard).
  if (shift_codes_.empty()) return;
  for (const auto& [code, k] : keys_) {
    std::string s = clean_name(k.shifted);
    if (s.empty() || k.keypad || names_.count(s)) continue;
    shifted_[s].push_back(code);
  }
  for (auto& [name, codes] : shifted_) std::sort(codes.begin(), codes.end());
}

void Matcher::set_keys(const std::vector<PhysicalKey>& keys) {
  // The held keys stay held: codes name physical keys, whatever the layout calls them.
  name_keys(keys);
  by_set_.clear();
  std::vector<std::shared_ptr<Registration>> regs;
  for (const auto& [id, reg] : by_id_) regs.push_back(reg);
  std::sort(regs.begin(), regs.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  grab_counts_.clear();
  prefixes_.clear();
  ++grabs_version_;
  for (const auto& reg : regs) {
    try {
      reg->sets = expand(reg->text, nullptr);
    } catch (const KeyNameError&) {
      reg->sets.clear();
    }
    for (const KeySet& s : reg->sets) by_set_[s].push_back(reg);
    if (reg->suppress) {
      reg->grabs = grab_keys_of(reg->text);
      count_grabs(*reg, 1);
      count_prefixes(*reg, 1);
    }
  }
}

void Matcher::count_prefixes(const Registration& reg, int delta) {
  for (const KeySet& s : reg.sets) {
    if (s.size() > 12) continue;  // far beyond any combination a person types
    const unsigned full = (1u << s.size()) - 1;
    for (unsigned pick = 1; pick < full; ++pick) {
      KeySet part;
      for (size_t i = 0; i < s.size(); ++i)
        if (pick & (1u << i)) part += s[i];
      if ((prefixes_[part] += delta) <= 0) prefixes_.erase(part);
    }
  }
}

std::vector<GrabKey> Matcher::grab_keys_of(const std::string& text) const {
  std::vector<GrabKey> out;
  std::vector<int> with;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    std::string name = clean_name(std::string_view(text).substr(start, plus == std::string::npos ? plus : plus - start));
    const std::vector<int>* codes = keys_of(name);
    if (!codes || codes->empty()) return {};
    bool all_modifiers = std::all_of(codes->begin(), codes->end(), [&](int c) {
      const PhysicalKey* k = key(c);
      return k && k->modifier;
    });
    if (all_modifiers) {
      with.insert(with.end(), codes->begin(), codes->end());
    } else {
      // The key is held back while the modifiers go through: a modifier held back would
      // change what every other key types.
      if (needs_shift(name)) with.insert(with.end(), shift_codes_.begin(), shift_codes_.end());
      std::sort(with.begin(), with.end());
      with.erase(std::unique(with.begin(), with.end()), with.end());
      for (int c : *codes) {
        const PhysicalKey* k = key(c);
        if (k && !k->modifier) out.push_back({c, with, name});
      }
      return out;
    }
    if (plus == std::string::npos) return {};
    start = plus + 1;
  }
}

void Matcher::count_grabs(const Registration& reg, int delta) {
  for (const GrabKey& g : reg.grabs) {
    const int n = (grab_counts_[g] += delta);
    if (n <= 0) grab_counts_.erase(g);
    if (n == delta || n <= 0) ++grabs_version_;  // a key came or went
  }
}

std::vector<GrabKey> Matcher::grab_keys() const {
  std::vector<GrabKey> out;
  out.reserve(grab_counts_.size());
  for (const auto& [g, n] : grab_counts_) out.push_back(g);
  return out;
}

const std::vector<int>* Matcher::keys_of(std::string_view name) const {
  std::string n = clean_name(name);
  if (auto it = names_.find(n); it != names_.end()) return &it->second;
  if (auto it = shifted_.find(n); it != shifted_.end()) return &it->second;
  return nullptr;
}

bool Matcher::needs_shift(std::string_view name) const {
  std::string n = clean_name(name);
  return !names_.count(n) && shifted_.count(n);
}

bool Matcher::name_held(std::string_view name) const {
  const std::vector<int>* codes = keys_of(name);
  if (!codes) return false;
  if (needs_shift(name) && std::none_of(shift_codes_.begin(), shift_codes_.end(), [&](int c) { return held(c); }))
    return false;
  return std::any_of(codes->begin(), codes->end(), [&](int c) { return held(c); });
}

const PhysicalKey* Matcher::key(int code) const {
  auto it = keys_.find(code);
  return it == keys_.end() ? nullptr : &it->second;
}

std::vector<KeySet> Matcher::expand(std::string_view combination, std::string* text) const {
  if (common::strip(combination).empty()) throw KeyNameError("empty key combination");
  std::vector<const std::vector<int>*> parts;
  bool shift_needed = false;
  std::string canonical;
  size_t start = 0;
  while (true) {
    size_t plus = combination.find('+', start);
    std::string_view raw = combination.substr(start, plus == std::string_view::npos ? plus : plus - start);
    std::string name = clean_name(raw);
    if (name.empty()) throw KeyNameError("empty key name in \"" + std::string(combination) + "\"");
    const std::vector<int>* codes = keys_of(name);
    if (!codes) throw KeyNameError("unknown key name \"" + name + "\"");
    parts.push_back(codes);
    shift_needed = shift_needed || needs_shift(name);
    canonical += (canonical.empty() ? "" : "+") + name;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Every choice of one key per part with no key chosen twice, as a sorted set.
  std::set<KeySet> sets;
  KeySet chosen;
  std::function<void(size_t)> choose = [&](size_t i) {
    if (sets.size() >= kMaxSets) return;
    if (i == parts.size()) {
      auto insert = [&](KeySet s) {
        std::sort(s.begin(), s.end(), code_less);
        sets.insert(std::move(s));
      };
      auto has = [&](int code) { return chosen.find(static_cast<char>(static_cast<unsigned char>(code))) != KeySet::npos; };
      // A shifted character is typed with either Shift, unless a Shift is part of it already.
      if (!shift_needed || std::any_of(shift_codes_.begin(), shift_codes_.end(), has)) {
        insert(chosen);
        return;
      }
      for (int shift : shift_codes_) insert(chosen + static_cast<char>(static_cast<unsigned char>(shift)));
      return;
    }
    for (int code : *parts[i]) {
      char c = static_cast<char>(static_cast<unsigned char>(code));
      if (chosen.find(c) != KeySet::npos) continue;
      chosen.push_back(c);
      choose(i + 1);
      chosen.pop_back();
    }
  };
  choose(0);
  if (sets.size() >= kMaxSets) throw KeyNameError("key combination too wide: \"" + std::string(combination) + "\"");
  if (text) *text = canonical;
  return {sets.begin(), sets.end()};
}

void Matcher::add(std::shared_ptr<Registration> reg) {
  for (const KeySet& s : reg->sets) by_set_[s].push_back(reg);
  if (reg->suppress) {
    reg->grabs = grab_keys_of(reg->text);
    count_grabs(*reg, 1);
    count_prefixes(*reg, 1);
  }
  by_text_[reg->text].push_back(reg->id);
  by_id_[reg->id] = std::move(reg);
}

std::shared_ptr<Registration> Matcher::remove(std::uint64_t id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return nullptr;
  std::shared_ptr<Registration> reg = it->second;
  by_id_.erase(it);
  for (const KeySet& s : reg->sets) {
    auto& list = by_set_[s];
    list.erase(std::remove(list.begin(), list.end(), reg), list.end());
    if (list.empty()) by_set_.erase(s);
  }
  auto& ids = by_text_[reg->text];
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  if (ids.empty()) by_text_.erase(reg->text);
  if (reg->suppress) {
    count_grabs(*reg, -1);
    count_prefixes(*reg, -1);
  }
  reg->active.store(false);
  return reg;
}

std::uint64_t Matcher::latest_with_text(const std::string& text) const {
  auto it = by_text_.find(text);
  return it == by_text_.end() || it->second.empty() ? 0 : it->second.back();
}

bool Matcher::key_down(int code, std::vector<std::shared_ptr<Registration>>& fired) {
  if (code < 0 || code > 255) return false;
  if (held_[static_cast<size_t>(code)]) return false;
  held_[static_cast<size_t>(code)] = true;
  char c = static_cast<char>(static_cast<unsigned char>(code));
  held_set_.insert(std::lower_bound(held_set_.begin(), held_set_.end(), c, code_less), c);
  auto it = by_set_.find(held_set_);
  if (it != by_set_.end()) fired.insert(fired.end(), it->second.begin(), it->second.end());
  return true;
}

void Matcher::key_up(int code) {
  if (code < 0 || code > 255 || !held_[static_cast<size_t>(code)]) return;
  held_[static_cast<size_t>(code)] = false;
  held_set_.erase(std::remove(held_set_.begin(), held_set_.end(), static_cast<char>(static_cast<unsigned char>(code))),
                  held_set_.end());
}

void Matcher::release_all() {
  held_.fill(false);
  held_set_.clear();
}

}  // namespace detail
}  // namespace vorlix::platform::keyboard_hook
