// PLACEHOLDERS: engine operations that the hotkeys call and whose own areas are not built yet.
// Each body does nothing. When an area lands its real function, the placeholder here goes
// (two definitions would not link).
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Capture into a slot (placeholder).
void capture_and_save(int /*s*/) {}

// Slot plays (placeholders).
void play_slot(int /*s*/) {}
void pitch_play(int /*s*/, long long /*semitones*/) {}
void reverse_play(int /*s*/) {}
void reverse_pitch_play(int /*s*/, long long /*semitones*/) {}
void local_play(int /*s*/) {}
void local_pitch_play(int /*s*/, long long /*semitones*/) {}
void local_reverse_play(int /*s*/) {}
void local_reverse_pitch_play(int /*s*/, long long /*semitones*/) {}

// Stop and pause (placeholders).
void stop_playback() {}
void pause_resume_playback() {}

// Effect plays (placeholders).
void wobble_play(int /*s*/) {}
void wobble_local_play(int /*s*/) {}
void wobble_reverse_play(int /*s*/) {}
void wobble_local_reverse_play(int /*s*/) {}
void fx_play(int /*s*/, const std::string& /*effect*/, bool /*reverse*/, bool /*local*/, long long /*pitch*/) {}
void resume_with_effect(const std::string& /*effect_type*/, long long /*semitones*/) {}

}  // namespace vorlix::vorlix_engine_embeddable
