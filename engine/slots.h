// The slot store: the ten slots of the active profile held in memory as mono 48000 Hz clips,
// their gains read from the optional gain files, and the pitch-shifted copies prepared ahead.
#pragma once

#include <array>
#include <optional>

#include "engine/engine_types.h"

namespace vorlix::vorlix_engine_embeddable {

// Reloads all ten slots from the active profile's folder (any channel count, sample format
// or rate is converted to mono 48000 Hz), empties the pitch and gain caches and starts the
// pitch pre-computation of every loaded slot.
void load_slots();
// Reloads one slot from its file and prepares its pitch-shifted copies again.
void reload_slot(int s);
// Points the slot folder at profile `n` (created when missing; a failure is thrown) and
// reloads the slots.
void set_active_profile(long long n);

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
