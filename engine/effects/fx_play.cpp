// Effect plays: the four wobble plays and the general effect play. Each reports itself
// through the playback callback, reads the slot, records what now plays, prepares the clip
// on the calling thread and hands it to both outputs (the dual playback) or to the
// headphones alone; a headphones-only clip plays at the level the effect produced.
#include <algorithm>
#include <stdexcept>

#include "common/pyformat.h"
#include "engine/effects/effects.h"
#include "engine/effects/fx_play.h"
#include "engine/effects/fx_play_internal.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"

namespace vorlix::vorlix_engine_embeddable {

void set_playing(int s, EffectSet effects) {
  EngineState& st = state();
  st._current_playing_slot.store(s);
  st._live_clip_playing.store(false);
  st._current_playing_effects.store(std::make_shared<const EffectSet>(std::move(effects)));
}

namespace {

EffectSet base_effects(bool reversed, bool wobble, long long pitch, bool local_only) {
  return EffectSet{{"reversed", reversed}, {"wobble", wobble}, {"pitch", pitch}, {"local_only", local_only}};
}

// Hands a prepared clip to the headphones alone (as it stands) or to both outputs; false when
// a stop or a newer play came after `generation` was claimed, so nothing plays.
bool hand_off(const ClipPtr& clip, bool local, std::optional<int> vmic, std::optional<int> head, double gain,
              std::uint64_t generation) {
  if (state()._play_gen.load() != generation) return false;
  if (local) {
    play_audio_safe(clip, head, generation);
  } else {
    start_dual_play(clip, vmic, head, gain, DualPlayFrom{generation});
  }
  return true;
}

struct WobbleRecipe {
  const char* label;
  bool local;
  bool reverse;
  bool report_callback_failure;  // else a failing callback is ignored silently
  bool plain_fallback;           // a failing wobble plays the slot unprocessed instead
  const char* error_prefix;
};

void run_wobble(int s, const WobbleRecipe& r) {
  EngineState& st = state();
  // Claimed before any work: a stop that comes while the slot is copied or wobbled ends this play.
  const std::uint64_t generation = claim_play_generation();
  const std::string label = r.label;
  const std::optional<int> vmic = st.vmic_out_idx.load();
  const std::optional<int> head = st.head_out_idx.load();
  if (!head || (!r.local && !vmic)) return;
  std::optional<Clip> copy = get_slot_copy(s);
  if (!copy || copy->empty()) return;
  // Reported once there is a clip to play: an empty or unreadable slot plays nothing.
  if (r.report_callback_failure) {
    st.playback_callback.call_reporting("[ERROR] Playback callback failed: ", s, label);
  } else if (auto fn = st.playback_callback.get()) {
    try {
      (*fn)(s, label);
    } catch (...) {
    }
  }
  const double gain = get_slot_volume(s);
  set_playing(s, base_effects(r.reverse, true, 0, r.local));
  auto raw = std::make_shared<const Clip>(std::move(*copy));

  try {
    Clip source = r.reverse ? Clip(raw->rbegin(), raw->rend()) : *raw;
    auto wobbled = std::make_shared<const Clip>(_apply_wobble(source, SAMPLE_RATE));
    if (!hand_off(wobbled, r.local, vmic, head, gain, generation)) return;
    print_line("[PLAY] Slot " + std::to_string(s) + " -> " + label + " (Volume: " + percent_text(gain) + "%)");
  } catch (...) {
    print_line(r.error_prefix + common::current_exception_message());
    if (r.plain_fallback) start_dual_play(raw, vmic, head, gain, DualPlayFrom{generation});
  }
}

}  // namespace

void wobble_play(int s) {
  run_wobble(s, {"Wobble", false, false, true, true, "[ERROR] Wobble play failed: "});
}

void wobble_local_play(int s) {
  run_wobble(s, {"Wobble Local", true, false, false, false, "[ERROR] Wobble local play failed: "});
}

void wobble_reverse_play(int s) {
  run_wobble(s, {"Wobble Reverse", false, true, false, false, "[ERROR] Wobble reverse play failed: "});
}

void wobble_local_reverse_play(int s) {
  run_wobble(s, {"Wobble Local Reverse", true, true, false, false, "[ERROR] Wobble local reverse play failed: "});
}

void fx_play(int s, const std::string& effect, bool reverse, bool local, long long pitch) {
  EngineState& st = state();
  std::string label = detail::fx_label(effect);
  if (label.empty()) throw std::invalid_argument("unknown effect '" + effect + "'");
  // Claimed before any work: a stop that comes while the slot is copied or processed ends this play.
  const std::uint64_t generation = claim_play_generation();
  if (local) label += " Local";
  if (reverse) label += " Reverse";
  if (pitch != 0) label += " " + pitch_words(pitch);

  const std::optional<int> vmic = st.vmic_out_idx.load();
  const std::optional<int> head = st.head_out_idx.load();
  if (!head || (!local && !vmic)) return;
  std::optional<Clip> copy = get_slot_copy(s);
  if (!copy || copy->empty()) return;
  st.playback_callback.call_reporting("[ERROR] Playback callback failed: ", s, label);
  const double gain = get_slot_volume(s);
  EffectSet effects = base_effects(reverse, false, pitch, local);
  effects[effect] = true;
  set_playing(s, std::move(effects));

  try {
    Clip clip = std::move(*copy);
    if (reverse) std::reverse(clip.begin(), clip.end());
    if (pitch != 0) clip = resample_pitch(clip, shift_arg(pitch));
    if (effect == "rap") {
      // The beat loop does its own routing, volume and start line (and takes a generation of
      // its own once its first bars are made).
      if (st._play_gen.load() == generation) rap_play(clip, local, gain, s);
      return;
    }
    auto processed = std::make_shared<const Clip>(detail::fx_func(effect)(clip, SAMPLE_RATE));
    if (!hand_off(processed, local, vmic, head, gain, generation)) return;
    print_line("[PLAY] Slot " + std::to_string(s) + " -> " + label + " (Volume: " + percent_text(gain) + "%)");
  } catch (...) {
    print_line("[ERROR] " + label + " play failed: " + common::current_exception_message());
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
