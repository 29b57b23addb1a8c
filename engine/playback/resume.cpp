// Resume with an effect: the rest of a paused clip is rebuilt from its slot's recording with
// every effect of the updated effect set, in a fixed order, so effects never stack on
// themselves; the new clip takes the paused entries' place and the pause is lifted.
#include <algorithm>
#include <cmath>

#include "common/pyformat.h"
#include "common/truthy.h"
#include "engine/effects/effects.h"
#include "engine/effects/fx_play.h"
#include "engine/effects/fx_play_internal.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

bool on(const EffectSet& effects, const std::string& key) {
  auto it = effects.find(key);
  return it != effects.end() && common::truthy(*it);
}

long long pitch_of(const EffectSet& effects) {
  auto it = effects.find("pitch");
  if (it == effects.end()) return 0;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number()) return common::trunc_to_int(it->get<double>()).value_or(0);
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return 0;
}

std::string value_text(const common::json& v) {
  if (v.is_boolean()) return common::bool_str(v.get<bool>());
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) return common::float_repr(v.get<double>());
  if (v.is_null()) return "None";
  if (v.is_string()) return "'" + v.get<std::string>() + "'";
  return v.dump();
}

// The played share of the head entry of a queue, if it has one.
std::optional<double> played_fraction(PlaybackQueue& queue, std::mutex& lock) {
  std::lock_guard<std::mutex> lk(lock);
  if (queue.empty()) return std::nullopt;
  const Entry& e = *queue.front();
  const std::size_t len = e.clip_data ? e.clip_data->size() : 0;
  return len > 0 ? static_cast<double>(e.read_pos) / static_cast<double>(len) : 0.0;
}

}  // namespace

std::string effect_set_text(const EffectSet& effects) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : effects.items()) {
    if (!first) out += ", ";
    first = false;
    out += "'" + key + "': " + value_text(value);
  }
  return out + "}";
}

std::string effect_description(const EffectSet& effects) {
  std::vector<std::string> parts;
  if (on(effects, "reversed")) parts.emplace_back("Reversed");
  if (const long long p = pitch_of(effects); p != 0) parts.push_back(pitch_words(p));
  if (on(effects, "wobble")) parts.emplace_back("Wobble");
  for (const std::string& name : detail::NEW_FX)
    if (on(effects, name)) parts.push_back(detail::fx_label(name));
  if (parts.empty()) return "Normal";
  std::string out = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) out += " + " + parts[i];
  return out;
}

void resume_with_effect(const std::string& effect_type, long long semitones) {
  EngineState& st = state();
  if (!st._playback_paused.load()) return;
  // A live clip of the remix lab is no slot's recording: rebuilding it from the slot played
  // last would play a different sound. It resumes where it stood, without the effect.
  if (st._live_clip_playing.load()) {
    pause_resume_playback();
    return;
  }
  const std::optional<int> slot = st._current_playing_slot.load();
  if (!slot) return;
  const int s = *slot;
  std::optional<Clip> recording = get_slot_copy(s);
  if (!recording) return;
  // A stop or another play during the rebuild wins over this resume.
  std::uint64_t generation = st._play_gen.load();

  // 3. How far the paused clip had played, and where it plays.
  double fraction = 0.0;
  const std::optional<double> head_share = played_fraction(st.local_playback_queue, st.local_playback_lock);
  bool headset_only = false;
  if (head_share) {
    fraction = *head_share;
    std::lock_guard<std::mutex> lk(st.playback_lock);
    headset_only = st.playback_queue.empty();
  } else if (const std::optional<double> cable_share = played_fraction(st.playback_queue, st.playback_lock)) {
    fraction = *cable_share;
  }

  // 4. The updated effect set.
  const std::shared_ptr<const EffectSet> current = st._current_playing_effects.load();
  EffectSet effects = current ? *current : EffectSet::object();
  if (effect_type == "pitch") {
    effects["pitch"] = semitones;
  } else if (effect_type == "reverse") {
    effects["reversed"] = !on(effects, "reversed");
  } else if (effect_type == "wobble") {
    effects["wobble"] = true;
  } else if (std::find(detail::NEW_FX.begin(), detail::NEW_FX.end(), effect_type) != detail::NEW_FX.end()) {
    effects[effect_type] = true;
  }

  // 5. The rest of the clip, always from the unprocessed recording.
  Clip clip = std::move(*recording);
  if (on(effects, "reversed")) std::reverse(clip.begin(), clip.end());
  const double cut = fraction * static_cast<double>(clip.size());
  const auto start = std::min(clip.size(), static_cast<std::size_t>(std::max(0.0, cut)));
  Clip rest(clip.begin() + static_cast<std::ptrdiff_t>(start), clip.end());
  if (const long long p = pitch_of(effects); p != 0)
    rest = resample_pitch(rest, static_cast<int>(std::clamp<long long>(p, -1000, 1000)));
  if (on(effects, "wobble")) rest = _apply_wobble(rest, SAMPLE_RATE);
  for (const std::string& name : detail::NEW_FX)
    if (on(effects, name)) rest = detail::fx_func(name)(rest, SAMPLE_RATE);
  ClipPtr sped = apply_speed(std::make_shared<const Clip>(std::move(rest)), st.speed_multiplier.load());
  const auto factor =
      static_cast<float>(static_cast<double>(st.replay_volume.load()) / 100.0 * get_slot_volume(s));
  auto scaled = std::make_shared<Clip>(*sped);
  for (float& x : *scaled) x = std::clamp(x * factor, -1.0f, 1.0f);
  const ClipPtr prepared = apply_fade(ClipPtr(std::move(scaled)));

  // 6. In place of the paused entries. Claiming a new play generation also keeps a
  // preparation that is still running from queuing its clip behind this one.
  if (!st._play_gen.compare_exchange_strong(generation, generation + 1)) return;
  const std::uint64_t mine = generation + 1;
  PlaybackQueue::Released released;  // the paused entries, freed after the locks are released
  if (!headset_only) {
    auto entry = std::make_shared<Entry>(Entry{prepared, 0});
    std::lock_guard<std::mutex> lk(st.playback_lock);
    if (st._play_gen.load() != mine) return;
    st.playback_queue.clear(released);
    st.playback_queue.push_back(std::move(entry), released);
  }
  {
    auto entry = std::make_shared<Entry>(Entry{prepared, 0});
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    if (st._play_gen.load() != mine) return;
    st.local_playback_queue.clear(released);
    st.local_playback_queue.push_back(std::move(entry), released);
  }

  // 7-10.
  const std::string description = effect_description(effects);
  const std::string listed = effect_set_text(effects);
  st._current_playing_effects.store(std::make_shared<const EffectSet>(std::move(effects)));
  st._playback_paused.store(false);
  st.pause_playback_flag.clear();
  print_line("[RESUME] Slot " + std::to_string(s) + " -> Resumed with " + effect_type + " (effects now: " + listed +
             ")");
  st.pause_resume_callback.call_reporting("[ERROR] Pause/resume callback failed: ", std::optional<int>(s),
                                          std::string("resumed_with_effect"), description);
}

}  // namespace vorlix::vorlix_engine_embeddable
