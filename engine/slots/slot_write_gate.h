// The one gate every write of a slot's recording from something the user saw earlier goes
// through (an editor's save, a favorite put back, an upload or import into a slot): the
// window tells what it saw in the slot (its version, or that it was empty), and the write
// is made only while the slot still holds that, checked while the engine's writers of that
// slot number (a capture by hotkey) are held off, so a recording that came in meanwhile is
// never replaced unseen.
#pragma once

#include <functional>
#include <optional>

#include "engine/slots/slot_files.h"

namespace vorlix::vorlix_engine_embeddable {

// Copies the slot's recording to its backup with the recording's modification time, each
// file written beside its place and renamed over it. Throws std::runtime_error with the
// reason.
void keep_as_backup(const SlotFiles& files);

// The gate's check, for a writer that holds the slot's file lock itself across many slots
// at once (a backup import's swap): true while the slot still holds `seen`, or has lost its
// file meanwhile.
bool slot_still_holds(const SlotFiles& files, const RecordingVersion& seen);

// Runs `write` (which replaces the slot's recording) when the slot still holds `seen`, or
// has lost its file meanwhile, while the slot's writers are held off. Nothing is written
// otherwise: the result is the version the slot holds now. `write`'s exceptions reach the
// caller.
std::optional<RecordingVersion> write_slot_if_seen(const SlotFiles& files, const RecordingVersion& seen,
                                                   const std::function<void()>& write);

// What a gated write does: replaces the recording; `over_newer` tells that the user chose
// to replace a recording that came in after the window looked.
using SlotWrite = std::function<void(bool over_newer)>;
// The question asked about a newer recording, given what the window had seen there (so it
// can say whether the slot was empty); true for Replace.
using ReplaceNewer = std::function<bool(const RecordingVersion& seen)>;

// write_slot_if_seen against `seen`; while the slot holds a newer recording, `replace_newer`
// is asked whether to write over it, and the next check is made against the recording it
// was asked about. True when written (`seen` then being the version written); false when
// the user kept the newer recording, every file then left as it was.
bool write_slot_unless_kept(const SlotFiles& files, RecordingVersion& seen, const SlotWrite& write,
                            const ReplaceNewer& replace_newer);

}  // namespace vorlix::vorlix_engine_embeddable
