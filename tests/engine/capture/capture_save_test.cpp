// Capture into a slot: the diagnostic line and its verdicts, the slot in memory, the file,
// the caches, the lines and the callback, and what happens when the file cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <tuple>

#include "common/clock.h"
#include "editor/trim_editor_slot_files.h"
#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "engine/effects/effects.h"
#include "engine/capture/wav_writer.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

using engine::CaptureHealth;
using engine::RING_FRAMES;

TEST(CaptureDiagnostic, VerdictsAndTheirThresholds) {
  engine::Clip loud(96000, 0.0f);
  loud[24000] = 0.04f;  // not above a tenth of the peak
  loud[24001] = 0.06f;
  loud[50000] = -0.5f;
  const engine::Clip quiet(1000, 0.0049f);
  const engine::Clip at_threshold(1000, 0.005f);

  struct Case {
    const char* name;
    const engine::Clip* data;
    CaptureHealth h;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ab, fresh block, sound", &loud, {false, 0.004, false, 3.0},
       "[CAPTURE] slot 3: peak 0.500, stream 0.0s ago -> OK, sound starts 0.5s in"},
      {"ab, last block exactly 2 s ago is alive", &quiet, {false, 2.0, false, 3.0},
       "[CAPTURE] slot 3: peak 0.005, stream 2.0s ago -> SILENT, nothing heard in last 3s"},
      {"ab, last block over 2 s ago", &loud, {false, 2.01, false, 3.0},
       "[CAPTURE] slot 3: peak 0.500, stream 2.0s ago -> STREAM DEAD"},
      {"ab, no block ever", &loud, {false, -1.0, false, 3.0},
       "[CAPTURE] slot 3: peak 0.500, stream silent -> STREAM DEAD"},
      {"wasapi, worker ended", &loud, {true, -1.0, false, 3.0}, "[CAPTURE] slot 3: peak 0.500 -> STREAM DEAD"},
      {"wasapi, worker runs, silence below the threshold", &quiet, {true, -1.0, true, 2.5},
       "[CAPTURE] slot 3: peak 0.005 -> SILENT, nothing heard in last 2.5s"},
      {"a peak of exactly the threshold is sound", &at_threshold, {true, -1.0, true, 3.0},
       "[CAPTURE] slot 3: peak 0.005 -> OK, sound starts 0.0s in"},
      {"no ring", nullptr, {true, -1.0, true, 10.0},
       "[CAPTURE] slot 3: peak 0.000 -> SILENT, nothing heard in last 10s"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::capture_diagnostic_line(3, c.data, c.h), c.want) << c.name;
}

class CaptureAndSave : public EngineTest {
 protected:
  std::filesystem::path bank;
  std::vector<int> callbacks;
  std::vector<std::string> log;

