// The slot volume file, the backup copy and a save's order, on real files in a temporary
// data folder.
#include "editor/trim_editor_slot_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "app/support/files.h"
#include "common/json_file.h"
#include "engine/capture/capture.h"
#include "platform/support/temp_dir.h"

using namespace vorlix::trim_editor;
using vorlix::testing::put;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

class SlotFiles : public ::testing::Test {
 protected:
  vorlix::test::TempDir dir;
  vorlix::vorlix_engine_embeddable::SlotFiles files(int slot = 3) const { return {dir.path, slot}; }
  fs::path wav() const { return files().recording(); }
  fs::path vol() const { return files().gain_file(); }
  fs::path backup() const { return files().backup(); }

  // Sets the file's modification time `seconds` away from a fixed point.
  static void stamp(const fs::path& p, int seconds) {
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(p, base + std::chrono::seconds(seconds));
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path)) out.insert(e.path().filename().string());
    return out;
  }
};

struct Wav {
  SF_INFO info{};
  std::vector<short> samples;
};

Wav read_wav(const fs::path& p) {
  Wav w;
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &w.info);
  if (!f) return w;
  w.samples.resize(static_cast<std::size_t>(w.info.frames * w.info.channels));
  sf_readf_short(f, w.samples.data(), w.info.frames);
  sf_close(f);
  return w;
}

}  // namespace

TEST_F(SlotFiles, VolumeReadingTable) {
  EXPECT_EQ(files().gain_percent(), 100);  // no file
  const std::pair<const char*, long long> rows[] = {
      {"150", 150}, {"150\n", 150}, {"  150 \r\n", 150}, {"150%", 100}, {"1.5", 100}, {"-20", 0},
      {"250", 200}, {"", 100},      {"abc", 100},        {"0", 0},  {"200", 200}, {"5000", 200},
  };
  for (const auto& [text, expected] : rows) {
    put(vol(), text);
    EXPECT_EQ(files().gain_percent(), expected) << '"' << text << '"';
  }
  // A folder in its place cannot be read: the default.
  fs::remove(vol());
  fs::create_directory(vol());
  EXPECT_EQ(files().gain_percent(), 100);
}

TEST_F(SlotFiles, AVolumeFileOlderThanItsRecordingGivesTheDefault) {
  put(vol(), "60");
  EXPECT_EQ(files().gain_percent(), 60);  // no recording
  put(wav(), "RIFF");
  stamp(vol(), 0);
  stamp(wav(), 0);
  EXPECT_EQ(files().gain_percent(), 60);  // equal times: the volume applies
  stamp(wav(), 1);                           // a capture into the slot afterwards
  EXPECT_EQ(files().gain_percent(), 100);
  EXPECT_TRUE(fs::exists(vol()));
  stamp(vol(), 2);
  EXPECT_EQ(files().gain_percent(), 60);
}

TEST_F(SlotFiles, ASaveIntoAnEmptySlotWritesTheRecordingAndTheVolumeButNoBackup) {
  // Stereo at 44100 Hz; beyond full scale is clipped, not a number is silence.
  const auto clip = frames_clip<double>({0.5, -0.5, 1.5, -2.0, std::numeric_limits<double>::quiet_NaN(), 0.25}, 2);
  save_slot(dir.path, 3, clip, 44100, 60);
  EXPECT_EQ(names(), (std::set<std::string>{"slot3.wav", "slot3_volume.txt"}));
  const Wav w = read_wav(wav());
  EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(w.info.samplerate, 44100);
  EXPECT_EQ(w.info.channels, 2);
  EXPECT_EQ(w.samples, (std::vector<short>{16384, -16384, 32767, -32768, 0, 8192}));
  EXPECT_EQ(slurp(vol()), "60");
  EXPECT_EQ(files().gain_percent(), 60);
  // A flat float clip is one channel.
  save_slot(dir.path, 4, flat_clip<float>({0.5f, 0.5f}), 48000, 100);
  EXPECT_EQ(read_wav(files(4).recording()).info.channels, 1);
}

