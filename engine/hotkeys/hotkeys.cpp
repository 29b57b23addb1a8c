// The engine's hotkeys on the system-wide keyboard hook: key names and spellings, the hotkey
// map as the engine reads it, the guard in front of every handler, the registration of every
// binding, and the small services of the main window (favorite, profile, reset callback).
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/clock.h"
#include "common/pyformat.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/hotkeys/hotkeys_internal.h"
#include "platform/app_data_dir.h"

// Last: Qt's keyword macros would clash with the engine state's names.
#include <QString>

namespace vorlix::vorlix_engine_embeddable {

namespace kh = platform::keyboard_hook;
using common::json;

namespace {

// Other spellings of keys, replaced by the name the hook is given.
const std::map<std::string, std::string, std::less<>>& key_name_map() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"num enter", "enter"},       {"numenter", "enter"},         {"num_enter", "enter"},
      {"numpad enter", "enter"},    {"numplus", "num add"},        {"num+", "num add"},
      {"+", "num add"},             {"nummultiply", "num multiply"}, {"num*", "num multiply"},
      {"*", "num multiply"},        {"numdivide", "num divide"},   {"num/", "num divide"},
      {"/", "num divide"},          {"subtract", "num subtract"},  {"numminus", "num subtract"},
      {"num-", "num subtract"},     {"numdecimal", "num decimal"}, {"num.", "num decimal"},
      {"decimal", "num decimal"},   {"num end", "end"},            {"num delete", "delete"},
      {"num insert", "insert"},     {"num home", "home"},          {"num page up", "page up"},
      {"num page down", "page down"}, {"num up", "up"},            {"num down", "down"},
      {"num left", "left"},         {"num right", "right"},        {"\\", "\\"},
  };
  return *m;
}

