// Effect plays: a slot played through the wobble, echo, robot, stutter or scramble effect or
// as a Beatloom beat loop, combined with reversal, a pitch shift and the headphones-only
// route; the beat loop itself; and the resume of a paused clip with an effect added.
#pragma once

#include <optional>
#include <string>

#include "common/json_file.h"
#include "engine/engine_types.h"

namespace vorlix::vorlix_engine_embeddable {

// The wobble plays: to both outputs, to the headphones only, reversed, reversed to the
// headphones only.
void wobble_play(int s);
void wobble_local_play(int s);
void wobble_reverse_play(int s);
void wobble_local_reverse_play(int s);

// Plays slot `s` reversed (when asked), then shifted by `pitch` semitones, then through the
// effect named `effect` ("echo", "robot", "wobble", "stutter", "scramble", or "rap" for the
// beat loop), to the headphones alone when `local`. Throws std::invalid_argument for an
// effect name outside the table, before anything is reported or played.
void fx_play(int s, const std::string& effect, bool reverse = false, bool local = false, long long pitch = 0);

// Plays `audio` (mono, 48000 Hz) as a Beatloom loop over a generated beat until stopped, or
// until the set length is up: the first two bars are made and queued here (both outputs, or
// the headphones only), then the thread "RapLoop" tops the queued entries up bar by bar.
// `gain` scales the loop beside the replay volume; `slot` becomes the slot now playing;
// `settings` replaces the saved Beatloom settings. A failure to make the first bars is thrown.
void rap_play(const Clip& audio, bool local = false, double gain = 1.0, std::optional<int> slot = std::nullopt,
              const std::optional<common::json>& settings = std::nullopt);

// While playback is paused: rebuilds the rest of the paused clip from its slot's recording
// with `effect_type` ("pitch" with `semitones`, "reverse", "wobble", "echo", "robot",
// "stutter", "scramble") added to the effects it had, puts it in place of the paused entries
// and resumes. A failure while the rest is prepared is thrown; playback then stays paused.
void resume_with_effect(const std::string& effect_type, long long semitones = 0);

}  // namespace vorlix::vorlix_engine_embeddable
