// The auto-trim dialog's side of the settings file: the three values it edits, read with
// their defaults, and the save that rewrites the file without losing anything else in it.
// The save re-reads the file just before writing and changes only the dialog's keys, so a
// setting that the main window changed meanwhile survives; it refuses to replace a file
// that it cannot read as a settings object (or that is read-only), so a damaged file is
// never silently traded for the dialog's three keys; and it writes through a temporary
// file renamed over the old one, so a failed write leaves the old file whole.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/json_file.h"

namespace vorlix::auto_trim_settings_qt {

inline constexpr const char* THRESHOLD_KEY = "auto_trim_threshold_db";
inline constexpr const char* MODE_KEY = "auto_trim_mode";
inline constexpr const char* MIN_GAP_KEY = "auto_trim_min_gap_ms";
inline constexpr const char* OLD_SMART_KEY = "auto_trim_smart";

inline constexpr int DEFAULT_THRESHOLD_DB = -50;
inline constexpr const char* DEFAULT_MODE = "edges";
inline constexpr int DEFAULT_MIN_GAP_MS = 500;

// A new object holding exactly the three keys with their defaults, in the file's order.
common::json default_settings();

// The object stored in the file at `path`: the defaults when there is no file; the
// defaults, with "Error loading config: <why>" on standard output, when the file cannot be
// read, parsed or does not hold a JSON object.
common::json load_settings(const std::filesystem::path& path);

// The whole number stored under `key`, or `fallback` when the key is missing or holds
// anything else (text, a fraction, null, a boolean). Huge numbers come back as the
// nearest int.
int whole_setting(const common::json& settings, const char* key, int fallback);

// The text stored under `key`, or `fallback` when the key is missing or is not text.
std::string text_setting(const common::json& settings, const char* key, const std::string& fallback);

// Writes `edited`'s three keys into the file at `path`: onto the object the file holds now
// (keys in place, missing ones at the end), or onto `edited` itself when there is no file;
// the old key `auto_trim_smart` is dropped. Creates the folder when missing. On success
// `edited` becomes the object written and the result is true; otherwise nothing is
// written, "Error saving config: <why>" goes to standard output and the result is false.
bool save_settings(const std::filesystem::path& path, common::json& edited);

namespace detail {
// The write step of save_settings (common::write_file_atomic unless replaced).
using WriteFile = std::function<bool(const std::filesystem::path&, std::string_view, std::string* error)>;
// Tests: `write` takes the write step's place; nullptr restores the real one.
void set_write_file_for_tests(WriteFile write);
}  // namespace detail

}  // namespace vorlix::auto_trim_settings_qt
