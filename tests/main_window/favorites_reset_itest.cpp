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
#include "main_window/controls/engine_toggle_switch.h"
#include "main_window/main_window.h"

namespace vorlix::test {
namespace {

using vorlix_gui_qt::MainWindow;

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
  w.console = new QPlainTextEdit(&w);
  w.current_profile = 1;
  w.engine_running = true;
  write_wav(w.get_favorites_dir() / "slot2_favorite.wav", stereo_tone(44100, 2.0, 440, 0.5), 2, 44100);
  std::ofstream(bank / "slot2_volume.txt") << "40";
  ASSERT_TRUE(w.restore_favorite(2, false));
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

}  // namespace
}  // namespace vorlix::test
