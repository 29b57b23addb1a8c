// The editor's writes of a slot's files (their names and the volume file's reading rule are
// the engine's SlotFiles): the recording, its volume file and the backup copy. Every file is
// written to a temporary file beside it and renamed over the old one, so a reader never meets
// a half-written file and a failed write leaves the old file whole.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "editor/trim_editor_effects.h"
#include "engine/slots/slot_files.h"

namespace vorlix::trim_editor {

// A save step that failed; the message is the failure's text.
class SaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `volume` as decimal text to the slot's volume file, replacing it (never older than
// the recording). Throws SaveError.
void _save_volume(const std::filesystem::path& bank_dir, int slot_number, long long volume);

// The whole sound file as 64-bit samples at its own rate (returned in `rate`): flat for one
// channel, frames by channels otherwise. A file cut short gives the frames it holds. Throws
// std::runtime_error with libsndfile's reason when the file cannot be read as sound.
EditorClip<double> read_sound_file(const std::filesystem::path& path, int& rate);

// A save of a new recording into slot K of `bank_dir` (an existing folder), in this order:
// the old recording, if any, copied to the backup with its modification time kept; the new
// recording as a 16-bit PCM WAV at `sample_rate` (samples beyond full scale clipped, samples
// that are not numbers written as silence); then the volume file; all three while the
// slot's file lock is held. Throws SaveError at the first step that fails; the steps before
// it stay done, the ones after it are not made.
template <class T>
void save_slot(const std::filesystem::path& bank_dir, int slot_number, const EditorClip<T>& clip, int sample_rate,
               long long volume);

// save_slot through the slot write gate, against `read`, the recording the caller read (or
// that the slot was empty); while the slot holds a newer one, `replace_newer` is asked
// (given what the caller had seen) whether to write over it. True when saved, `read` then
// being the recording written; false when the user kept the newer recording, which leaves
// every file as it was.
template <class T>
bool save_slot_unless_kept(const std::filesystem::path& bank_dir, int slot_number, const EditorClip<T>& clip,
                           int sample_rate, long long volume, vorlix_engine_embeddable::RecordingVersion& read,
                           const std::function<bool(const vorlix_engine_embeddable::RecordingVersion&)>& replace_newer);

}  // namespace vorlix::trim_editor