TEST_F(SlotFiles, EachSaveBacksUpTheRecordingItReplacesWithItsTime) {
  put(wav(), "original");
  stamp(wav(), 0);
  const auto first_time = fs::last_write_time(wav());
  save_slot(dir.path, 3, flat_clip<double>({0.1, 0.2}), 48000, 80);
  EXPECT_EQ(slurp(backup()), "original");
  EXPECT_EQ(fs::last_write_time(backup()), first_time);
  const std::string first_save = slurp(wav());
  stamp(wav(), 5);
  const auto second_time = fs::last_write_time(wav());
  save_slot(dir.path, 3, flat_clip<double>({0.3}), 48000, 90);
  EXPECT_EQ(slurp(backup()), first_save);  // the recording from before the second save
  EXPECT_EQ(fs::last_write_time(backup()), second_time);
  EXPECT_EQ(read_wav(wav()).samples.size(), 1u);
  EXPECT_EQ(files().gain_percent(), 90);
  EXPECT_EQ(names(), (std::set<std::string>{"slot3.wav", "slot3_backup.wav", "slot3_volume.txt"}));
}

TEST_F(SlotFiles, AFailedBackupLeavesTheRecordingAndTheVolumeUntouched) {
  put(wav(), "original");
  put(vol(), "70");
  fs::create_directory(backup());  // the backup cannot replace a folder
  try {
    save_slot(dir.path, 3, flat_clip<double>({0.1}), 48000, 120);
    FAIL() << "no error";
  } catch (const SaveError& e) {
    EXPECT_NE(std::string(e.what()).find("slot3_backup.wav"), std::string::npos) << e.what();
  }
  EXPECT_EQ(slurp(wav()), "original");
  EXPECT_EQ(slurp(vol()), "70");
  EXPECT_EQ(names(), (std::set<std::string>{"slot3.wav", "slot3_backup.wav", "slot3_volume.txt"}));
}

TEST_F(SlotFiles, AFailedVolumeWriteAfterTheRecordingReadsAsTheDefault) {
  fs::create_directory(vol());
  EXPECT_THROW(save_slot(dir.path, 3, flat_clip<double>({0.1}), 48000, 120), SaveError);
  EXPECT_EQ(read_wav(wav()).samples.size(), 1u);
  EXPECT_EQ(files().gain_percent(), 100);
  EXPECT_EQ(names(), (std::set<std::string>{"slot3.wav", "slot3_volume.txt"}));
  // A recording that cannot be encoded is never written.
  EXPECT_THROW(save_slot(dir.path, 5, flat_clip<double>({0.1}), 0, 100), SaveError);
  EXPECT_FALSE(fs::exists(files(5).recording()));
}

TEST_F(SlotFiles, SaveVolumeReplacesTheFileWithTheDecimalText) {
  put(vol(), "150\n");
  _save_volume(dir.path, 3, -20);
  EXPECT_EQ(slurp(vol()), "-20");
  EXPECT_THROW(_save_volume(dir.path / "missing", 3, 100), SaveError);
}

// A capture takes the slot's file lock to write its recording (and to drop the gain file of the
// one it replaces): whenever it could land during an editor's saves, the recording it would
// replace and the volume beside it are the same save's.
TEST_F(SlotFiles, ACaptureNeverLandsBetweenAnEditorsRecordingAndItsVolume) {
  std::atomic<bool> done{false};
  std::atomic<int> apart{0};
  std::thread capture([&] {
    while (!done.load()) {
      std::lock_guard<std::mutex> lk(vorlix::vorlix_engine_embeddable::slot_file_lock(3));
      std::error_code ec;
      const auto size = fs::file_size(wav(), ec);
      const std::optional<std::string> volume = vorlix::common::read_file(vol());
      if (!ec && volume && std::to_string((size - 44) / 2) != *volume) ++apart;
    }
  });
  for (int frames = 1; frames <= 150; ++frames) {
    auto read = vorlix::vorlix_engine_embeddable::recording_version(wav());
    ASSERT_TRUE(save_slot_unless_kept(dir.path, 3, flat_clip<double>(std::vector<double>(frames, 0.1)), 48000, frames,
                                      read, [](const auto&) { return false; }));
  }
  done = true;
  capture.join();
  EXPECT_EQ(apart.load(), 0);
  EXPECT_EQ(files().gain_percent(), 150);
}
