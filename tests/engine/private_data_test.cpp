// What the engine keeps under the usual umask: the data folder, its logs, a profile's bank,
// a capture, the hotkey files and a converted upload are the user's only; a recording whose
// mode the user chose keeps it; a planted link never receives a converted recording.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/support/files.h"
#include "app/support/private_modes.h"
#include "common/clock.h"
#include "engine/audio_decode.h"
#include "engine/capture/capture.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/slots/slots.h"
#include "engine/support/engine_env.h"
#include "engine/vorlix_engine_embeddable.h"

namespace vorlix::test {
namespace {

namespace fs = std::filesystem;
using vorlix::testing::mode_of;
using vorlix::testing::not_private;
using vorlix::testing::put;
using vorlix::testing::ScopedUmask;
using vorlix::testing::slurp;

// A tenth of a second of a steady tone in a file of `format`, as an upload brings it.
bool write_tone(const fs::path& file, int format) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const std::vector<float> tone(2 * 4410, 0.25f);
  const bool wrote = sf_writef_float(f, tone.data(), 4410) == 4410;
  return sf_close(f) == 0 && wrote;
}

class PrivateData : public EngineTest {
 protected:
  // A ring with sound in it, as a live capture stream leaves it.
  void hear_sound() {
    auto& st = engine::state();
    st.use_wasapi_loopback.store(false);
    st._cb_last_time.store(common::monotonic());
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(engine::RING_FRAMES, 0.25f);
    st.mic_ring_buffer = std::make_shared<std::vector<float>>(engine::RING_FRAMES, 0.0f);
    st.write_pos = 0;
  }
};

TEST_F(PrivateData, TheDataFolderItsLogsABankACaptureAndTheHotkeyFilesAreTheUsersOnly) {
  ScopedUmask mask(022);
  engine::load_engine();
  engine::set_active_profile(2);
  hear_sound();
  capture_stdout();
  engine::capture_and_save(3);
  engine::capture_and_save(3);  // a second capture keeps the first as the slot's backup
  stdout_text();
  ASSERT_TRUE(hotkey_config::save_hotkeys(hotkey_config::json{{"profile_switch", "f9"}}));
  hotkey_config::save_keyboard_layout("compact");

  const fs::path bank = appdir / "profiles" / "profile_2_data";
  for (const fs::path& p : {appdir / "logs", appdir / "engine_crash.log", bank / "slot3.wav",
                            appdir / "hotkeys.json", appdir / "keyboard_layout.json"})
    EXPECT_TRUE(fs::exists(p)) << p;
  // The folder above the data folder was missing too: made the user's only as well.
  EXPECT_EQ(not_private(root / "AppData"), std::vector<std::string>{});
}

TEST_F(PrivateData, ARecordingKeepsTheModeItsOwnerGaveItThroughACaptureAndAConversion) {
  ScopedUmask mask(077);
  engine::load_engine();
  engine::set_active_profile(1);
  const fs::path bank = appdir / "profiles" / "profile_1_data";
  put(bank / "slot4.wav", "old");
  ASSERT_EQ(::chmod((bank / "slot4.wav").c_str(), 0644), 0);
  hear_sound();
  capture_stdout();
  engine::capture_and_save(4);
  stdout_text();
  EXPECT_GT(slurp(bank / "slot4.wav").size(), 44u);
  EXPECT_EQ(mode_of(bank / "slot4.wav"), 0644u);

  const fs::path source = root / "upload.flac";
  ASSERT_TRUE(write_tone(source, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  put(bank / "slot5.wav", "old");
  ASSERT_EQ(::chmod((bank / "slot5.wav").c_str(), 0640), 0);
  audio_decode::convert_to_wav(source.string(), (bank / "slot5.wav").string());
  EXPECT_GT(slurp(bank / "slot5.wav").size(), 44u);
  EXPECT_EQ(mode_of(bank / "slot5.wav"), 0640u);
}

TEST_F(PrivateData, AConversionNeverWritesThroughALinkPlantedBesideItsTarget) {
  ScopedUmask mask(022);
  const fs::path folder = root / "bank";
  ASSERT_TRUE(fs::create_directory(folder));
  const fs::path elsewhere = root / "someone_elses.wav";
  put(elsewhere, "precious");
  // The name the conversion once wrote to, taken by a link to another file.
  const fs::path target = folder / "slot1.wav";
  fs::create_symlink(elsewhere, folder / ("slot1.wav.tmp" + std::to_string(::getpid())));
  const fs::path source = root / "upload.ogg";
  ASSERT_TRUE(write_tone(source, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
  audio_decode::convert_to_wav(source.string(), target.string());
  EXPECT_EQ(slurp(elsewhere), "precious");
  EXPECT_GT(slurp(target).size(), 44u);
  EXPECT_EQ(mode_of(target), 0600u);
}

}  // namespace
}  // namespace vorlix::test
