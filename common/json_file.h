// Files that hold user data: read whole, written atomically (temporary file beside the
// target, flushed, then renamed over it), JSON in the settings-file style with key order kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/private_files.h"

namespace vorlix::common {

using json = nlohmann::ordered_json;

// What a document read from outside may be: no file or message the program writes nests
// anywhere near this deep, and a deeper one would be copied, saved and freed by recursion
// that a hostile file could drive off the end of the stack.
inline constexpr int kMaxJsonDepth = 64;
// The largest settings-style file (settings, a profile, the hotkey map, ...) that is read;
// the program's own are a few kilobytes.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 4u << 20;

// The most members one object of a document read from outside may have. The program's own
// files hold a few dozen in any object; a file with thousands more is not one of them, and
// every later walk over its members (a merge, a lookup per name) costs in proportion.
inline constexpr std::size_t kMaxJsonMembers = 5000;

// Thrown by parse_json_bounded for a document that nests too deep.
struct JsonTooDeep : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown by parse_json_bounded for an object with more members than allowed.
struct JsonTooManyMembers : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses `text` like Json::parse (and throws what it throws: a repeated name keeps its first
// place and takes the last value), but stops with JsonTooDeep at the first array or object
// nested more than `max_depth` deep, and with JsonTooManyMembers at the first object that
// gets more than `max_members` names, before any tree is built from it. The time grows with
// the length of the text whatever its shape and its names: no container is scanned again
// once it is read, and each name of an object is found through an index keyed with a secret
// of this process (NameHash), so names cannot be chosen in advance to land on one place.
template <class Json = json>
Json parse_json_bounded(std::string_view text, int max_depth = kMaxJsonDepth,
                        std::size_t max_members = kMaxJsonMembers);

extern template json parse_json_bounded<json>(std::string_view, int, std::size_t);
extern template nlohmann::json parse_json_bounded<nlohmann::json>(std::string_view, int, std::size_t);

// Whether `text` is a JSON object that parse_json_bounded takes, judged without building
// it: the memory it costs does not grow with the document's shape (a tree of a small text
// can take many times its size). Stricter in one way only: a name repeated in an object
// counts once for each time it is written.
bool is_bounded_json_object(std::string_view text, int max_depth = kMaxJsonDepth,
                            std::size_t max_members = kMaxJsonMembers);

// A hash of names keyed with a secret drawn once per process (SipHash-1-3): names taken from
// files or messages cannot be made to share a hash without knowing that secret, which
// std::hash's fixed, public seed does not offer.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept;
};

// The members of one object found by name in constant time (the ordered kind searches its
// member list from the front). The object must outlive the index and keep its members.
class MemberIndex {
 public:
  explicit MemberIndex(const json& object);
  // nullptr when `name` is not a member (or the value was not an object).
  const json* find(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, const json*, NameHash> at_;
};

// Adds `name` with `value` at the end of the object `target` without looking for it first:
// for a name known not to be there yet (the ordered kind's own `[name]` searches).
void add_new_member(json& target, std::string name, json value);

// Lays every member of `over` (when it is an object) onto the object `target`: a name that
// `target` has keeps its place and takes the value of `over`, a new one is added at the end,
// in the order of `over`. Linear in the members of both, whatever their names.
void lay_members_over(json& target, const json& over);

// A file that holds one short value the program wrote there (a slot's volume, the active
// profile's number, a marker's word): a few bytes, so anything longer is not one of them.
inline constexpr std::uintmax_t kMaxValueFileBytes = 64;

// Why read_file gave nothing.
enum class ReadFailure { none, missing, not_regular, too_large, unreadable };

// Whole file as bytes; nullopt when it cannot be opened or read (error text in `error`, the
// kind in `failure`), or when it holds more than `max_bytes`. Anything but a regular file (a
// named pipe, a device, a folder) is refused before it is opened, and opened in a way that
// cannot wait on a writer, so that no reader ever hangs on what another program left in its
// place. Every file read from disk whole goes through here with a bound fitted to what the
// program keeps in it.
std::optional<std::string> read_file(const std::filesystem::path& path, std::string* error = nullptr,
                                     std::uintmax_t max_bytes = UINTMAX_MAX, ReadFailure* failure = nullptr);

// Writes `data` to a temporary file in the same folder and renames it over `path`, so
// that the old content stays whole until the new one is complete. The temporary file is
// made new under a name nothing had ("<name>.tmp<pid>_<random>"), never through a link.
// The new file keeps the permissions of the file it replaces; a new one gets
// `new_file_mode` less the umask (the user's only, unless a file is meant for other
// programs too). The data is flushed to disk before the rename and the folder after it, so
// that after a power cut either the old or the new content is there. Creates no folders.
bool write_file_atomic(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr,
                       mode_t new_file_mode = kPrivateFileMode);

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
// `allow_bom` is set (some readers accept it, others do not). A file larger than `max_bytes`,
// nested deeper than kMaxJsonDepth or with an object of more than kMaxJsonMembers members is
// an error like broken text, found before it is read whole or built into a tree.
JsonReadResult read_json_file(const std::filesystem::path& path, bool allow_bom = false,
                              std::uintmax_t max_bytes = kMaxSettingsFileBytes);

// Writes `value` in the settings-file style (plus `trailing` after it) atomically.
bool write_json_file(const std::filesystem::path& path, const json& value, std::string* error = nullptr,
                     std::string_view trailing = "");

}  // namespace vorlix::common
