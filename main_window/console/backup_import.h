// Bringing a full backup archive back into the data folder. Nothing is changed until the
// whole archive has been checked; then every member is extracted into a staging folder and
// the files are swapped into place, each one they replace kept in a rollback folder, so that
// any failure leaves the data folder as it was; a journal lets the next start undo a swap
// that a killed process or a power cut left halfway (what it names is on the disk before it
// says so), and a SIGTERM or SIGHUP waits for the swap's end. Nothing here touches a widget.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/slots/slots.h"

namespace vorlix::backup_archive {

namespace fs = std::filesystem;

enum class ImportMode { Merge, Overwrite };

// What a backup may hold at most; beyond it the archive is refused. Each member's bound
// fits what the program writes there.
struct ImportLimits {
  std::uint64_t max_members = 5000;
  // A recording or a favorite: the largest slot file the program writes, so that every
  // backup it made comes back.
  std::uint64_t max_member_bytes = vorlix_engine_embeddable::MAX_SLOT_FILE_BYTES;
  // A settings file or a profile: read into memory for the check, so held to what such a
  // file can need.
  std::uint64_t max_text_bytes = 4ull << 20;
  // The metadata and the statistics: a few values each.
  std::uint64_t max_info_bytes = 64ull << 10;
  // A slot's volume file: one number of a few digits.
  std::uint64_t max_gain_bytes = 64;
  // Every member read into memory for the check, together: they are all held until they are
  // staged, so this, not the recordings' total, bounds what the import costs in memory.
  std::uint64_t max_held_bytes = 32ull << 20;
  std::uint64_t max_total_bytes = 8ull << 30;
};

struct ImportResult {
  int profiles = 0;
  int recordings = 0;
  int favorites = 0;
  int skipped = 0;                 // recordings and favorites that are no readable audio
  std::string date = "Unknown";    // "16/12/2026 at 14:30"
  bool stats_restored = false;     // Overwrite with a stats.json that converted
  // Slots of the capture folder that took a new recording while the import ran: left as the
  // capture made them, the backup's recording and gain for them not brought in.
  std::vector<int> kept_captures;
};

// Imports `archive` into `appdir`; the result, or the reason nothing was changed.
// `capture_folder` is the profile folder that captures by hotkey write into while the import
// runs: what its slots hold is noted first, and the swap passes the slot write gate for
// them, holding each slot's file lock, so a recording made meanwhile is kept, never replaced.
std::variant<ImportResult, std::string> import_archive(const fs::path& archive, const fs::path& appdir,
                                                       ImportMode mode, const ImportLimits& limits = {},
                                                       const std::optional<fs::path>& capture_folder = std::nullopt);

// metadata.json's export_date as "%d/%m/%Y at %H:%M" (a missing time is 00:00, an offset is
// accepted and not applied); "Unknown" for anything else.
std::string backup_date(const std::string& metadata_text);

// The registry values stats.json restores, converted as the import writes them; nullopt when
// any present value does not convert (the statistics are then skipped as a whole).
struct StatsValues {
  std::optional<std::string> uptime;
  std::optional<std::uint32_t> played;
  std::optional<std::uint32_t> recorded;
};
std::optional<StatsValues> convert_stats(const std::string& stats_text);

// An import the process did not live to finish (its journal is in `appdir`): undone whole, or
// finished when every file had already been swapped. Also removes the work folders and
// temporary files such a process left. Nothing when no import was interrupted.
struct ImportRecovery {
  bool completed = false;  // the swap had finished: the backup's data stays
  fs::path trouble;        // not empty: files that could not be put back are kept here
  // Not empty: why the journal could not be used (damaged, or naming paths outside the data
  // folder or not of the import's own). It is kept as `journal_kept` (where it stays when it
  // cannot be moved) and nothing it names, nor any work folder, was touched.
  std::string damaged;
  fs::path journal_kept;
};
std::optional<ImportRecovery> recover_interrupted_import(const fs::path& appdir);

namespace detail {
// For tests: replaces the rename of the swap (return false to fail it); empty restores it.
using Rename = std::function<bool(const fs::path& from, const fs::path& to)>;
void set_rename_for_testing(Rename rename);
// For tests: called with 0, 1, 2, ... before each step of the swap from the journal's first
// write to its removal (a test ends the process there); empty removes it.
using FaultPoint = std::function<void(int step)>;
void set_fault_point_for_testing(FaultPoint point);
// For tests: called once everything is staged, before the capture folder's slots are held
// for the swap (a test makes a capture there); empty removes it.
void set_before_swap_for_testing(std::function<void()> hook);
// For tests: told of what the import makes durable and in which order: "sync" (a file or
// folder flushed to the disk), "rename" (a step of the swap moved a file to the path),
// "journal" (the journal renamed into place, before its folder is flushed) and "remove" (a
// work folder removed, or the journal once an undo at the start is on the disk); empty
// removes it.
using SyncObserver = std::function<void(const char* what, const fs::path& path)>;
void set_sync_observer_for_testing(SyncObserver observer);
}  // namespace detail

}  // namespace vorlix::backup_archive
