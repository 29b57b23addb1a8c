// Helpers shared by the effect and beat-generator sources; not part of the engine's
// public operations.
#pragma once

#include "engine/effects/effects.h"

#include <cstddef>
#include <vector>

namespace vorlix::vorlix_engine_embeddable::detail {

// One libsoxr conversion of a whole mono run at the HQ recipe. Throws
// std::runtime_error with libsoxr's text (or ours for a rate below 1 or a runaway length).
Clip soxr_oneshot_hq(const float* in, std::size_t n, double in_rate, double out_rate);

// Largest absolute sample (0 for an empty run).
float peak_abs(const float* x, std::size_t n);
// Scales the run so that its peak is `target` (a silent run stays silent).
void scale_to_peak(Clip& x, double target);
// Scales the run down to a peak of `limit` only when its peak exceeds it.
void limit_peak(Clip& x, double limit);
// n values rising linearly from 0.0 to 1.0, both ends included (a single 0.0 for n = 1).
std::vector<float> linear_ramp(std::size_t n);

}  // namespace vorlix::vorlix_engine_embeddable::detail

namespace vorlix::vorlix_engine_embeddable::detail {

// The stutter on an interleaved clip of `channels` channels (engine and editor share it;
// they differ in the level rule and in whether the fade is at least one frame). `changed`
// is false when the clip came back as it was (under half a block, or no fade possible).
std::vector<float> stutter_frames(const std::vector<float>& x, std::size_t channels, int sr, bool min_one_frame_fade,
                                  bool& changed);

}  // namespace vorlix::vorlix_engine_embeddable::detail