  void SetUp() override {
    EngineTest::SetUp();
    bank = root / "bank";
    std::filesystem::create_directories(bank);
    auto& st = engine::state();
    st.BANK_DIR.store(bank);
    st.use_wasapi_loopback.store(false);
    st._cb_last_time.store(common::monotonic());  // a live capture stream unless a test says otherwise
    engine::set_capture_callback([this](int s) { callbacks.push_back(s); });
    engine::set_log_callback([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override {
    engine::set_capture_callback(nullptr);
    engine::set_log_callback(nullptr);
    EngineTest::TearDown();
  }
  // A ring whose frame i holds `value` times (i % 1000) / 1000, next write at `pos`.
  void fill_ring(float value, std::size_t pos) {
    auto ring = std::make_shared<std::vector<float>>(RING_FRAMES);
    for (std::size_t i = 0; i < RING_FRAMES; ++i) (*ring)[i] = value * static_cast<float>(i % 1000) / 1000.0f;
    auto& st = engine::state();
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = ring;
    st.mic_ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
    st.write_pos = pos;
  }
  engine::ClipPtr slot(int s) {
    std::lock_guard<std::mutex> lk(engine::state().rb_lock);
    return engine::state().slots[static_cast<std::size_t>(s)];
  }
};

TEST_F(CaptureAndSave, StoresTheFadedClipWritesItsFileAndForgetsTheCaches) {
  auto& st = engine::state();
  common::ManualClock clock(100.0);
  clock.install();
  st._cb_last_time.store(99.98);
  fill_ring(0.8f, 1000);
  auto some_clip = std::make_shared<const engine::Clip>(10, 0.1f);
  st._pitch_cache[{3, -4}] = some_clip;
  st._pitch_cache[{3, 4}] = some_clip;
  st._pitch_cache[{5, 4}] = some_clip;
  st.slot_volumes[3] = 1.5;
  st.slot_volumes[5] = 0.5;

  capture_stdout();
  engine::capture_and_save(3);
  EXPECT_EQ(stdout_text(), "Saved slot 3\nCaptured slot 3\n");

  engine::ClipPtr expected = engine::apply_fade(engine::grab_last(3.0));
  ASSERT_TRUE(slot(3));
  EXPECT_EQ(*slot(3), *expected);
  EXPECT_EQ(slot(3)->front(), 0.0f);
  EXPECT_EQ(slot(3)->back(), 0.0f);
  EXPECT_EQ(read_bytes(bank / "slot3.wav"), engine::slot_wav_bytes(expected->data(), expected->size()));

  EXPECT_EQ(st._pitch_cache.count({3, -4}) + st._pitch_cache.count({3, 4}), 0u);
  EXPECT_EQ(st._pitch_cache.count({5, 4}), 1u);
  EXPECT_EQ(st.slot_volumes.count(3), 0u);
  EXPECT_EQ(st.slot_volumes.count(5), 1u);
  EXPECT_EQ(callbacks, std::vector<int>{3});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "[CAPTURE] slot 3: peak 0.799, stream 0.0s ago -> OK, sound starts 0.0s in");
}

TEST_F(CaptureAndSave, LoudSamplesStayInMemoryAndAreLimitedInTheFile) {
  auto& st = engine::state();
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 1.3f);
  }
  st.play_seconds.store(0.01);  // 480 frames: too short for the fades
  capture_stdout();
  engine::capture_and_save(0);
  stdout_text();
  ASSERT_EQ(slot(0)->size(), 480u);
  EXPECT_EQ(slot(0)->back(), 1.3f);
  std::string bytes = read_bytes(bank / "slot0.wav");
  ASSERT_EQ(bytes.size(), 44u + 960u);
  EXPECT_EQ(bytes.substr(44, 2), std::string("\xff\x7f", 2));
}

TEST_F(CaptureAndSave, AClipShorterThanOneFrameWritesAnEmptyRecording) {
  fill_ring(0.5f, 10);
  engine::state().play_seconds.store(1.0 / 96000.0);
  capture_stdout();
  engine::capture_and_save(9);
  EXPECT_EQ(stdout_text(), "Saved slot 9\nCaptured slot 9\n");
  ASSERT_TRUE(slot(9));
  EXPECT_TRUE(slot(9)->empty());
  EXPECT_EQ(read_bytes(bank / "slot9.wav"), engine::slot_wav_bytes(nullptr, 0));
}

