// Silence at the ends of an editor clip, measured in windows of 10 ms of the clip's mono view
// (each frame's channel mean): a window is sound when its RMS level lies above -40 dB. Both
// functions return a run of whole frames of the input (all channels), or the input itself
// when it is silent throughout; neither ever fails: an error is written to standard output
// and the input comes back unchanged.
#pragma once

#include "editor/trim_editor_effects.h"

namespace vorlix::trim_editor {

// The clip from one window before its first loud window (from frame 0 when window 0 or 1
// is loud) to its end. Used when a clip is opened, so the editor starts just before the
// first sound.
template <class T>
EditorClip<T> _strip_leading_silence(const EditorClip<T>& audio, int sample_rate);

// The clip from the start of its first loud window to the end of its last one (the input's
// last frame when that window is the short final one). Used on the kept range at a save.
template <class T>
EditorClip<T> _strip_silence(const EditorClip<T>& audio, int sample_rate);

}  // namespace vorlix::trim_editor