// The spellings tried for the keypad keys, in order.
const std::map<std::string, std::vector<std::string>, std::less<>>& aliases() {
  static const auto* m = new std::map<std::string, std::vector<std::string>, std::less<>>{
      {"num subtract", {"num subtract", "subtract", "-", "minus"}},
      {"num add", {"num add", "add"}},
      {"num multiply", {"num multiply", "multiply", "*"}},
      {"num divide", {"num divide", "divide", "/"}},
      {"num decimal", {"num decimal", "decimal", ".", "num ."}},
  };
  return *m;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower(std::string_view s) {
  if (is_ascii(s)) return common::ascii_lower(s);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toUtf8().toStdString();
}

// The bindings registered now, by the id of their handle.
struct BindingRecord {
  std::uint64_t id;
  Binding binding;
  std::shared_ptr<const std::function<void()>> action;
};
Guarded<std::vector<BindingRecord>>& binding_records() {
  static auto* r = new Guarded<std::vector<BindingRecord>>;
  return *r;
}

// Presses held while the engine restarts. Each setup_hotkeys registers one set of bindings;
// while a hold is on, the bindings of an earlier set stay registered (their handles are
// taken out of the engine's, so the shutdown leaves them), and only the newest complete set
// takes a press, so that one press is held once however many sets are registered.
struct PressHold {
  std::mutex mu;
  bool on = false;
  std::uint64_t sets_started = 0;  // the number of the set setup_hotkeys registers now
  std::uint64_t taking_set = 0;    // the set whose bindings take presses
  std::vector<HotkeyHandle> kept;  // the handles of the sets registered before the newest
  std::vector<std::string> labels; // held presses, in the order pressed
};
PressHold& press_hold() {
  static auto* h = new PressHold;
  return *h;
}

// The repeat guard shared by the held and the run presses: false for a repeat of `label`
// within RATE_LIMIT_SECONDS, else the press is stamped.
bool accept_press(const std::string& label) {
  const double now = common::monotonic();
  return state()._last_action.with([&](std::map<std::string, double>& last) {
    auto it = last.find(label);
    if (it != last.end() && now - it->second < RATE_LIMIT_SECONDS) return false;
    last[label] = now;
    return true;
  });
}

// Whether a press of a binding of `set` runs at once: not while a hold is on (the binding of
// the newest set holds it instead) and not for a binding left over from an earlier set.
bool press_runs_now(std::uint64_t set, const std::string& label) {
  PressHold& h = press_hold();
  std::lock_guard<std::mutex> lk(h.mu);
  if (set != h.taking_set) return false;
  if (!h.on) return true;
  if (accept_press(label)) h.labels.push_back(label);
  return false;
}

// Marks the start of one registration of the engine's bindings; its number. Without a hold,
// its bindings take presses from the first one registered (the earlier set is gone); during
// a hold, the earlier set goes on taking them until this one is complete.
std::uint64_t begin_binding_set() {
  PressHold& h = press_hold();
  std::lock_guard<std::mutex> lk(h.mu);
  const std::uint64_t set = ++h.sets_started;
  if (!h.on) h.taking_set = set;
  return set;
}
void end_binding_set(std::uint64_t set) {
  PressHold& h = press_hold();
  std::lock_guard<std::mutex> lk(h.mu);
  if (set == h.sets_started) h.taking_set = set;
}
std::atomic<std::uint64_t>& registering_set() {
  static std::atomic<std::uint64_t> s{0};
  return s;
}

// ---------------------------------------------------------------------------------------------
// The hotkey map as the engine reads it

// The map used when hotkeys.json cannot be read.
json fallback_map() {
  return json{{"capture", "num add"},     {"play", "num enter"},   {"pitch_down", "num divide"},
              {"pitch_up", "num multiply"}, {"reverse", "num subtract"}, {"local", "num decimal"}};
}

json load_engine_hotkey_map() {
  try {
    std::optional<std::filesystem::path> dir = platform::app_data_dir();
    if (!dir) throw std::runtime_error("the data folder cannot be determined");
    std::filesystem::path path = *dir / "hotkeys.json";
    try {
      hotkey_config::migrate_beatloom_key();
    } catch (...) {
    }
    common::JsonReadResult r = common::read_json_file(path);
    if (r.missing) throw std::runtime_error("Hotkeys file not found");
    if (!r.value) throw std::runtime_error(r.error);
    // A file that parses but holds no object cannot give keys: treated like an unreadable one.
    if (!r.value->is_object()) throw std::runtime_error("the hotkeys file does not hold a JSON object");
    return std::move(*r.value);
  } catch (...) {
    print_line("[WARN] Failed to load hotkeys, using defaults: " + common::current_exception_message());
    return fallback_map();
  }
}

// The action's key from the map (its default when the action is missing), normalised. A
// stored null, or a value that is not text, leaves the action unassigned.
std::string configured_key(const json& map, const char* action, const char* fallback) {
  auto it = map.find(action);
  if (it == map.end()) return _norm(fallback);
  if (!it->is_string()) return std::string();
  return _norm(it->get_ref<const std::string&>());
}

// The spellings tried for a base action's key; keypad keys bring a fixed list behind them.
std::vector<std::string> alternatives(const std::string& key, std::initializer_list<const char*> keypad_list) {
  if (key.empty()) return {};
  std::vector<std::string> out{key};
  if (key.compare(0, 3, "num") == 0)
    for (const char* k : keypad_list) out.emplace_back(k);
  return out;
}

std::string working_or(const std::optional<std::string>& working, const std::string& configured) {
  return working ? *working : configured;
}

// ---------------------------------------------------------------------------------------------
// Registration

std::string join_plus(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '+';
    out += p;
  }
  return out;
}

// Registers one combination; records it and returns true when the hook accepts it.
bool register_combination(const std::string& text, const std::string& label, std::function<void()> op,
                          bool suppress) {
  kh::Handle h;
  auto action = std::make_shared<const std::function<void()>>(op);
  const std::uint64_t set = registering_set().load();
  kh::Callback guarded = [set, label, inner = rate_limit(label, std::move(op))] {
    if (press_runs_now(set, label)) inner();
  };
  try {
    h = hotkey_ops().add_hotkey(text, std::move(guarded), suppress);
  } catch (...) {
    return false;
  }
  state()._hotkey_handlers.with([&](std::vector<HotkeyHandle>& v) { v.push_back(h.id()); });
  binding_records().with(
      [&](std::vector<BindingRecord>& v) { v.push_back({h.id(), {text, label, suppress}, std::move(action)}); });
  return true;
}

// The spellings of each slot's digit.
const std::vector<std::string>& digit_keys(int slot) {
  static const auto* d = [] {
    auto* v = new std::vector<std::vector<std::string>>;
    for (int i = 0; i < 10; ++i) v->push_back({std::to_string(i)});
    return v;
  }();
  return (*d)[static_cast<std::size_t>(slot)];
}

