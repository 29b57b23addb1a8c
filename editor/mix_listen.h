// The remix lab's listening: the pieces joined into one clip with short fades at every join,
// where the whole-mix preview stands at a given moment, and the live play of the unsaved mix
// into the chat through the running engine. The window's own operations (preview, piece and
// library playback, Play in Chat) use these; everything here runs on the GUI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "editor/trim_editor_effects.h"

namespace vorlix::trim_editor {

// The join fade in frames: the integer part of 4 ms at `sample_rate`.
std::size_t mix_fade_frames(int sample_rate);

// The pieces' renderings (in list order, all in one channel layout) joined end to end: each
// piece fades in over its first n frames unless it is the first of the list, and fades out over
// its last n unless it is the last, n = min(fade, frames / 2); a piece without frames is left
// out but still counts as a list position. Every sample clipped to -1 .. 1. The renderings are
// only read. nullopt when no piece has frames.
std::optional<EditorClip<float>> assemble_mix(const std::vector<const EditorClip<float>*>& renderings,
                                              int sample_rate);

// The piece the whole-mix preview plays at `pos` seconds: the first k with pos < bounds[k],
// else the last index; -1 for no bounds.
int mix_bound_index(const std::vector<double>& bounds, double pos);
// The summary during the whole-mix preview: "2.35s / 7.80s" (the total is the last bound).
QString mix_position_text(double pos, const std::vector<double>& bounds);

// How long Play in Chat counts a mix of `frames` as sounding: the integer part of its length in
// milliseconds plus 400.
int live_reset_ms(std::size_t frames, int sample_rate);

// The engine as the remix lab reaches it: play an unsaved clip (interleaved frames of
// `channels` channels at `sample_rate`) into the chat and on the headset with `gain`, false
// when the engine does not run; cut off what it plays; take up a slot's recording and its
// volume file again after a save. Called only at those moments, so the editor works without a
// running engine.
struct MixEngine {
  std::function<bool(const std::vector<float>& clip, int channels, double sample_rate, double gain)> play_clip_live;
  std::function<void()> stop_clip_live;
  std::function<void(int slot)> reload_slot;
  std::function<void(int slot)> reload_slot_volume;
  static MixEngine engine();
};

}  // namespace vorlix::trim_editor
