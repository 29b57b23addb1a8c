// The registry values under SOFTWARE\Vorlix\SuppressWarnings by which the user silences a
// warning or an explanation for good.
#pragma once

#include <optional>
#include <string>

namespace vorlix::vorlix_gui_qt::suppress_warnings {

inline constexpr const char* KEY = "SOFTWARE\\Vorlix\\SuppressWarnings";

// The value `name` read as a truth value (a number: not 0; a text, bytes or a list: not
// empty); nullopt when it cannot be read (key or value missing, a store error).
std::optional<bool> read_truth(const std::string& name);

// Whether the value `name` is the number 1; nullopt when it cannot be read.
std::optional<bool> read_is_one(const std::string& name);

// Creates the key if needed and sets `name` to the 32-bit number 1; false when that fails.
bool write_one(const std::string& name);

}  // namespace vorlix::vorlix_gui_qt::suppress_warnings
