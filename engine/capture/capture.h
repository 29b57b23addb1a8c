// Capture into a slot: the newest seconds of the capture ring (mixed with the user's own
// microphone when that is on) become a slot, in memory and as slot<K>.wav in the active
// profile's folder.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "engine/engine_types.h"

namespace vorlix::vorlix_engine_embeddable {

// A new clip of the newest min(int(seconds * 48000), ring length) frames of the capture
// ring, newest frame last; with capture_self_audio on, the same span of the microphone ring
// is added and every sum limited to -1.0 ... 1.0. nullptr while no ring exists (no
// start_capture yet); an empty clip for a length below one frame.
ClipPtr grab_last(double seconds);

// Captures the newest play_seconds into slot `s` (0 to 9): fades both ends by 12 ms, logs
// the "[CAPTURE] slot ..." diagnostic, stores the clip as the slot, writes slot<s>.wav,
// forgets the slot's pitch-shifted copies and cached gain, and calls the capture callback.
// When the file cannot be written, the new clip stays in memory only: the error goes to
// report_capture_error and the capture is not reported as saved (no "Captured slot" line, no
// capture callback). A silent capture keeps the clip it replaces as the slot's backup (see
// captured_silent).
// Throws std::out_of_range for a slot number outside 0 to 9.
void capture_and_save(int s);

// BANK_DIR / "slot<s>.wav". Throws std::runtime_error while no profile folder is set.
std::filesystem::path slot_path(int s);

enum class SaveResult {
  Saved,          // the file holds the slot's clip
  NothingToSave,  // the slot is empty: nothing was written
  Failed,         // the file could not be written ("Save error: ..." was printed)
};

// The lock around the replacement of slot<s>.wav (0 to 9): the engine's writers hold it while
// they put a new file in place, and a writer outside the engine that replaces the file only
// when it is still the one it read (the automatic trim) holds it across its check and its
// rename, so a capture is never overwritten by an older clip. Held only briefly, with no
// other engine lock. Throws std::out_of_range for a slot number outside 0 to 9.
std::mutex& slot_file_lock(int s);

// Writes the slot's clip from memory to slot<s>.wav (replacing a read-only file too) and
// prints "Saved slot <s>", or "Save error: <text>" on failure. The file is replaced whole:
// a failed write leaves the previous recording as it was. `written_to`, when given, receives
// the file's path once it is saved.
SaveResult save_slot_to_disk(int s, std::filesystem::path* written_to = nullptr, std::string* error = nullptr);

// The one report of a capture that did not reach slot<s>.wav, whatever stopped it: logs
// "[ERROR] Capture of slot <s> kept in memory only: <why>" (the new clip stays the slot's
// until the slot is reloaded) or "[ERROR] Capture of slot <s> not saved: <why>" (the slot was
// left as it was), then tells the capture-error callback, which shows the user that the clip
// was not saved. The captures' reasons end with what the slot holds now: its previous
// recording, nothing, or a folder in its file's place. Never fails.
void report_capture_error(int s, const std::string& why, bool kept_in_memory);
using CaptureErrorCallback = std::function<void(int slot, const std::string& why, bool kept_in_memory)>;
void set_capture_error_callback(CaptureErrorCallback callback);

// While the capture callback runs, on its thread: the profile folder the reported capture was
// written into. The active profile may already have changed (a profile switch moves the
// engine's folder a moment after the window's), so whatever works on the new file (the
// automatic trim, the activity line) takes the folder from here. None anywhere else.
std::optional<std::filesystem::path> captured_folder();

// While the capture callback runs, on its thread: whether the reported capture was silent
// (its loudest sample below 0.005, the diagnostic's " -> SILENT"), so the window can tell
// it apart from a capture that holds sound. False anywhere else. Only an empty slot takes a
// silent capture: over anything the slot holds, it goes to the kept callback instead.
bool captured_silent();

// Told, on the capturing thread, of a capture that heard nothing into slot `slot` while the
// slot held a clip or a file: nothing was written, and the slot, its gain file and its backup
// are as they were.
using CaptureKeptCallback = std::function<void(int slot)>;
void set_capture_kept_callback(CaptureKeptCallback callback);

// Copies `recording` byte for byte to `backup` (replaced whole, through a file beside it)
// and gives the copy the recording's modification time. False, with the reason in `error`,
// when it cannot read the recording or write the copy.
bool write_slot_backup(const std::filesystem::path& recording, const std::filesystem::path& backup,
                       std::string* error);

// With the "wasapi" method: the default output, as the recorder last looked, is one of the
// cables (everything the desktop plays goes into the chat). The recorder then stays on the
// device it records, and the window warns the user. False once it is a real device again,
// and at every engine start. Any thread may ask.
bool default_output_is_cable();

}  // namespace vorlix::vorlix_engine_embeddable
