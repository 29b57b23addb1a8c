// The slot store on real files: layouts converted on load, the reload of the recording
// format, the gain files with their modification-time rule, and the pitch cache.
#include <chrono>
#include <thread>

#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

using SlotsTest = PlaybackTest;

// Waits until the pitch cache holds `count` entries (the pre-computation runs on threads).
bool wait_cache_size(std::size_t count) {
  // Gives up after 1000 looks with 5 ms between them, so a count that is never reached costs at
  // least 5 s and then returns false. The size must match exactly: a cache that already holds more
  // than `count` entries keeps this waiting.
  for (int i = 0; i < 1000; ++i) {
    {
      // The inner block ends the lock before the sleep; held across it, the lock would keep the
      // pre-computing threads from storing the entries waited for.
      std::lock_guard<std::mutex> lk(engine::state()._pitch_cache_lock);
      if (engine::state()._pitch_cache.size() == count) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void set_mtime(const std::filesystem::path& p, int seconds_from_now) {
  // Fixed at the first call and shared by all later ones, so two files set with the same offset
  // get equal times and offsets 0 and 10 lie exactly 10 s apart, however long the test takes
  // between the calls.
  static const auto base = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(p, base + std::chrono::seconds(seconds_from_now));
}

TEST_F(SlotsTest, StereoAt44100LoadsAsMonoAt48000ByEitherLoader) {
  std::vector<float> stereo;
  // One second of sound, two samples per frame: the mean of 0.5 and -0.1 is 0.2, and 44100 frames
  // become 48000 at the new rate, give or take one for rounding. The sample checked, 24000, is in
  // the middle, away from what resampling does at the ends.
  for (int i = 0; i < 44100; ++i) {
    stereo.push_back(0.5f);
    stereo.push_back(-0.1f);
  }
  write_wav(bank / "slot3.wav", stereo, 2, 44100, SF_FORMAT_FLOAT);
  capture_stdout();
  engine::load_slots();
  EXPECT_NE(stdout_text().find("Loaded 1 slot(s)"), std::string::npos);
  auto clip = engine::get_slot_copy(3);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(static_cast<double>(clip->size()), 48000.0, 1.0);
  EXPECT_NEAR((*clip)[24000], 0.2f, 1e-3);  // the mean of the channels

  engine::reload_slot(3);
  auto again = engine::get_slot_copy(3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), clip->size());
  EXPECT_NEAR((*again)[24000], 0.2f, 1e-3);
}

TEST_F(SlotsTest, ReloadReadsTheRecordingFormatDividingBy32767) {
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 48000;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open((bank / "slot0.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // The two extremes tell the divisor: 32767 / 32767 is exactly 1.0, where 32768 would give
  // 0.99997, and -32768 / 32767 is about -1.00003, so the result must not be clamped to -1 either.
  short pcm[] = {32767, -32768, 0};
  sf_writef_short(f, pcm, 3);
  sf_close(f);
  engine::reload_slot(0);
  auto clip = engine::get_slot_copy(0);
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->size(), 3u);
  EXPECT_FLOAT_EQ((*clip)[0], 1.0f);
  EXPECT_FLOAT_EQ((*clip)[1], static_cast<float>(-32768.0 / 32767.0));
}

TEST_F(SlotsTest, EmptyMissingAndBrokenFiles) {
  // A valid header with no frames counts as loaded, which is why the log says 1 slot although slot
  // 2 fails.
  write_wav(bank / "slot1.wav", {}, 1, 48000);
  write_bytes(bank / "slot2.wav", "not a sound file");
  capture_stdout();
  engine::load_slots();
  std::string out = stdout_text();
  EXPECT_NE(out.find("Loaded 1 slot(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("Load error slot 2: "), std::string::npos) << out;
  auto empty = engine::get_slot_copy(1);
  ASSERT_TRUE(empty);  // an empty clip, not an empty slot
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(engine::get_slot_copy(2));
  EXPECT_FALSE(engine::get_slot_copy(4));
  EXPECT_TRUE(wait_cache_size(0));

  std::filesystem::remove_all(bank);
  std::filesystem::create_directories(bank);
  capture_stdout();
  engine::load_slots();
  EXPECT_NE(stdout_text().find("Loaded 0 slot(s)"), std::string::npos);
}

// A 16-bit mono 48 kHz WAV whose data chunk holds `frames` frames of silence, made sparse:
// it takes no disk space, whatever its length.
void write_sparse_wav(const std::filesystem::path& p, std::uint64_t frames) {
  // Two bytes per frame. The sizes in the header are 32 bits wide, so `frames` has to stay below
  // about 2.1 billion; the 1,000,000,000 used below gives 2,000,000,000 bytes and fits.
  const std::uint32_t data = static_cast<std::uint32_t>(frames * 2);
  // WAV stores numbers low byte first; shifting writes them so on any host: 48000 (0xBB80) becomes
  // 80 BB 00 00.
  auto le32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto le16 = [](std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
  };
  std::string h = "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file: the 44-byte header counts as 36, plus
  // the data.
  le32(h, 36 + data);
  h += "WAVEfmt ";
  le32(h, 16);
  le16(h, 1);
  le16(h, 1);
  le32(h, 48000);
  // Bytes per second: 48000 frames of 2 bytes. It has to agree with the rate before it and the
  // frame size after it.
  le32(h, 96000);
  le16(h, 2);
  le16(h, 16);
  h += "data";
  le32(h, data);
  write_bytes(p, h);
  // Growing the file past its header adds bytes that read as zero, so the length on disk agrees
  // with the one the header states.
  std::filesystem::resize_file(p, h.size() + data);
}

// A file longer than a slot holds is refused on its header, before any sample is read (a
// sparse 2 GB file took the process past 3 GB at every start), by both loaders; the other
// slots load, and the file is named to the slot-error callback, all of a load at once.
TEST_F(SlotsTest, AFileLongerThanASlotHoldsIsNotLoadedAndIsReported) {
  // One outer entry per call of the callback, one inner entry per file refused: this tells a
  // single report of three files from three reports.
  std::vector<std::vector<engine::SlotLoadError>> told;
  engine::set_slot_error_callback([&](const std::vector<engine::SlotLoadError>& e) { told.push_back(e); });
  write_sparse_wav(bank / "slot1.wav", 1'000'000'000);  // about 2 GB, 5.8 hours
  // One second over the limit: 661 s at 48000 frames each, 31,728,000 frames.
  write_sparse_wav(bank / "slot2.wav", static_cast<std::uint64_t>((engine::MAX_SLOT_SECONDS + 1) * 48000));
  write_bytes(bank / "slot5.wav", "not a sound file");
  write_wav(bank / "slot3.wav", std::vector<float>(4800, 0.25f), 1, 48000);
  capture_stdout();
  engine::load_slots();
  const std::string out = stdout_text();
  EXPECT_NE(out.find("Loaded 1 slot(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("Load error slot 1: 'slot1.wav' is too long for a slot"), std::string::npos) << out;
  EXPECT_TRUE(engine::get_slot_copy(3));
  for (int s : {1, 2, 5}) EXPECT_FALSE(engine::get_slot_copy(s)) << s;
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(told[0].size(), 3u);
  EXPECT_EQ(told[0][0].slot, 1);
  EXPECT_EQ(told[0][0].file, bank / "slot1.wav");
  EXPECT_EQ(told[0][1].slot, 2);
  EXPECT_NE(told[0][1].why.find("661 s; a slot holds at most 660 s"), std::string::npos) << told[0][1].why;
  EXPECT_EQ(told[0][2].slot, 5);

  // Of the two reloads only slot 2 may report; slot 3 loads, so one call in all is expected.
  told.clear();
  engine::reload_slot(2);
  engine::reload_slot(3);
  EXPECT_FALSE(engine::get_slot_copy(2));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].at(0).slot, 2);
  // The callback refers to the local `told`, so it has to be removed before the test returns.
  engine::set_slot_error_callback(nullptr);
  wait_for_preparation();
}

TEST_F(SlotsTest, GainFileRules) {
  struct Case {
    const char* text;
    int wav_age;  // seconds relative to the gain file (positive: the recording is newer)
    double expected;
  };
  // The text is a whole percentage divided by 100 and held to 0.0 to 2.0: 250 gives 2.0, -20 gives
  // 0.0. Space around the number is accepted, but "150.0" and "abc" fall back to 1.0. A recording
  // newer than the gain file also gives 1.0; with equal times the file still counts.
  for (const Case& c : {Case{"150", -10, 1.5}, Case{"150", 10, 1.0}, Case{" 57\n", 0, 0.57}, Case{"150.0", -10, 1.0},
                        Case{"250", -10, 2.0}, Case{"5000", -10, 2.0}, Case{"-20", -10, 0.0},
                        Case{"200", -10, 2.0}, Case{"0", -10, 0.0}, Case{"abc", -10, 1.0}}) {
    write_bytes(bank / "slot5_volume.txt", c.text);
    write_wav(bank / "slot5.wav", {0.1f}, 1, 48000);
    // Both times are set after both writes, since writing a file renews its time.
    set_mtime(bank / "slot5_volume.txt", 0);
    set_mtime(bank / "slot5.wav", c.wav_age);
    EXPECT_DOUBLE_EQ(engine::load_slot_volume(5), c.expected) << c.text << " " << c.wav_age;
  }
  std::filesystem::remove(bank / "slot5_volume.txt");
  EXPECT_DOUBLE_EQ(engine::load_slot_volume(5), 1.0);
  engine::state().BANK_DIR.store(std::nullopt);
  EXPECT_DOUBLE_EQ(engine::load_slot_volume(5), 1.0);
}

TEST_F(SlotsTest, GainIsCachedUntilReloadedAndLogged) {
  write_wav(bank / "slot6.wav", {0.1f}, 1, 48000);
  // Puts the recording before the gain file written next; a newer recording would make the gain
  // 1.0.
  set_mtime(bank / "slot6.wav", -100);
  write_bytes(bank / "slot6_volume.txt", "57");
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(6), 0.57);
  write_bytes(bank / "slot6_volume.txt", "80");
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(6), 0.57);  // read once
  capture_stdout();
  engine::reload_slot_volume(6);
  EXPECT_EQ(stdout_text(), "[VOLUME] Slot 6 volume reloaded: 80%\n");
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(6), 0.8);
  write_bytes(bank / "slot6_volume.txt", "57");
  engine::load_slots();  // empties the gain cache
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(6), 0.57);
}

TEST_F(SlotsTest, ProfileSwitchReadsTheNewProfilesSlotsAndGains) {
  write_wav(bank / "slot2.wav", {0.1f}, 1, 48000);
  set_mtime(bank / "slot2.wav", -100);
  write_bytes(bank / "slot2_volume.txt", "200");
  engine::load_slots();
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(2), 2.0);
  // Two samples instead of one, and no gain file beside them: a clip or a cached 2.0 left over
  // from the old profile would show.
  write_wav(appdir / "profiles" / "profile_4_data" / "slot2.wav", {0.3f, 0.3f}, 1, 48000);
  capture_stdout();
  engine::set_active_profile(4);
  std::string out = stdout_text();
  EXPECT_NE(out.find("[ENGINE] Switched to profile 4, reloaded slots"), std::string::npos);
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(2), 1.0);
  EXPECT_EQ(engine::get_slot_copy(2)->size(), 2u);
}

