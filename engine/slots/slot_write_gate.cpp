// The slot write gate: the comparison under the slot's file lock, and the backup copy.
#include "engine/slots/slot_write_gate.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/capture/capture.h"

namespace vorlix::vorlix_engine_embeddable {

void keep_as_backup(const SlotFiles& files) {
  std::string error;
  // The failure text becomes an exception, so a gated write that calls this first ends before it
  // touches the recording.
  if (!write_slot_backup(files.recording(), files.backup(), &error)) throw std::runtime_error(error);
}

bool slot_still_holds(const SlotFiles& files, const RecordingVersion& seen) {
  const RecordingVersion now = recording_version(files.recording());
  // An absent file passes whatever was seen, as nothing can be lost; a file where `seen` was empty
  // does not.
  return !now.stamp || now.same_recording(seen);
}

std::optional<RecordingVersion> write_slot_if_seen(const SlotFiles& files, const RecordingVersion& seen,
                                                   const std::function<void()>& write) {
  // Held across both check and write; `write` must not lock this slot's mutex again, since
  // std::mutex is not recursive.
  std::lock_guard<std::mutex> file_lock(slot_file_lock(files.slot()));
  if (!slot_still_holds(files, seen)) return recording_version(files.recording());
  write();
  return std::nullopt;
}

bool write_slot_unless_kept(const SlotFiles& files, RecordingVersion& seen, const SlotWrite& write,
                            const ReplaceNewer& replace_newer) {
  bool over_newer = false;
  for (;;) {
    std::optional<RecordingVersion> newer = write_slot_if_seen(files, seen, [&] {
      write(over_newer);
      // Read still under the lock, so a capture that follows cannot be taken for the version just
      // written.
      seen = recording_version(files.recording());
    });
    if (!newer) return true;
    // Asked with the lock released and `seen` still the old version. If B replaced A and C arrives
    // during the question, the next check against B fails and asks again.
    if (!replace_newer(seen)) return false;
    seen = *newer;
    over_newer = true;
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
