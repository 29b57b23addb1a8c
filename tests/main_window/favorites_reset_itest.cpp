// Favorites and the reset with the engine running on the test environment's virtual devices:
// a restored favorite of another rate and channel count is reloaded by the engine and plays
// on the cable at full gain; a reset of the sliders and the recordings restarts the engine
// with empty slots and the microphone still reaching the chat.
// The engine's device helpers come first: its state header must be read before Qt's keywords.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "engine/audio_method.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace vorlix::test {
namespace {

using vorlix_gui_qt::MainWindow;
using vorlix_gui_qt::MainWindowTestAccess;

std::vector<float> stereo_tone(int rate, double seconds, double freq, double level) {
  const std::vector<float> mono = sine(static_cast<std::size_t>(seconds * rate), freq, level, rate);
  std::vector<float> out;
  for (float v : mono) out.insert(out.end(), {v, v});
  return out;
}

class FavoritesOnTheDevices : public PlaybackDevices {};

TEST_F(FavoritesOnTheDevices, ARestoredFavoriteIsReloadedAndPlaysOnTheCableAtFullGain) {
  vorlix_gui_qt::ENGINE_AVAILABLE = true;
  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  w.current_profile = 1;
  w.engine_running = true;
  write_wav(MainWindowTestAccess::get_favorites_dir(w) / "slot2_favorite.wav", stereo_tone(44100, 2.0, 440, 0.5), 2,
            44100);
  std::ofstream(bank / "slot2_volume.txt") << "40";
  ASSERT_TRUE(MainWindowTestAccess::restore_favorite(w, 2, false));
  const std::optional<engine::Clip> clip = engine::get_slot_copy(2);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(static_cast<double>(clip->size()), 96000.0, 10.0);  // 2 s of 48 kHz mono
  EXPECT_DOUBLE_EQ(engine::get_slot_volume(2), 1.0);

  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 8.0);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  engine::play_slot(2);
  cable_out.wait(1.5);
  const std::size_t end = cable_out.frames();
  const std::vector<float> heard = cable_out.span(end - 48000, end);
  EXPECT_NEAR(amplitude(heard, 440.0), 0.9 * 0.5, 0.03);  // the cable carries clips at 0.9; 40 % would be 0.18
  w.engine_running = false;
}

// The window's own engine start on the devices, with a tone played into the microphone.
class ResetOnTheDevices : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "VORLIX_TEST_MIC_FEED_SINK"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    engine::load_engine();
    vorlix_gui_qt::ENGINE_AVAILABLE = true;
    vorlix_gui_qt::AUDIO_IO_AVAILABLE = true;
    audio_method::set_method("wasapi");
    const std::filesystem::path tone = root / "mic.wav";
    write_wav(tone, sine(static_cast<std::size_t>(60 * kRate), kMicFreq, kMicLevel), 1, 48000, SF_FORMAT_FLOAT);
    std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
    std::string file = tone.string();
    char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&mic_player, "paplay", nullptr, nullptr, argv, environ), 0);
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::status_label(*w) = new QLabel(w.get());
    w->engine_toggle_btn = new vorlix_gui_qt::EngineToggleSwitch(w.get());
    w->_engine_toggle_label = new QLabel(w.get());
    w->cfg->set("auto_trim_enabled", false);
    w->cfg->set("capture_notification", false);
    w->cfg->set("mic_passthrough", true);
  }
  void TearDown() override {
    w.reset();
    engine::shutdown_engine();
    if (mic_player > 0) {
      ::kill(mic_player, SIGTERM);
      int status = 0;
      ::waitpid(mic_player, &status, 0);
    }
    EngineTest::TearDown();
  }
  bool running_within(int ms) {
    return testing_wait([&] { return w->engine_running.load(); }, ms);
  }
  template <class F>
  static bool testing_wait(F done, int ms) {
    for (int t = 0; t < ms && !done(); t += 10) QTest::qWait(10);
    return done();
  }
  pid_t mic_player = 0;
  std::unique_ptr<MainWindow> w;
};

TEST_F(ResetOnTheDevices, SlidersAndRecordingsRestartTheEngineWithEmptySlotsAndTheMicrophoneOn) {
  const std::filesystem::path bank = MainWindowTestAccess::get_active_profile_bank_dir(*w);
  write_wav(bank / "slot0.wav", sine(static_cast<std::size_t>(kRate), kClipFreq, kClipLevel), 1, 48000);
  MainWindowTestAccess::_start_engine(*w);
  ASSERT_TRUE(running_within(8000));
  ASSERT_TRUE(engine::get_slot_copy(0));

  MainWindowTestAccess::_perform_reset(*w, false, false, true, true, false);
  ASSERT_TRUE(running_within(8000));
  EXPECT_FALSE(std::filesystem::exists(bank / "slot0.wav"));
  EXPECT_FALSE(engine::get_slot_copy(0));
  EXPECT_EQ(w->cfg->get("mic_passthrough"), true);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 12.0);
  EXPECT_TRUE(wait_for_microphone(cable_out));  // the chat still hears the user
}

}  // namespace
}  // namespace vorlix::test
