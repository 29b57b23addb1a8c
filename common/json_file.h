// Files that hold user data: read whole, written atomically (temporary file beside the
// target, flushed, then renamed over it), JSON in the settings-file style with key order kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorlix::common {

using json = nlohmann::ordered_json;

// What a document read from outside may be: no file or message the program writes nests
// anywhere near this deep, and a deeper one would be copied, saved and freed by recursion
// that a hostile file could drive off the end of the stack.
inline constexpr int kMaxJsonDepth = 64;
// The largest settings-style file (settings, a profile, the hotkey map, ...) that is read;
// the program's own are a few kilobytes.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 4u << 20;

// Thrown by parse_json_bounded for a document that nests too deep.
struct JsonTooDeep : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses `text` like Json::parse (and throws what it throws: a repeated name keeps its first
// place and takes the last value), but stops with JsonTooDeep at the first array or object
// nested more than `max_depth` deep, before any tree is built from it. The time grows with
// the length of the text whatever its shape: no container is scanned again once it is read,
// and each name of an object is found without a search through the names before it.
template <class Json = json>
Json parse_json_bounded(std::string_view text, int max_depth = kMaxJsonDepth);

extern template json parse_json_bounded<json>(std::string_view, int);
extern template nlohmann::json parse_json_bounded<nlohmann::json>(std::string_view, int);

// Whole file as bytes; nullopt when it cannot be opened or read (error text in `error`), or
// when it holds more than `max_bytes`. Anything but a regular file (a named pipe, a device,
// a folder) is refused before it is opened, and opened in a way that cannot wait on a
// writer, so that no reader ever hangs on what another program left in its place.
std::optional<std::string> read_file(const std::filesystem::path& path, std::string* error = nullptr,
                                     std::uintmax_t max_bytes = UINTMAX_MAX);

// Writes `data` to a temporary file in the same folder and renames it over `path`, so
// that the old content stays whole until the new one is complete. The new file keeps the
// permissions of the file it replaces (a new one gets 0644 less the umask). The data is
// flushed to disk before the rename and the folder after it, so that after a power cut
// either the old or the new content is there. Creates no folders.
bool write_file_atomic(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr);

// Moves a damaged file out of the way as "<file>.bad", or the first free "<file>.bad.N"
// (N = 1, 2, ...) when earlier copies exist: an earlier copy is never replaced. Returns the
// name it was moved to; nullopt (reason in `error`) when it could not be moved.
std::optional<std::filesystem::path> keep_aside_as_bad(const std::filesystem::path& file,
                                                       std::string* error = nullptr);

// The settings-file style: indent 2, every non-ASCII character escaped.
std::string dump_settings_style(const json& value);

// One line with ", " between members and items and ": " after each name, every non-ASCII
// character escaped (so the text is plain ASCII), numbers in their shortest round-trip form.
std::string dump_compact_style(const json& value);

// Result of reading a JSON file: `value` is set when the file was read and parsed.
struct JsonReadResult {
  std::optional<json> value;
  bool missing = false;   // the file does not exist
  std::string error;      // why it could not be read or parsed
};

// Reads and parses a JSON file. A leading UTF-8 byte-order mark is an error unless
// `allow_bom` is set (some readers accept it, others do not). A file larger than `max_bytes`
// or nested deeper than kMaxJsonDepth is an error like broken text, found before it is
// read whole or built into a tree.
JsonReadResult read_json_file(const std::filesystem::path& path, bool allow_bom = false,
                              std::uintmax_t max_bytes = kMaxSettingsFileBytes);

// Writes `value` in the settings-file style (plus `trailing` after it) atomically.
bool write_json_file(const std::filesystem::path& path, const json& value, std::string* error = nullptr,
                     std::string_view trailing = "");

}  // namespace vorlix::common
