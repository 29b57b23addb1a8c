// Remembers the default playback device before the restart that the virtual-cable driver
// setup asks for, and makes it the default again at the next start of the program. The
// state is two values in the current user's registry under SOFTWARE\Vorlix. Every message
// is one "[RESTORE] " line on standard output; no operation throws.
#pragma once

#include <optional>
#include <string>

namespace vorlix::audio_device_restore {

inline const std::string _REG_ROOT = "SOFTWARE\\Vorlix";
inline const std::string _REG_DEVICE = "SavedAudioDevice";
inline const std::string _REG_PENDING = "PendingAudioRestore";

// The default playback device's name (as the sound server shows it); nullopt when it
// can't be had.
std::optional<std::string> _get_default_playback_device();

// Makes the first playback device whose name matches `device_name` the default (names
// match when, in lower case, one contains the other); true when it was made the default.
bool _set_default_playback_device(const std::string& device_name);

// Stores the default playback device's name and arms the restore (not when the default is
// a virtual cable already); true when both were stored.
bool save_default_device_for_restore();

// When a restore is armed: disarms it, then makes the saved device the default again.
// True when a restore was attempted, whatever its outcome.
bool restore_default_device_if_pending();

// True when "PendingAudioRestore" holds the number 1.
bool has_pending_restore();

}  // namespace vorlix::audio_device_restore
