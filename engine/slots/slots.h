// The slot store: the ten slots of the active profile held in memory as mono 48000 Hz clips,
// their gains read from the optional gain files, and the pitch-shifted copies prepared ahead.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine/slots/slot_files.h"

namespace vorlix::vorlix_engine_embeddable {

// The longest slot file the store loads: the ten minutes that an upload may bring in, with a
// margin. A longer file (by its header, before any sample is read) is not loaded and the slot
// stays empty, so one oversized file can never take the memory of the whole program. The
// frame bound keeps the mono copy read before resampling below 254 MB at any sample rate.
inline constexpr double MAX_SLOT_SECONDS = 660.0;
inline constexpr double MAX_SLOT_FRAMES = MAX_SLOT_SECONDS * 96000.0;
// The largest slot file the program writes: an upload copies a WAV file of up to this size
// into the slot byte for byte (a capture or a converted upload, 16-bit mono at 48 kHz, is
// at most 63 MB).
inline constexpr std::uintmax_t MAX_SLOT_FILE_BYTES = 1ull << 30;

// A slot file that exists but could not be loaded (unreadable, not audio, too long).
struct SlotLoadError {
  int slot = 0;
  std::filesystem::path file;
  std::string why;
};
// Told, on the loading thread, of the slot files a load could not read: once per
// `load_slots` (all of them together) and once per failing `reload_slot`.
using SlotErrorCallback = std::function<void(const std::vector<SlotLoadError>& errors)>;
void set_slot_error_callback(SlotErrorCallback callback);

// Reloads all ten slots from the active profile's folder (any channel count, sample format
// or rate is converted to mono 48000 Hz), empties the pitch and gain caches and starts the
// pitch pre-computation of every loaded slot.
void load_slots();
// Reloads one slot from its file and prepares its pitch-shifted copies again.
void reload_slot(int s);
// Points the slot folder at profile `n` (created when missing; a failure is thrown) and
// reloads the slots.
void set_active_profile(long long n);

// The files of slot `s` in the active profile's folder; throws when no folder is set.
SlotFiles active_slot_files(int s);

// The gain of slot `s` from its gain file (whole percent); 1.0 when the file is missing,
// unreadable, not a whole number, or older than the recording. Never fails.
double load_slot_volume(int s);
// The cached gain; the file is read on first use.
double get_slot_volume(int s);
// Re-reads the gain file into the cache and logs it.
void reload_slot_volume(int s);

// An independent copy of the slot's clip; nullopt for an empty slot.
std::optional<Clip> get_slot_copy(int s);

// Which of the ten slots hold a clip in memory, slot 0 first; no sample is copied.
std::array<bool, 10> slots_held();

}  // namespace vorlix::vorlix_engine_embeddable
