// The files of one slot in a profile's data folder, and the rule by which its gain file is
// read. The folder holds, for slot K, the recording `slot<K>.wav`, its gain file
// `slot<K>_volume.txt` (the gain in whole percent as decimal text) and its backup
// `slot<K>_backup.wav` (the recording as it was before an editor's save or a replace over a
// newer recording last replaced it); a favourites folder holds `slot<K>_favorite.wav`. Every
// part of the program that names one of these files asks this type for the name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::vorlix_engine_embeddable {

class SlotFiles {
 public:
  // What follows "slot<K>" in each file's name.
  static constexpr const char* kRecordingEnding = ".wav";
  static constexpr const char* kGainEnding = "_volume.txt";
  static constexpr const char* kBackupEnding = "_backup.wav";
  static constexpr const char* kFavoriteEnding = "_favorite.wav";

  // The gain when the gain file does not give one, in percent.
  static constexpr long long kDefaultGainPercent = 100;
  // What the volume slider offers, in percent: every gain the program stores lies within.
  static constexpr long long kMinGainPercent = 0;
  static constexpr long long kMaxGainPercent = 200;

  SlotFiles(std::filesystem::path bank_dir, int slot) : bank_dir_(std::move(bank_dir)), slot_(slot) {}

  // "slot<K>" + `ending`, e.g. name(3, kGainEnding) is "slot3_volume.txt".
  static std::string name(int slot, const char* ending) { return "slot" + std::to_string(slot) + ending; }
  // The shell pattern of every slot's file with `ending`, e.g. "slot*_volume.txt".
  static std::string pattern(const char* ending) { return std::string("slot*") + ending; }

  const std::filesystem::path& bank_dir() const { return bank_dir_; }
  int slot() const { return slot_; }
  std::filesystem::path recording() const { return bank_dir_ / name(slot_, kRecordingEnding); }
  std::filesystem::path gain_file() const { return bank_dir_ / name(slot_, kGainEnding); }
  std::filesystem::path backup() const { return bank_dir_ / name(slot_, kBackupEnding); }

  // The gain that belongs to the slot's recording, in whole percent: the gain file's stripped
  // text as a decimal integer, held to the 0-200 % that the volume slider offers (the file is
  // hand-editable: a stray value can neither blow the sound up nor invert it); nullopt when
  // the file is missing, unreadable, not a whole number, or older than the recording (a file
  // left beside a recording that replaced its own by an earlier version of the program).
  // Never fails.
  std::optional<long long> own_gain_percent() const;
  // A gain file's text as the program writes it: a whole number of percent within the
  // slider's range, white space around it allowed; nullopt for anything else.
  static std::optional<long long> stored_gain(std::string_view text);
  // own_gain_percent(), or kDefaultGainPercent.
  long long gain_percent() const { return own_gain_percent().value_or(kDefaultGainPercent); }

  // Gives the recording just put into the slot the gain it comes with: `percent` (an editor's
  // volume, an imported gain), or the default when it brings none, by removing the gain file
  // of the recording it replaced. So every path that puts a recording into a slot leaves a
  // gain that belongs to it, whatever modification time the new file carries. A written
  // gain file is never older than the recording. Call it while the slot's file lock is held,
  // right after the recording is in place; throws std::runtime_error with the reason.
  void set_gain_of_new_recording(std::optional<long long> percent) const;

 private:
  std::filesystem::path bank_dir_;
  int slot_;
};

// What tells one version of a file from another by its metadata alone: a writer that
// replaces it makes a new file (new inode), one that writes in place changes its time or
// size. The mode is carried along for a writer that replaces the file and keeps its mode.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  long long mtime_ns = 0;
  off_t size = 0;
  mode_t mode = 0;
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && mtime_ns == o.mtime_ns && size == o.size;
  }
};

// The stamp of `file`; nullopt when it cannot be inspected (errno tells why).
std::optional<FileStamp> stamp_of(const std::filesystem::path& file);

// One version of a slot's recording as a window read it: absent, or its stamp and a digest
// of its bytes. Two versions hold the same recording when both are absent, or when their
// stamps match, or when their bytes do (a file only touched, or copied back unchanged, is
// the same recording).
struct RecordingVersion {
  std::optional<FileStamp> stamp;  // nullopt: there was no file
  std::size_t digest = 0;
  bool same_recording(const RecordingVersion& o) const {
    if (!stamp || !o.stamp) return !stamp && !o.stamp;
    return *stamp == *o.stamp || (stamp->size == o.stamp->size && digest == o.digest);
  }
};

// How many bytes of a recording its digest reads at most, however long the file: its start,
// its end and evenly spaced pieces between them.
inline constexpr std::size_t kVersionEdgeBytes = 64 * 1024;
inline constexpr std::size_t kVersionPieces = 64;
inline constexpr std::size_t kVersionPieceBytes = 2 * 1024;
inline constexpr std::size_t kVersionDigestBytes = 2 * kVersionEdgeBytes + kVersionPieces * kVersionPieceBytes;

// The version of `file` now, in bounded time whatever its length: its stamp and a digest of
// at most kVersionDigestBytes of it (the whole file when it is no longer). A file that exists
// but cannot be read gives a stamp with a digest of nothing, so it never reads as absent.
RecordingVersion recording_version(const std::filesystem::path& file);

}  // namespace vorlix::vorlix_engine_embeddable
