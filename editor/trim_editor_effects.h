// The trim editor's clip helpers and offline effects. The editor keeps a file's own
// sample rate and channel count, so these work on clips of any layout: a flat mono run,
// or frames by channels. They are the remix lab's renderers: pure functions, no state,
// no Qt.
#pragma once

#include "engine/effects/effects.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorlix::trim_editor {

// An editor clip: `data` holds the samples frame by frame (interleaved). A flat clip is a
// one-dimensional mono run (channels == 1); a clip with a channel axis has `flat` false
// and any channel count, one included.
template <class T>
struct EditorClip {
  std::vector<T> data;
  std::size_t channels = 1;
  bool flat = true;

  std::size_t frames() const { return channels ? data.size() / channels : 0; }
  bool operator==(const EditorClip&) const = default;
};

// A loaded clip as the players and the waveform hold it: shared and never changed, either
// sample type; a null pointer for none.
using SharedClip = std::variant<std::shared_ptr<const EditorClip<float>>, std::shared_ptr<const EditorClip<double>>>;

inline bool has_clip(const SharedClip& clip) {
  return std::visit([](const auto& p) { return p != nullptr; }, clip);
}
inline std::size_t clip_frames(const SharedClip& clip) {
  return std::visit([](const auto& p) { return p ? p->frames() : std::size_t{0}; }, clip);
}

template <class T>
EditorClip<T> flat_clip(std::vector<T> samples) {
  return EditorClip<T>{std::move(samples), 1, true};
}
template <class T>
EditorClip<T> frames_clip(std::vector<T> interleaved, std::size_t channels) {
  return EditorClip<T>{std::move(interleaved), channels, false};
}

// The clip with `channels` channels (1 or more): to 1 by the mean of each frame; from a
// flat clip or a clip with fewer channels by copies of the (first) channel; to fewer by
// the first channels. An equal copy when nothing has to change. Throws
// std::invalid_argument for a count below 1.
template <class T>
EditorClip<T> match_channels(const EditorClip<T>& data, std::size_t channels);

// The clip at `sr_to` by linear interpolation at max(1, int(n * sr_to / sr_from)) evenly
// spaced positions from 0 to n - 1 (first and last frames kept, no filter). An equal copy
// for equal rates or an empty clip.
template <class T>
EditorClip<T> resample_audio(const EditorClip<T>& data, double sr_from, double sr_to);

// One frame per fractional position, each channel interpolated linearly; positions
// outside 0 .. n-1 give the first or last frame.
template <class T>
EditorClip<float> _interp_channels(const EditorClip<T>& x, const std::vector<double>& positions);

// The effect selector's choices, in order, and the same pairs by key.
extern const std::vector<std::pair<std::string, std::string>> EFFECTS;
extern const std::map<std::string, std::string> EFFECT_NAMES;

// The clip with the named effect, as 32-bit floats in the input's layout. "none", an
// unknown name and a clip of fewer than 2 frames come back as they are (converted).
template <class T>
EditorClip<float> apply_effect(const EditorClip<T>& clip, int sr, const std::string& name);
// The same with the scramble's draws taken from `rng`.
template <class T>
EditorClip<float> apply_effect(const EditorClip<T>& clip, int sr, const std::string& name,
                               vorlix_engine_embeddable::RandomSource& rng);

// The editor's scramble: the sounds of the clip (found by the louder channel of each
// frame) in a new random order; `x` itself when fewer than 2 pieces are found.
EditorClip<float> _scramble_core(const EditorClip<float>& x, int sr);
EditorClip<float> _scramble_core(const EditorClip<float>& x, int sr, vorlix_engine_embeddable::RandomSource& rng);

}  // namespace vorlix::trim_editor