// A dead source leaves the slot and its file as they were, and the reason says what the slot
// holds: its previous recording (in memory, on disk or both), nothing, or a folder where its
// file belongs.
TEST_F(CaptureAndSave, ADeadCaptureStreamLeavesTheSlotAsItWasAndSaysWhatItHolds) {
  struct Dead {
    const char* name;
    std::function<void()> arrange;
    std::string verdict;
  };
  const std::vector<Dead> deaths = {
      {"no ring yet", [] { engine::state()._cb_last_time.store(0.0); },
       "[CAPTURE] slot 2: peak 0.000, stream silent -> STREAM DEAD"},
      {"no block for 2.5 s", [this] { fill_ring(0.5f, 0); engine::state()._cb_last_time.store(97.5); },
       "[CAPTURE] slot 2: peak 0.500, stream 2.5s ago -> STREAM DEAD"},
      {"no block ever", [this] { fill_ring(0.0f, 0); engine::state()._cb_last_time.store(0.0); },
       "[CAPTURE] slot 2: peak 0.000, stream silent -> STREAM DEAD"},
      {"loopback thread ended", [this] { fill_ring(0.5f, 0); engine::state().use_wasapi_loopback.store(true); },
       "[CAPTURE] slot 2: peak 0.500 -> STREAM DEAD"},
  };
  enum class Disk { Nothing, File, Folder };
  struct Held {
    const char* name;
    bool clip;
    Disk disk;
    std::string keeps;
  };
  const std::string folder = "a folder named slot2.wav stands where the recording belongs";
  const std::vector<Held> holdings = {
      {"clip and file", true, Disk::File, "the slot keeps its previous recording"},
      {"a file that did not load", false, Disk::File, "the slot keeps its previous recording"},
      {"a clip whose file has gone", true, Disk::Nothing, "the slot keeps its previous recording"},
      {"nothing", false, Disk::Nothing, "the slot stays empty"},
      {"a folder in the file's place", false, Disk::Folder, "the slot stays empty; " + folder},
      {"a clip and a folder in its file's place", true, Disk::Folder,
       "the slot keeps its previous recording until it is loaded again; " + folder},
  };
  common::ManualClock clock(100.0);
  clock.install();
  std::vector<std::tuple<int, std::string, bool>> errors;
  engine::set_capture_error_callback(
      [&](int s, const std::string& why, bool kept) { errors.emplace_back(s, why, kept); });
  auto& st = engine::state();
  const auto file = bank / "slot2.wav";
  for (const Dead& d : deaths) {
    for (const Held& h : holdings) {
      // Every way of dying with a full slot, and every holding with one way of dying.
      if (h.name != holdings[0].name && d.name != deaths[1].name) continue;
      SCOPED_TRACE(std::string(d.name) + ", " + h.name);
      errors.clear();
      {
        std::lock_guard<std::mutex> lk(st.rb_lock);
        st.ring_buffer.reset();
        st.mic_ring_buffer.reset();
      }
      st._cb_last_time.store(100.0);
      st.use_wasapi_loopback.store(false);
      d.arrange();
      std::filesystem::remove_all(file);
      if (h.disk == Disk::File) write_bytes(file, "old recording");
      if (h.disk == Disk::Folder) std::filesystem::create_directory(file);
      auto old = h.clip ? std::make_shared<const engine::Clip>(100, 0.2f) : nullptr;
      {
        std::lock_guard<std::mutex> lk(st.rb_lock);
        st.slots[2] = old;
      }
      callbacks.clear();
      log.clear();
      capture_stdout();
      engine::capture_and_save(2);
      EXPECT_EQ(stdout_text(), "");
      EXPECT_EQ(slot(2), old);
      if (h.disk == Disk::File) {
        EXPECT_EQ(read_bytes(file), "old recording");
      }
      EXPECT_EQ(std::filesystem::exists(file), h.disk != Disk::Nothing);
      EXPECT_TRUE(callbacks.empty());
      const std::string why = "the capture stream is not running; " + h.keeps;
      EXPECT_EQ(log, (std::vector<std::string>{d.verdict, "[ERROR] Capture of slot 2 not saved: " + why}));
      // The window hears of it, as of any capture that did not reach its file.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_tuple(2, why, false));
    }
  }
  std::filesystem::remove_all(file);
  engine::set_capture_error_callback(nullptr);
}