// One registration attempt: the parts and each spelling of the slot's digit until one
// registers; true when one did.
bool attempt(const std::vector<std::string>& parts, int slot, const std::string& prefix, std::function<void()> op,
             bool suppress) {
  for (const auto& digit : digit_keys(slot)) {
    std::vector<std::string> all = parts;
    all.push_back(digit);
    if (register_combination(join_plus(all), prefix + std::to_string(slot), op, suppress)) return true;
  }
  return false;
}

bool all_set(std::initializer_list<const std::string*> keys) {
  return std::all_of(keys.begin(), keys.end(), [](const std::string* k) { return !k->empty(); });
}

long long minus_pitch_down() { return -state().pitch_down.load(); }
long long plus_pitch_up() { return state().pitch_up.load(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Key names

std::string _norm(std::string_view k) {
  if (k.empty()) return std::string();
  std::string t(common::strip(lower(k)));
  const auto& m = key_name_map();
  if (auto it = m.find(t); it != m.end()) return it->second;
  return t;
}

std::string _resolve_key(const std::string& k) {
  if (k.empty()) return k;
  const auto& a = aliases();
  auto it = a.find(k);
  std::vector<std::string> candidates = it != a.end() ? it->second : std::vector<std::string>{k};
  for (const auto& c : candidates) {
    kh::Handle probe;
    try {
      probe = hotkey_ops().add_hotkey(c + "+f24", [] {}, false);
    } catch (...) {
      continue;
    }
    try {
      probe.remove();
    } catch (...) {
    }
    return c;
  }
  return k;
}

// ---------------------------------------------------------------------------------------------
// Guard

bool engine_counts_as_running() {
  // The loopback capture has no input stream, yet it is a capture source: without it, every
  // hotkey would be ignored in the loopback method with the pass-through off. A worker that
  // ended (the sound server restarted, its device went away) is built again by the stream
  // monitor; until then the engine still holds its thread, and a capture says that it could
  // not be saved instead of the hotkey doing nothing. The shutdown lets go of the thread.
  EngineState& st = state();
  if (st._capture_stream.load() != nullptr || st._passthrough_stream.load() != nullptr) return true;
  return st._loopback_thread.load() != nullptr;
}

kh::Callback rate_limit(std::string label, std::function<void()> op) {
  return [label = std::move(label), op = std::move(op)] {
    if (!engine_counts_as_running()) return;
    if (!accept_press(label)) return;
    try {
      op();
    } catch (...) {
      print_line("[ERROR] Hotkey callback error (" + label + "): " + common::current_exception_message());
    }
  };
}

// ---------------------------------------------------------------------------------------------
// Operations

HotkeyOperations::HotkeyOperations()
    : capture_and_save(vorlix_engine_embeddable::capture_and_save),
      play_slot(vorlix_engine_embeddable::play_slot),
      pitch_play(vorlix_engine_embeddable::pitch_play),
      reverse_play(vorlix_engine_embeddable::reverse_play),
      reverse_pitch_play(vorlix_engine_embeddable::reverse_pitch_play),
      local_play(vorlix_engine_embeddable::local_play),
      local_pitch_play(vorlix_engine_embeddable::local_pitch_play),
      local_reverse_play(vorlix_engine_embeddable::local_reverse_play),
      local_reverse_pitch_play(vorlix_engine_embeddable::local_reverse_pitch_play),
      save_favorite_hotkey(vorlix_engine_embeddable::save_favorite_hotkey),
      stop_playback(vorlix_engine_embeddable::stop_playback),
      wobble_play(vorlix_engine_embeddable::wobble_play),
      wobble_local_play(vorlix_engine_embeddable::wobble_local_play),
      wobble_reverse_play(vorlix_engine_embeddable::wobble_reverse_play),
      wobble_local_reverse_play(vorlix_engine_embeddable::wobble_local_reverse_play),
      fx_play([](int s, const std::string& effect, bool reverse, bool local, long long pitch) {
        vorlix_engine_embeddable::fx_play(s, effect, reverse, local, pitch);
      }),
      pause_resume_playback(vorlix_engine_embeddable::pause_resume_playback),
      resume_with_effect([](const std::string& effect, long long semitones) {
        vorlix_engine_embeddable::resume_with_effect(effect, semitones);
      }),
      hook_key_down([](kh::KeyEventCallback cb) { return kh::hook_key_down(std::move(cb)); }),
      add_hotkey([](std::string_view combination, kh::Callback cb, bool suppress) {
        return kh::add_hotkey(combination, std::move(cb), suppress);
      }) {}

HotkeyOperations& hotkey_ops() {
  static auto* ops = new HotkeyOperations;
  return *ops;
}

HotkeyTiming& hotkey_timing() {
  static auto* t = new HotkeyTiming;
  return *t;
}

std::vector<Binding> registered_bindings() {
  std::vector<Binding> out;
  for (const auto& r : binding_records().load()) out.push_back(r.binding);
  return out;
}

bool run_hotkey_action(const std::string& label) {
  std::shared_ptr<const std::function<void()>> action;
  binding_records().with([&](std::vector<BindingRecord>& v) {
    for (const BindingRecord& r : v)
      if (r.binding.label == label) {
        action = r.action;
        return;
      }
  });
  if (!action) return false;
  (*action)();
  return true;
}

// ---------------------------------------------------------------------------------------------
// setup_hotkeys

void setup_hotkeys() {
  EngineState& st = state();
  // The set is complete when this ends, also when a registration in it failed.
  const std::uint64_t set = begin_binding_set();
  registering_set().store(set);
  struct Complete {
    std::uint64_t set;
    ~Complete() { end_binding_set(set); }
  } complete{set};
  json map = load_engine_hotkey_map();
  st.current_hotkeys.store(map);

  std::string capture_key = configured_key(map, "capture", "num add");
  std::string play_key = configured_key(map, "play", "enter");
  std::string pitch_down_key = configured_key(map, "pitch_down", "num divide");
  std::string pitch_up_key = configured_key(map, "pitch_up", "num multiply");
  std::string reverse_key = configured_key(map, "reverse", "subtract");
  std::string local_key = configured_key(map, "local", "num decimal");
  std::string favorite_key = configured_key(map, "favorite", "#");
  std::string stop_key = configured_key(map, "stop", "F10");

  std::vector<std::string> capture_alternatives = alternatives(capture_key, {});
  std::vector<std::string> play_alternatives = alternatives(play_key, {});
  std::vector<std::string> pitch_down_alternatives = alternatives(pitch_down_key, {"divide", "num divide", "/"});
  std::vector<std::string> pitch_up_alternatives = alternatives(pitch_up_key, {"multiply", "num multiply", "*"});
  std::vector<std::string> reverse_key_alternatives =
      alternatives(reverse_key, {"subtract", "num subtract", "-", "minus"});
  std::vector<std::string> local_alternatives = alternatives(local_key, {"decimal", "num decimal", ".", "num ."});

  std::optional<std::string> working_pitch_down_key, working_pitch_up_key, working_reverse_key, working_local_key;

  // A base action for one slot: the first spelling that registers; it becomes the working
  // key when the action has none yet.
  auto base = [](const std::vector<std::string>& alts, int s, const char* prefix, std::function<void()> op,
                 bool suppress, std::optional<std::string>* working) {
    for (const auto& spelling : alts) {
      if (!attempt({spelling}, s, prefix, op, suppress)) continue;
      if (working && !*working) *working = spelling;
      return;
    }
  };

  // First slot loop: the base actions, then the local plus pitch and local plus reverse rows.
  for (int s = 0; s < 10; ++s) {
    base(capture_alternatives, s, "cap", [s] { hotkey_ops().capture_and_save(s); }, true, nullptr);
    base(play_alternatives, s, "play", [s] { hotkey_ops().play_slot(s); }, true, nullptr);
    base(pitch_down_alternatives, s, "pd", [s] { hotkey_ops().pitch_play(s, minus_pitch_down()); }, true,
         &working_pitch_down_key);
    base(pitch_up_alternatives, s, "pu", [s] { hotkey_ops().pitch_play(s, plus_pitch_up()); }, true,
         &working_pitch_up_key);
    base(reverse_key_alternatives, s, "rev", [s] { hotkey_ops().reverse_play(s); }, true, &working_reverse_key);
    base(local_alternatives, s, "loc", [s] { hotkey_ops().local_play(s); }, false, &working_local_key);
    // The configured local and pitch keys, whichever spelling registered above.
    if (all_set({&local_key, &pitch_down_key}))
      attempt({local_key, pitch_down_key}, s, "loc_pd",
              [s] { hotkey_ops().local_pitch_play(s, minus_pitch_down()); }, true);
    if (all_set({&local_key, &pitch_up_key}))
      attempt({local_key, pitch_up_key}, s, "loc_pu", [s] { hotkey_ops().local_pitch_play(s, plus_pitch_up()); },
              true);
    std::string _lk = working_or(working_local_key, local_key);
    std::string _rk = working_or(working_reverse_key, reverse_key);
    if (all_set({&_lk, &_rk}))
      attempt({_lk, _rk}, s, "loc_rev", [s] { hotkey_ops().local_reverse_play(s); }, true);
  }

  // Second slot loop: favorites.
  for (int s = 0; s < 10; ++s)
    if (!favorite_key.empty())
      attempt({favorite_key}, s, "fav", [s] { hotkey_ops().save_favorite_hotkey(s); }, true);

  // From here on the spellings that registered stand for their actions.
  reverse_key = working_or(working_reverse_key, reverse_key);
  pitch_down_key = working_or(working_pitch_down_key, pitch_down_key);
  pitch_up_key = working_or(working_pitch_up_key, pitch_up_key);
  local_key = working_or(working_local_key, local_key);

  // Third slot loop: reverse with pitch, with and without local.
  for (int s = 0; s < 10; ++s) {
    if (all_set({&reverse_key, &pitch_down_key}))
      attempt({reverse_key, pitch_down_key}, s, "revpd",
              [s] { hotkey_ops().reverse_pitch_play(s, minus_pitch_down()); }, true);
    if (all_set({&reverse_key, &pitch_up_key}))
      attempt({reverse_key, pitch_up_key}, s, "revpu", [s] { hotkey_ops().reverse_pitch_play(s, plus_pitch_up()); },
              true);
    if (all_set({&local_key, &reverse_key, &pitch_down_key}))
      attempt({local_key, reverse_key, pitch_down_key}, s, "locrevpd",
              [s] { hotkey_ops().local_reverse_pitch_play(s, minus_pitch_down()); }, true);
    if (all_set({&local_key, &reverse_key, &pitch_up_key}))
      attempt({local_key, reverse_key, pitch_up_key}, s, "locrevpu",
              [s] { hotkey_ops().local_reverse_pitch_play(s, plus_pitch_up()); }, true);
  }

  // Stop: the key alone, tried even when empty (the hook refuses that).
  register_combination(stop_key, "stop", [] { hotkey_ops().stop_playback(); }, false);

  // Fourth slot loop: the wobble plays.
  std::string wobble_key = _resolve_key(configured_key(map, "wobble", "f7"));
  std::string local_key_w = local_key;
  std::string reverse_key_w = reverse_key;
  for (int s = 0; s < 10; ++s) {
    if (all_set({&wobble_key}))
      attempt({wobble_key}, s, "wob", [s] { hotkey_ops().wobble_play(s); }, true);
    if (all_set({&wobble_key, &local_key_w}))
      attempt({wobble_key, local_key_w}, s, "wob_loc", [s] { hotkey_ops().wobble_local_play(s); }, false);
    if (all_set({&wobble_key, &reverse_key_w}))
      attempt({wobble_key, reverse_key_w}, s, "wob_rev", [s] { hotkey_ops().wobble_reverse_play(s); }, true);
    if (all_set({&wobble_key, &local_key_w, &reverse_key_w}))
      attempt({wobble_key, local_key_w, reverse_key_w}, s, "wob_loc_rev",
              [s] { hotkey_ops().wobble_local_reverse_play(s); }, false);
  }

  // The effect family.
  std::string echo_key = _resolve_key(configured_key(map, "echo", ""));
  std::string robot_key = _resolve_key(configured_key(map, "robot", ""));
  std::string stutter_key = _resolve_key(configured_key(map, "stutter", ""));
  std::string scramble_key = _resolve_key(configured_key(map, "scramble", ""));
  std::string rap_key = _resolve_key(configured_key(map, "rap", ""));
  const std::string& pitch_dn_k = pitch_down_key;
  const std::string& pitch_up_k = pitch_up_key;
  const std::pair<const char*, const std::string*> effects[] = {
      {"wobble", &wobble_key},   {"echo", &echo_key},         {"robot", &robot_key},
      {"stutter", &stutter_key}, {"scramble", &scramble_key}, {"rap", &rap_key},
  };
  const std::pair<int, const std::string*> pitches[] = {{0, nullptr}, {-1, &pitch_dn_k}, {1, &pitch_up_k}};
  for (const auto& [effect_name, effect_key_ptr] : effects) {
    const std::string& effect_key = *effect_key_ptr;
    if (effect_key.empty()) continue;
    const std::string effect(effect_name);
    for (int s = 0; s < 10; ++s) {
      for (bool local : {false, true}) {
        for (bool reverse : {false, true}) {
          for (const auto& [sign, pitch_key] : pitches) {
            if (effect == "wobble" && sign == 0) continue;  // the four wobble plays above
            if (sign != 0 && pitch_key->empty()) continue;
            if (local && local_key_w.empty()) continue;
            if (reverse && reverse_key_w.empty()) continue;
            std::vector<std::string> parts{effect_key};
            if (local) parts.push_back(local_key_w);
            if (reverse) parts.push_back(reverse_key_w);
            if (sign != 0) parts.push_back(*pitch_key);
            std::string prefix = effect + (local ? "1" : "0") + (reverse ? "1" : "0") + std::to_string(sign) + "_";
            int sg = sign;
            attempt(parts, s, prefix,
                    [s, effect, reverse, local, sg] {
                      long long pitch = sg < 0 ? minus_pitch_down() : sg > 0 ? plus_pitch_up() : 0;
                      hotkey_ops().fx_play(s, effect, reverse, local, pitch);
                    },
                    !local || sign != 0);
          }
        }
      }
    }
  }

  // The pause watcher, installed on every run (it stays idle without a pause key).
  PauseKeys keys;
  keys.pause = _resolve_key(configured_key(map, "pause", ""));
  keys.pitch_down = pitch_down_key;
  keys.pitch_up = pitch_up_key;
  keys.reverse = reverse_key;
  keys.wobble = wobble_key;
  keys.echo = echo_key;
  keys.robot = robot_key;
  keys.stutter = stutter_key;
  keys.scramble = scramble_key;
  kh::Handle hook = hotkey_ops().hook_key_down(make_pause_watcher(std::move(keys)));
  st._key_event_hooks.with([&](std::vector<HotkeyHandle>& v) { v.push_back(hook.id()); });
}

// ---------------------------------------------------------------------------------------------
// Removal

void remove_hotkey(HotkeyHandle handle) {
  binding_records().with([&](std::vector<BindingRecord>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [&](const BindingRecord& r) { return r.id == handle; }), v.end());
  });
  kh::remove_hotkey(kh::Handle(handle));
}

