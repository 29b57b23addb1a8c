// The full backup archive (".vorlix"): a ZIP file of the settings file, the hotkey map, the
// keyboard-layout choice, the nine profiles with their recordings and favorites, and the
// lifetime statistics, in a fixed member order. The export writes it here; the import reads
// the same member names. Nothing here touches a widget.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::backup_archive {

namespace fs = std::filesystem;

inline constexpr const char* EXTENSION = ".vorlix";
inline constexpr int PROFILES_COUNT = 9;
inline constexpr const char* STATS_KEY = "SOFTWARE\\Vorlix\\Stats";
inline constexpr const char* STATS_VALUES[] = {"LifetimeEngineUptime", "TotalPlayed", "TotalRecorded"};

// One copied file: its member name and where its bytes come from.
struct Member {
  std::string name;
  fs::path source;
};

// "Vorlix_Backup_<local %Y-%m-%d_%H%M%S>.vorlix".
std::string suggested_name(std::time_t now);
// `path` with ".vorlix" appended unless it already ends so, letter case included.
std::string with_extension(const std::string& path);

// The slot number of a slot's gain file name ("slot<K>_volume.txt", K one to three digits);
// nullopt for any other name. The export and the import take these files by this rule.
std::optional<int> gain_file_slot(const std::string& file_name);

// The copied files of `appdir` in archive order: the three settings files, then for each
// profile its file (named by `profile_path`, stored under the usual member name), its
// recordings, the gain files of its recordings that apply to them (not older than the
// recording: the import writes them anew, after the recordings) and its favorites ("*.wav"
// in any case, regular files only, in listing order). An older import skips the gain files.
std::vector<Member> collect_members(const fs::path& appdir, const std::function<fs::path(int)>& profile_path);

// metadata.json: the export's local time (microseconds left out when zero), the version
// and the profile count, in the settings-file style without a final line end.
std::string metadata_json(std::chrono::system_clock::time_point when, const std::string& app_version);
// stats.json from the registry: the values of STATS_KEY that read as text or a number, in
// order; nullopt when the key cannot be opened.
std::optional<std::string> stats_json();

// Writes the archive to `target`: metadata.json, `members`, then stats.json when given.
// The archive is built in a temporary file beside `target` and renamed over it only once it
// is complete, so a failure leaves whatever was at `target` as it was and no temporary file.
// `stop`, when given and set meanwhile (from any thread), ends the writing early as such a
// failure. Returns the failure's description, or nullopt on success.
std::optional<std::string> write_archive(const fs::path& target, const std::string& metadata,
                                         const std::vector<Member>& members, const std::optional<std::string>& stats,
                                         const std::atomic<bool>* stop = nullptr);

namespace detail {
// For tests: what a member's source is opened with (null: the open fails with `errno` as it
// stands, EACCES when that is 0); empty goes back to a plain binary file stream.
using SourceOpener = std::function<std::unique_ptr<std::istream>(const fs::path&)>;
void set_source_opener_for_testing(SourceOpener opener);
}  // namespace detail

}  // namespace vorlix::backup_archive