// A capture that heard nothing never takes the place of what a slot holds (its clip, its
// file, its gain file and its backup stay, and the kept callback is told); an empty slot
// takes it, told as silent. A capture with sound replaces the clip and its gain file goes.
TEST_F(CaptureAndSave, ACaptureThatHeardNothingLeavesTheSlotAsItWas) {
  struct Case {
    const char* name;
    float ring;  // the ring's level: 0 is a silent capture
    float held;  // the slot's clip before (negative: none)
    bool file;   // the slot's file is there ("old recording")
    bool kept;   // the slot was left as it was
  };
  const std::vector<Case> cases = {
      {"silence over a clip", 0.0f, 0.3f, true, true},
      {"silence over a clip whose file has gone", 0.0f, 0.3f, false, true},
      {"silence over a file the store did not load", 0.0f, -1.0f, true, true},
      {"silence over silence", 0.0f, 0.0f, true, true},
      {"silence into an empty slot", 0.0f, -1.0f, false, false},
      {"sound over a clip", 0.5f, 0.3f, true, false},
      // below the silence mark but not nothing: a whisper is saved, told as silent
      {"a whisper over a clip", 0.002f, 0.3f, true, false},
  };
  const auto file = bank / "slot6.wav";
  const auto backup = bank / "slot6_backup.wav";
  const auto gain = bank / "slot6_volume.txt";
  std::vector<bool> silent_told;
  std::vector<int> kept_told;
  engine::set_capture_callback([&](int) { silent_told.push_back(engine::captured_silent()); });
  engine::set_capture_kept_callback([&](int s) { kept_told.push_back(s); });
  std::vector<std::string> errors;
  engine::set_capture_error_callback([&](int, const std::string& why, bool) { errors.push_back(why); });
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_ring(c.ring, 0);
    std::filesystem::remove_all(file);
    write_bytes(backup, "earlier backup");
    write_bytes(gain, "30");
    engine::ClipPtr held;
    if (c.file) {
      write_bytes(file, "old recording");
      std::filesystem::last_write_time(file, old_time);
    }
    if (c.held >= 0.0f) held = std::make_shared<const engine::Clip>(100, c.held);
    {
      std::lock_guard<std::mutex> lk(engine::state().rb_lock);
      engine::state().slots[6] = held;
    }
    silent_told.clear();
    kept_told.clear();
    errors.clear();
    capture_stdout();
    engine::capture_and_save(6);
    const std::string out = stdout_text();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(read_bytes(backup), "earlier backup");  // no path of a capture writes the backup
    if (c.kept) {
      EXPECT_EQ(slot(6), held);
      EXPECT_TRUE(silent_told.empty());
      EXPECT_EQ(kept_told, std::vector<int>{6});
      EXPECT_EQ(out, "Capture of slot 6 heard nothing; the clip was kept\n");
      EXPECT_EQ(std::filesystem::exists(file), c.file);
      if (c.file) {
        EXPECT_EQ(read_bytes(file), "old recording");
      }
      EXPECT_EQ(read_bytes(gain), "30");
    } else {
      EXPECT_NE(slot(6), held);
      EXPECT_EQ(silent_told, std::vector<bool>{c.ring < 0.005f});
      EXPECT_TRUE(kept_told.empty());
      EXPECT_EQ(read_bytes(file).size(), 44u + 2u * 144000u);
      EXPECT_FALSE(std::filesystem::exists(gain));  // the new clip plays at 100 %
    }
  }
  EXPECT_FALSE(engine::captured_silent());  // told only while the callback runs
  std::filesystem::remove_all(file);
  std::filesystem::remove_all(backup);
  std::filesystem::remove_all(gain);
  engine::set_capture_error_callback(nullptr);
  engine::set_capture_kept_callback(nullptr);
}

// The evening that lost a clip: a heard clip in slot 6, a capture with nothing playing, then a
// trim save with no edit and a remix save into the same slot. The heard clip stays the slot's
// (and its backup's), never the silence.
TEST_F(CaptureAndSave, AHeardClipOutlivesASilentCaptureAndTheEditorsSaves) {
  const auto file = bank / "slot6.wav";
  const auto backup = bank / "slot6_backup.wav";
  engine::Clip heard(4800);
  for (std::size_t i = 0; i < heard.size(); ++i) heard[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 48000.0f);
  write_bytes(file, engine::slot_wav_bytes(heard.data(), heard.size()));
  engine::reload_slot(6);
  ASSERT_TRUE(slot(6));
  fill_ring(0.0f, 0);
  capture_stdout();
  engine::capture_and_save(6);
  stdout_text();
  EXPECT_EQ(read_bytes(file), engine::slot_wav_bytes(heard.data(), heard.size()));

  const std::vector<double> samples(heard.begin(), heard.end());
  const auto as_heard = [&](const std::filesystem::path& p) {
    int rate = 0;
    const trim_editor::EditorClip<double> c = trim_editor::read_sound_file(p, rate);
    if (c.data.size() != samples.size()) return false;
    for (std::size_t i = 0; i < samples.size(); ++i)
      if (std::fabs(c.data[i] - samples[i]) > 1e-3) return false;
    return true;
  };
  const auto keep_newer = [](const engine::RecordingVersion&) { return false; };
  engine::RecordingVersion read = engine::recording_version(file);
  ASSERT_TRUE(trim_editor::save_slot_unless_kept(bank, 6, trim_editor::flat_clip<double>(std::vector<double>(samples)),
                                                 48000, 100, read, keep_newer));
  EXPECT_TRUE(as_heard(file));
  EXPECT_TRUE(as_heard(backup));
  read = engine::recording_version(file);
  // The remix lab's save writes through the same gated save, from its float mix.
  ASSERT_TRUE(trim_editor::save_slot_unless_kept(bank, 6, trim_editor::flat_clip<float>(std::vector<float>(heard)),
                                                 48000, 100, read, keep_newer));
  EXPECT_TRUE(as_heard(file));
  EXPECT_TRUE(as_heard(backup));
  std::filesystem::remove(file);
  std::filesystem::remove(backup);
  std::filesystem::remove(bank / "slot6_volume.txt");
}