void remove_key_event_hook(HotkeyHandle handle) { kh::unhook(kh::Handle(handle)); }

// ---------------------------------------------------------------------------------------------
// Presses held across a restart

void hold_hotkey_presses() {
  EngineState& st = state();
  PressHold& h = press_hold();
  std::lock_guard<std::mutex> lk(h.mu);
  if (h.on) return;
  h.on = true;
  // Out of the engine's handles: the shutdown removes the engine's hotkeys, and these must
  // go on hearing the keys until the next start has registered its own.
  for (HotkeyHandle id : st._hotkey_handlers.exchange({})) h.kept.push_back(id);
}

std::vector<std::string> release_held_hotkey_presses() {
  PressHold& h = press_hold();
  std::vector<HotkeyHandle> kept;
  std::vector<std::string> labels;
  {
    std::lock_guard<std::mutex> lk(h.mu);
    if (!h.on) return {};
    h.on = false;
    // The newest set takes the presses from here on, complete or not.
    h.taking_set = h.sets_started;
    kept = std::exchange(h.kept, {});
    labels = std::exchange(h.labels, {});
  }
  for (HotkeyHandle id : kept) {
    try {
      remove_hotkey(id);
    } catch (...) {
    }
  }
  return labels;
}

bool hotkey_presses_held() {
  PressHold& h = press_hold();
  std::lock_guard<std::mutex> lk(h.mu);
  return h.on;
}

// ---------------------------------------------------------------------------------------------
// Services of the main window

void save_favorite_hotkey(int slot) {
  if (auto cb = state().save_favorite_callback.get()) (*cb)(slot);
}

void switch_profile_hotkey(int profile_num) {
  if (auto cb = state().profile_switch_callback.get()) {
    (*cb)(profile_num);
    print_line("[PROFILE] Hotkey triggered switch to profile " + std::to_string(profile_num));
  } else {
    print_line("[PROFILE] No callback registered for profile " + std::to_string(profile_num));
  }
}

void set_hotkey_reset_callback(std::function<void()> cb) { state()._hotkey_reset_callback.set(std::move(cb)); }

}  // namespace vorlix::vorlix_engine_embeddable
