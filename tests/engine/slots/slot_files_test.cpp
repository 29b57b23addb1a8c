// A slot's files on a temporary folder: the gain a new recording comes with on every kind of
// write, the gain rule that reads it, and the recording's version read in bounded time.
#include "engine/slots/slot_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "platform/support/temp_dir.h"

namespace vorlix::vorlix_engine_embeddable {
namespace {

namespace fs = std::filesystem;
using Clock = fs::file_time_type::clock;

class SlotFilesOnDisk : public ::testing::Test {
 protected:
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  test::TempDir temp;
  const fs::path& dir = temp.path;
};

// Whatever time the new recording carries (copied from an old download, converted now, or
// ahead of the clock), the slot plays it at the gain it came with: its own, or 100 %.
TEST_F(SlotFilesOnDisk, ANewRecordingPlaysAtTheGainItCameWith) {
  struct Case {
    const char* name;
    std::chrono::hours recording_age;  // how long before now the new file says it was written
    std::optional<long long> own;      // the gain it comes with
    long long plays_at;
  };
  const Case cases[] = {
      {"an old WAV copied in over a slot at 30 %", std::chrono::hours(24 * 400), std::nullopt, 100},
      {"a converted file", std::chrono::hours(0), std::nullopt, 100},
      {"an editor's save at 60 %", std::chrono::hours(0), 60, 60},
      {"an imported recording with its gain", std::chrono::hours(24 * 30), 45, 45},
      {"a recording dated ahead of the clock with its gain", -std::chrono::hours(5), 70, 70},
  };
  const SlotFiles files(dir, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(files.recording(), "the old clip");
    put(files.gain_file(), "30");
    ASSERT_EQ(files.gain_percent(), 30);
    put(files.recording(), "the new clip");
    fs::last_write_time(files.recording(), Clock::now() - c.recording_age);
    files.set_gain_of_new_recording(c.own);
    EXPECT_EQ(files.gain_percent(), c.plays_at);
    EXPECT_EQ(fs::exists(files.gain_file()), c.own.has_value());
  }
  // Nothing to remove is no failure; a folder that cannot take the file is one.
  fs::remove(files.gain_file());
  EXPECT_NO_THROW(files.set_gain_of_new_recording(std::nullopt));
  EXPECT_THROW(SlotFiles(dir / "missing", 2).set_gain_of_new_recording(50), std::runtime_error);
}

TEST_F(SlotFilesOnDisk, TheGainRuleReadsWhatBelongsToTheRecording) {
  struct Case {
    const char* name;
    const char* text;   // the gain file's text; nullptr: none
    bool older;         // the gain file is older than the recording (left by an earlier version)
    std::optional<long long> own;
  };
  const Case cases[] = {
      {"none", nullptr, false, std::nullopt},          {"a whole number", " 80\n", false, 80},
      {"held to the slider", "250", false, 200},       {"not a number", "loud", false, std::nullopt},
      {"older than its recording", "80", true, std::nullopt},
  };
  const SlotFiles files(dir, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(files.gain_file());
    put(files.recording(), "clip");
    if (c.text) put(files.gain_file(), c.text);
    if (c.text && c.older) fs::last_write_time(files.gain_file(), Clock::now() - std::chrono::hours(3));
    EXPECT_EQ(files.own_gain_percent(), c.own);
    EXPECT_EQ(files.gain_percent(), c.own.value_or(100));
  }
}

// The bytes this process has read so far, as the kernel counts them.
long long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A gain file is a number of a few digits: one that is not (2 GB that begin with a digit,
// a named pipe) is read no further than a number could reach and gives no gain, at once.
TEST_F(SlotFilesOnDisk, AGainFileThatIsNoNumberIsReadNoFurtherThanOne) {
  const SlotFiles files(dir, 1);
  put(files.recording(), "clip");
  {
    const int fd = ::open(files.gain_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "80", 2, 0), 2);
    ASSERT_EQ(::ftruncate(fd, 2LL << 30), 0);  // sparse: the rest is a hole of NUL bytes
    ::close(fd);
  }
  const long long before = bytes_read();
  EXPECT_EQ(files.own_gain_percent(), std::nullopt);
  EXPECT_EQ(files.gain_percent(), 100);
  EXPECT_LE(bytes_read() - before, 64 * 1024);  // two reads of /proc/self/io and no more
  fs::remove(files.gain_file());
  ASSERT_EQ(::mkfifo(files.gain_file().c_str(), 0600), 0);
  EXPECT_EQ(files.own_gain_percent(), std::nullopt);  // returns: nothing waits for a writer

  // What the import takes as a gain the program wrote.
  for (const auto& [text, gain] : std::initializer_list<std::pair<const char*, std::optional<long long>>>{
           {"80", 80}, {" 0\n", 0}, {"200", 200}, {"201", std::nullopt}, {"-1", std::nullopt},
           {"", std::nullopt}, {"loud", std::nullopt}, {"8 0", std::nullopt}})
    EXPECT_EQ(SlotFiles::stored_gain(text), gain) << text;
  EXPECT_EQ(SlotFiles::stored_gain(std::string(4 << 20, '\0')), std::nullopt);
}

// A 1-GB recording (sparse: it takes no disk) is read in a bounded part, and what tells two
// versions apart still does: a byte changed at the start, the end or in one of the pieces,
// the same bytes copied back.
TEST_F(SlotFilesOnDisk, TheVersionOfALongRecordingIsReadInABoundedPart) {
  const fs::path wav = dir / "slot1.wav";
  constexpr off_t kSize = 1LL << 30;
  {
    const int fd = ::open(wav.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ASSERT_EQ(::pwrite(fd, "RIFF", 4, 0), 4);
    ::close(fd);
  }
  const long long before = bytes_read();
  ASSERT_GE(before, 0);
  const RecordingVersion v = recording_version(wav);
  const long long read = bytes_read() - before;
  ASSERT_TRUE(v.stamp);
  EXPECT_EQ(v.stamp->size, kSize);
  EXPECT_LE(read, static_cast<long long>(kVersionDigestBytes) + 4096);  // /proc/self/io itself
  EXPECT_GT(read, 0);

  const auto poke = [&](off_t at, char byte) {
    const int fd = ::open(wav.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
  };
  const auto mtime = fs::last_write_time(wav);
  // Written in place at the same time and size: only the digest can tell.
  for (const off_t at : {off_t{10}, kSize - 10, static_cast<off_t>(kVersionEdgeBytes)}) {
    SCOPED_TRACE(at);
    poke(at, 'x');
    fs::last_write_time(wav, mtime);
    RecordingVersion now = recording_version(wav);
    EXPECT_NE(now.digest, v.digest);
    now.stamp->ino ^= 1;  // as if it were another file
    EXPECT_FALSE(now.same_recording(v));
    poke(at, '\0');
    fs::last_write_time(wav, mtime);
  }
  // A small file is read whole, and a copy of the same bytes is the same recording.
  const fs::path small = dir / "slot2.wav";
  put(small, std::string(100000, 'a') + "b");
  const RecordingVersion first = recording_version(small);
  fs::remove(small);
  put(small, std::string(100000, 'a') + "b");
  EXPECT_TRUE(recording_version(small).same_recording(first));
  fs::remove(small);
  put(small, std::string(100000, 'a') + "c");
  EXPECT_FALSE(recording_version(small).same_recording(first));
  EXPECT_FALSE(recording_version(dir / "none.wav").stamp);
}

}  // namespace
}  // namespace vorlix::vorlix_engine_embeddable