TEST_F(CaptureAndSave, AReadOnlyRecordingIsReplaced) {
  fill_ring(0.5f, 0);
  const auto p = bank / "slot3.wav";
  write_bytes(p, "old recording");
  ::chmod(p.c_str(), 0444);
  capture_stdout();
  engine::capture_and_save(3);
  EXPECT_EQ(stdout_text(), "Saved slot 3\nCaptured slot 3\n");
  EXPECT_EQ(read_bytes(p).size(), 44u + 2u * 144000u);
}

// The reason ends with what the slot is once it is loaded from its file again: the previous
// recording where the failed write left the file, else empty.
TEST_F(CaptureAndSave, AFileThatCannotBeWrittenKeepsTheClipInMemoryAndIsNotReportedAsSaved) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> arrange;
    std::string error;
    std::string keeps;
  };
  const std::string gone = "no earlier recording is on disk, so the slot is empty once it is loaded again";
  const std::vector<Case> cases = {
      {"no profile folder set", [](const std::filesystem::path&) { engine::state().BANK_DIR.store(std::nullopt); },
       "Save error: no profile folder is set\n", gone},
      {"profile folder missing",
       [](const std::filesystem::path& root) { engine::state().BANK_DIR.store(root / "missing"); },
       "Save error: cannot write ", gone},
      // The file system refuses the data half way, as a full disk does.
      {"no room for the data",
       [](const std::filesystem::path&) {
         ::signal(SIGXFSZ, SIG_IGN);
         struct rlimit small{4096, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       "Save error: cannot write ", "the file still holds the previous recording"},
      {"no room, no earlier file",
       [](const std::filesystem::path& root) {
         std::filesystem::remove(root / "bank" / "slot4.wav");
         ::signal(SIGXFSZ, SIG_IGN);
         struct rlimit small{4096, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       "Save error: cannot write ", gone},
      {"a folder in the file's place",
       [](const std::filesystem::path& root) {
         std::filesystem::remove(root / "bank" / "slot4.wav");
         std::filesystem::create_directory(root / "bank" / "slot4.wav");
       },
       "Save error: ",
       "a folder named slot4.wav stands where the recording belongs, so the slot is empty once it is loaded again"},
  };
  std::vector<std::tuple<int, std::string, bool>> errors;
  engine::set_capture_error_callback(
      [&](int s, const std::string& why, bool kept) { errors.emplace_back(s, why, kept); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill_ring(0.5f, 0);
    std::filesystem::remove_all(bank / "slot4.wav");
    write_bytes(bank / "slot4.wav", "old recording");
    c.arrange(root);
    const bool had_file = std::filesystem::is_regular_file(bank / "slot4.wav");
    callbacks.clear();
    log.clear();
    errors.clear();
    capture_stdout();
    engine::capture_and_save(4);
    struct rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
    ::signal(SIGXFSZ, SIG_DFL);
    engine::state().BANK_DIR.store(bank);
    std::string out = stdout_text();
    EXPECT_EQ(out.rfind(c.error, 0), 0u) << out;
    EXPECT_EQ(out.find("Captured slot"), std::string::npos);
    EXPECT_TRUE(callbacks.empty());
    ASSERT_TRUE(slot(4));
    EXPECT_EQ(slot(4)->size(), 144000u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("[ERROR] Capture of slot 4 kept in memory only: slot4.wav could not be written (", 0), 0u)
        << log[1];
    // The window hears of it once, with the reason and what the slot is left with; the old
    // recording is kept whole.
    ASSERT_EQ(errors.size(), 1u);
    const std::string& why = std::get<1>(errors[0]);
    EXPECT_EQ(std::get<0>(errors[0]), 4);
    EXPECT_NE(why.find(out.substr(std::string("Save error: ").size(), 20)), std::string::npos) << why;
    EXPECT_TRUE(why.size() > c.keeps.size() && why.compare(why.size() - c.keeps.size() - 3, std::string::npos,
                                                           "); " + c.keeps) == 0)
        << why;
    EXPECT_EQ(log[1].substr(log[1].size() - c.keeps.size()), c.keeps);
    EXPECT_TRUE(std::get<2>(errors[0]));
    if (had_file) {
      EXPECT_EQ(read_bytes(bank / "slot4.wav"), "old recording");
    }
    for (const auto& e : std::filesystem::directory_iterator(bank))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  std::filesystem::remove_all(bank / "slot4.wav");
  engine::set_capture_error_callback(nullptr);
}

TEST_F(CaptureAndSave, AFailingCallbackIsReportedAfterTheCapture) {
  fill_ring(0.5f, 0);
  engine::set_capture_callback([](int) { throw std::runtime_error("statistics are locked"); });
  capture_stdout();
  engine::capture_and_save(1);
  EXPECT_EQ(stdout_text(), "Saved slot 1\nCaptured slot 1\n[ERROR] Capture callback failed: statistics are locked\n");
  EXPECT_TRUE(slot(1));
}

TEST_F(CaptureAndSave, SlotNumbersOutsideTheTenSlotsAreRefused) {
  fill_ring(0.5f, 0);
  EXPECT_THROW(engine::capture_and_save(10), std::out_of_range);
  EXPECT_THROW(engine::capture_and_save(-1), std::out_of_range);
  EXPECT_FALSE(std::filesystem::exists(bank / "slot10.wav"));
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string head = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) return std::stol(line.substr(head.size()));
  return -1;
}

// The copy a slot keeps before it is replaced is made in pieces: a recording of 64 MB is
// copied byte for byte with its time, at a cost in memory of a few pieces (measured in a
// process of its own), over an earlier copy whose permissions it keeps; a recording that
// cannot be read leaves the earlier copy and nothing beside it.
TEST_F(CaptureAndSave, ASlotsBackupIsCopiedInPieces) {
  const auto recording = bank / "slot2.wav";
  const auto backup = bank / "slot2_backup.wav";
  constexpr std::size_t kBytes = 64u << 20;
  {
    std::ofstream out(recording, std::ios::binary);
    std::string piece(1 << 20, '\0');
    for (std::size_t i = 0; i < kBytes / piece.size(); ++i) {
      for (std::size_t k = 0; k < piece.size(); k += 4096) piece[k] = static_cast<char>(i + k / 4096);
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }
  write_bytes(backup, "earlier backup");
  ::chmod(backup.c_str(), 0640);
  const pid_t child = ::fork();
  if (child == 0) {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rest = status_kb("VmRSS");
    std::string error;
    const bool ok = engine::write_slot_backup(recording, backup, &error);
    const long grew = status_kb("VmHWM") - rest;
    ::_exit(!ok ? 1 : grew > (8L << 10) ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: failed, 2: grew by more than 8 MB; " << status;
  EXPECT_TRUE(read_bytes(backup) == read_bytes(recording));
  EXPECT_EQ(std::filesystem::last_write_time(backup), std::filesystem::last_write_time(recording));
  struct stat st {};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  write_bytes(backup, "earlier backup");
  std::string error;
  EXPECT_FALSE(engine::write_slot_backup(bank / "slot7.wav", backup, &error));
  EXPECT_NE(error.find("slot7.wav"), std::string::npos) << error;
  EXPECT_EQ(read_bytes(backup), "earlier backup");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(bank)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"slot2.wav", "slot2_backup.wav"}));
  std::filesystem::remove(recording);
  std::filesystem::remove(backup);
}

}  // namespace
}  // namespace vorlix::test
