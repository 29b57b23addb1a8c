// The files of one slot in a profile's data folder, and the rule by which its gain file is
// read. The folder holds, for slot K, the recording `slot<K>.wav`, its gain file
// `slot<K>_volume.txt` (the gain in whole percent as decimal text) and the editor's backup
// `slot<K>_backup.wav` (the recording as it was before the editor last replaced it); a
// favourites folder holds `slot<K>_favorite.wav`. Every part of the program that names one
// of these files asks this type for the name.
#pragma once

#include <filesystem>
#include <string>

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

  // The slot's gain in whole percent by the gain-file rule: kDefaultGainPercent when the gain
  // file is missing, older than the recording, unreadable or not a whole number; otherwise
  // its stripped text as a decimal integer, held to the 0-200 % that the volume slider offers
  // (the file is hand-editable: a stray value can neither blow the sound up nor invert it).
  // Never fails.
  long long gain_percent() const;

 private:
  std::filesystem::path bank_dir_;
  int slot_;
};

}  // namespace vorlix::vorlix_engine_embeddable
