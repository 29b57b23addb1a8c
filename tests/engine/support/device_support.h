// The engine on the test environment's virtual devices: the engine runs on the cable, the
// headphones and the microphone (a tone played into the microphone's feed), and what reaches
// the cable's output and the headphones' monitor is recorded and measured.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "device_audio.h"
#include "playback_support.h"
#include "testenv_commands.h"

extern char** environ;

namespace vorlix::test {

class PlaybackDevices : public PlaybackTest {
 protected:
  pid_t mic_player = 0;
  std::optional<int> cable, headphones, microphone, cable_b;
  // The stream monitor's interval for this test's engine (0: the default). Set before the
  // start, since the monitor's first wait takes the interval in force when its thread begins.
  double monitor_interval = 0;
  // The capture method of this test's engine: the second cable's input stream ("ab"), or the
  // recorder of the default output's monitor ("wasapi"). Set before the start.
  bool wasapi = false;

  void SetUp() override {
    PlaybackTest::SetUp();
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    cable = device("CABLE Input (VB-Audio Virtual Cable)", false);
    headphones = device("Headphones", false);
    microphone = device("Microphone", true);
    cable_b = device("CABLE-B Output (VB-Audio Cable B)", true);
    ASSERT_TRUE(cable && headphones && microphone && cable_b);
    // The microphone: a long tone played into its feed.
    auto tone = root / "mic.wav";
    write_wav(tone, sine(static_cast<std::size_t>(60 * kRate), kMicFreq, kMicLevel), 1, 48000, SF_FORMAT_FLOAT);
    std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
    std::string file = tone.string();
    char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&mic_player, "paplay", nullptr, nullptr, argv, environ), 0);
    // The clip of slot 0 and the engine on the virtual devices.
    write_wav(bank / "slot0.wav", sine(static_cast<std::size_t>(2 * kRate), kClipFreq, kClipLevel), 1, 48000,
              SF_FORMAT_FLOAT);
    engine::state().use_wasapi_loopback.store(wasapi);
    engine::steps().setup_hotkeys = [] {};
    if (monitor_interval > 0) engine::playback_timing().monitor_interval.store(monitor_interval);
    engine::init_engine(cable, headphones, microphone, cable_b);
    ASSERT_TRUE(engine::state()._passthrough_stream.load());
    ASSERT_TRUE(engine::state()._local_out_stream.load());
  }

  void TearDown() override {
    engine::shutdown_engine();
    if (mic_player > 0) {
      ::kill(mic_player, SIGTERM);
      int status = 0;
      ::waitpid(mic_player, &status, 0);
    }
    PlaybackTest::TearDown();
  }
};

}  // namespace vorlix::test
