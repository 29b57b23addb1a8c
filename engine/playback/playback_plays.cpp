// Slot plays to both outputs and the headset-only plays.
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/pyformat.h"
#include "engine/effects/effects.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"

namespace vorlix::vorlix_engine_embeddable {

// Slot gain as the log lines show it: times 100, the fraction dropped.
std::string percent_text(double gain) {
  // Truncation shows in the text: a gain of 0.5 gives "50", and 0.29 gives "28", because the
  // product lies just below 29. Without an integer result the product is written as a float.
  std::optional<long long> p = common::trunc_to_int(gain * 100.0);
  return p ? std::to_string(*p) : common::float_repr(gain * 100.0);
}

// Limited while still 64 bits wide, so that the narrowing cannot wrap: 5000000000 becomes 1000.
int shift_arg(long long semitones) { return static_cast<int>(std::clamp<long long>(semitones, -1000, 1000)); }

namespace {

void set_effects(int s, bool reversed, long long pitch, bool local_only) {
  EngineState& st = state();
  st._current_playing_slot.store(s);
  st._live_clip_playing.store(false);
  // The whole set is replaced by a new shared object, so a reader holding the previous one never
  // sees it half changed.
  st._current_playing_effects.store(std::make_shared<const EffectSet>(
      EffectSet{{"reversed", reversed}, {"wobble", false}, {"pitch", pitch}, {"local_only", local_only}}));
}

// Builds a new clip, because the slot's own clip is shared and must stay as it is.
ClipPtr reversed_clip(const Clip& clip) { return std::make_shared<const Clip>(clip.rbegin(), clip.rend()); }

// Only a play that has a clip to play is reported (and counted): an empty or unreadable slot
// plays nothing.
void report_play(int s, const std::string& label) {
  state().playback_callback.call_reporting("[ERROR] Playback callback failed: ", s, label);
}

bool outputs_set() {
  EngineState& st = state();
  return st.vmic_out_idx.load().has_value() && st.head_out_idx.load().has_value();
}

// `generation`: the one the play claimed when it was called, before any work. False (nothing plays)
// when a stop or a newer play came meanwhile.
bool hand_off(const ClipPtr& clip, double gain, std::uint64_t generation) {
  EngineState& st = state();
  // An early way out only: a stop can still come after this check. The generation therefore
  // travels on with the clip and is checked again under the queue's lock.
  if (st._play_gen.load() != generation) return false;
  start_dual_play(clip, st.vmic_out_idx.load(), st.head_out_idx.load(), gain, DualPlayFrom{generation});
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Both outputs

void play_slot(int s) {
  // Claimed before the slot is even read, so a stop or newer play at any later point makes
  // hand_off refuse this one.
  const std::uint64_t generation = claim_play_generation();
  if (!outputs_set()) return;
  ClipPtr slot = get_slot_shared(s);
  if (!slot || slot->empty()) return;
  report_play(s, "");
  // The gain is passed along beside the clip rather than applied here, since `slot` is the stored
  // clip itself.
  const double gain = get_slot_volume(s);
  set_effects(s, false, 0, false);
  if (!hand_off(slot, gain, generation)) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Game + Headset (Volume: " + percent_text(gain) + "%)");
}

void pitch_play(int s, long long semitones) {
  const std::uint64_t generation = claim_play_generation();
  if (!outputs_set()) return;
  ClipPtr slot = get_slot_shared(s);
  if (!slot || slot->empty()) return;
  report_play(s, pitch_words(semitones));
  const double gain = get_slot_volume(s);
  set_effects(s, false, semitones, false);
  // The cache is asked for the shift as given, and only the computation on a miss limits it: 1500
  // semitones that are not cached are resampled as 1000, while the label and the effect set keep
  // 1500.
  ClipPtr clip = pitch_cache_lookup(s, semitones);
  if (!clip) clip = resample_pitch(slot, shift_arg(semitones));
  hand_off(clip, gain, generation);
}

void reverse_play(int s) {
  const std::uint64_t generation = claim_play_generation();
  if (!outputs_set()) return;
  ClipPtr slot = get_slot_shared(s);
  if (!slot || slot->empty()) return;
  report_play(s, "Reversed");
  const double gain = get_slot_volume(s);
  set_effects(s, true, 0, false);
  if (!hand_off(reversed_clip(*slot), gain, generation)) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Reversed (Volume: " + percent_text(gain) + "%)");
}

void reverse_pitch_play(int s, long long semitones) {
  const std::uint64_t generation = claim_play_generation();
  if (!outputs_set()) return;
  ClipPtr slot = get_slot_shared(s);
  if (!slot || slot->empty()) return;
  report_play(s, "Reversed " + pitch_words(semitones));
  // Reversed and shifted first: a failing preparation leaves the Effect set as it was.
  ClipPtr clip = resample_pitch(reversed_clip(*slot), shift_arg(semitones));
  const double gain = get_slot_volume(s);
  set_effects(s, true, semitones, false);
  if (!hand_off(clip, gain, generation)) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Reversed + " + pitch_words(semitones) + " (Volume: " +
             percent_text(gain) + "%)");
}

// ---------------------------------------------------------------------------------------------
// Headset only

namespace {

// What sets the four headset-only plays apart. An absent `pitch` skips the resampling, whereas a
// shift of 0 still goes through it; without `slot_gain` only the replay volume sets the level.
struct LocalRecipe {
  bool after_stop_guard = false;
  bool reverse = false;
  std::optional<long long> pitch;
  bool slot_gain = false;
};

// Prepares and queues a headset-only play; false when it returned without an effect.
bool run_local(int s, const LocalRecipe& r) {
  EngineState& st = state();
  const std::uint64_t generation = claim_play_generation();
  if (!st.head_out_idx.load()) return false;
  // With the default of 0.25 s, a stop at 10.0 s makes a play at 10.2 s return without effect, and
  // one at 10.3 s goes ahead.
  if (r.after_stop_guard &&
      common::monotonic() - st._last_stop_time.load() < playback_timing().local_after_stop.load()) {
    return false;
  }
  ClipPtr slot = get_slot_shared(s);
  if (!slot) return false;

  // Without a reversal this is still the slot's own clip, so the steps below must not write to it.
  ClipPtr clip = r.reverse ? reversed_clip(*slot) : slot;
  if (r.pitch) clip = resample_pitch(clip, shift_arg(*r.pitch));
  clip = apply_speed(clip, st.speed_multiplier.load());
  // The replay volume is a percentage and the slot's gain a factor: 80 and 0.5 give 0.4, which
  // turns a sample of 0.9 into 0.36. A factor of 2 would give 1.8, which the clamp below holds at
  // 1.0.
  double factor = static_cast<double>(st.replay_volume.load()) / 100.0;
  if (r.slot_gain) factor *= get_slot_volume(s);
  // Scaled in a copy, as `clip` may still be the one stored in the slot.
  auto scaled = std::make_shared<Clip>(*clip);
  const float f = static_cast<float>(factor);
  for (float& x : *scaled) x = std::clamp(x * f, -1.0f, 1.0f);
  clip = apply_fade(ClipPtr(std::move(scaled)));

  // A stop or a newer play during the preparation wins: nothing is queued or reported.
  if (st._play_gen.load() != generation) return false;
  // Set only after the generation check, so a play that was overtaken while preparing does not
  // overwrite the newer play's effects.
  set_effects(s, r.reverse, r.pitch.value_or(0), true);
  // The generation is checked once more under the queue's lock; false here keeps the caller from
  // printing or reporting a play that was never queued.
  return replace_headphone_clip(clip, generation);
}

// Called after the clip is queued, unlike report_play, which runs before the clip is prepared.
void report_local(int s, const std::string& label) {
  state().local_playback_callback.call_reporting("[ERROR] Local playback callback failed: ", s, label);
}

}  // namespace

void local_play(int s) {
  if (!run_local(s, {.after_stop_guard = true, .reverse = false, .pitch = std::nullopt, .slot_gain = true})) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Local (Headset Only) (Volume: " +
             percent_text(get_slot_volume(s)) + "%)");
  report_local(s, "Local");
}

void local_pitch_play(int s, long long semitones) {
  // Leaves the stop guard off, so this play also works directly after a stop, and leaves out the
  // slot's volume, which is why the line below names none.
  if (!run_local(s, {.pitch = semitones})) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Local " + pitch_words(semitones));
  report_local(s, "Local " + pitch_words(semitones));
}

void local_reverse_play(int s) {
  if (!run_local(s, {.reverse = true, .pitch = std::nullopt})) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Local Reversed");
  report_local(s, "Local Reversed");
}

void local_reverse_pitch_play(int s, long long semitones) {
  // Reversed first and shifted second, as in reverse_pitch_play, but with the slot's volume
  // already multiplied into the samples by run_local.
  if (!run_local(s, {.reverse = true, .pitch = semitones, .slot_gain = true})) return;
  print_line("[PLAY] Slot " + std::to_string(s) + " -> Local Reversed + " + pitch_words(semitones) +
             " (Volume: " + percent_text(get_slot_volume(s)) + "%)");
  report_local(s, "Local Reversed " + pitch_words(semitones));
}

}  // namespace vorlix::vorlix_engine_embeddable
