// PLACEHOLDERS: engine operations that the hotkeys call and whose own areas are not built yet.
// Each body does nothing. When an area lands its real function, the placeholder here goes
// (two definitions would not link).
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Effect plays (placeholders).
void wobble_play(int /*s*/) {}
void wobble_local_play(int /*s*/) {}
void wobble_reverse_play(int /*s*/) {}
void wobble_local_reverse_play(int /*s*/) {}
void fx_play(int /*s*/, const std::string& /*effect*/, bool /*reverse*/, bool /*local*/, long long /*pitch*/) {}
void resume_with_effect(const std::string& /*effect_type*/, long long /*semitones*/) {}

}  // namespace vorlix::vorlix_engine_embeddable
