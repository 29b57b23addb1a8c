// The slot write gate on a temporary folder: a write goes ahead only while the slot holds what
// the window saw (or lost its file); otherwise the question is asked with what the window had
// seen, Keep leaves every file, Replace writes and says the recording was newer.
#include "engine/slots/slot_write_gate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "common/json_file.h"

namespace vorlix::vorlix_engine_embeddable {
namespace {

namespace fs = std::filesystem;

class SlotWriteGate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("slot_gate_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string bytes(const fs::path& p) { return common::read_file(p).value_or("<missing>"); }
  fs::path dir;
};

TEST_F(SlotWriteGate, WritesWhatWasSeenAndAsksAboutANewerRecording) {
  struct Case {
    const char* name;
    const char* seen;  // the slot's bytes when the window looked; nullptr: empty
    const char* now;   // when the write comes; nullptr: empty
    bool replace;      // the answer, when asked
    bool asked, written;
  };
  const Case cases[] = {
      {"still empty", nullptr, nullptr, false, false, true},
      {"lost its file", "clip", nullptr, false, false, true},
      {"copied back unchanged", "clip", "clip", false, false, true},
      {"a capture, Keep", "clip", "a capture", false, true, false},
      {"a capture into an empty slot, Keep", nullptr, "a capture", false, true, false},
      {"a capture, Replace", "clip", "a capture", true, true, true},
  };
  const SlotFiles files(dir, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(files.recording());
    if (c.seen) put(files.recording(), c.seen);
    RecordingVersion seen = recording_version(files.recording());
    fs::remove(files.recording());
    if (c.now) put(files.recording(), c.now);
    std::vector<bool> asked_empty, over_newer;
    const bool written = write_slot_unless_kept(
        files, seen,
        [&](bool newer) {
          over_newer.push_back(newer);
          put(files.recording(), "the window's clip");
        },
        [&](const RecordingVersion& was) {
          asked_empty.push_back(!was.stamp);
          return c.replace;
        });
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(asked_empty.size(), c.asked ? 1u : 0u);
    if (c.asked) EXPECT_EQ(asked_empty[0], c.seen == nullptr);
    EXPECT_EQ(bytes(files.recording()), written ? "the window's clip" : c.now);
    if (written) {
      EXPECT_EQ(over_newer, std::vector<bool>{c.asked});
      EXPECT_TRUE(seen.same_recording(recording_version(files.recording())));  // what was written
    }
  }
}

TEST_F(SlotWriteGate, TheBackupKeepsTheRecordingAndItsTime) {
  const SlotFiles files(dir, 0);
  put(files.recording(), "a capture");
  const auto old = fs::last_write_time(files.recording()) - std::chrono::hours(3);
  fs::last_write_time(files.recording(), old);
  keep_as_backup(files);
  EXPECT_EQ(bytes(files.backup()), "a capture");
  EXPECT_EQ(fs::last_write_time(files.backup()), old);
  EXPECT_THROW(keep_as_backup(SlotFiles(dir, 1)), std::runtime_error);  // nothing to keep
}

}  // namespace
}  // namespace vorlix::vorlix_engine_embeddable