TEST_F(SlotsTest, PitchCacheHoldsTheConfiguredShiftsPerSlot) {
  write_wav(bank / "slot4.wav", sine(4800, 440, 0.5), 1, 48000);
  write_wav(bank / "slot5.wav", sine(4800, 440, 0.5), 1, 48000);
  // With no upward shift each slot has only its -4 entry, so two slots make 2 entries; with 3 set
  // below, each has two and the count is 4.
  engine::state().pitch_up.store(0);
  engine::load_slots();
  ASSERT_TRUE(wait_cache_size(2));
  EXPECT_TRUE(engine::pitch_cache_lookup(4, -4));
  EXPECT_FALSE(engine::pitch_cache_lookup(4, 0));
  engine::state().pitch_up.store(3);
  engine::load_slots();
  ASSERT_TRUE(wait_cache_size(4));
  ClipPtr up = engine::pitch_cache_lookup(5, 3);
  ASSERT_TRUE(up);
  EXPECT_LT(up->size(), 4800u);  // higher and shorter
  engine::_invalidate_pitch_cache(4);
  EXPECT_FALSE(engine::pitch_cache_lookup(4, -4));
  EXPECT_TRUE(engine::pitch_cache_lookup(5, -4));
}

TEST_F(SlotsTest, APreComputationOfAReplacedClipStoresNothing) {
  ClipPtr old = constant_clip(4800, 0.2f);
  set_slot(7, old);
  // Read before the slot changes, as a pre-computation under way would hold it; the invalidation
  // below makes it out of date.
  const auto generation = engine::state()._pitch_gen[7].load();
  // A capture replaces the slot while the old clip is being shifted.
  set_slot(7, constant_clip(100, 0.4f));
  engine::_invalidate_pitch_cache(7);
  engine::precompute_pitch_for(7, old, generation);
  EXPECT_FALSE(engine::pitch_cache_lookup(7, -4));
  EXPECT_FALSE(engine::pitch_cache_lookup(7, 4));
  // The same slot does get its entries from the current clip, so the empty lookups above come from
  // the outdated work being refused. The lookup follows without a wait: the call must have stored
  // them when it returns.
  engine::_precompute_pitch_cache(7);
  EXPECT_TRUE(engine::pitch_cache_lookup(7, 4));
}

}  // namespace
}  // namespace vorlix::test
