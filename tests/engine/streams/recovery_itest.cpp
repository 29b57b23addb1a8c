// The engine through what a desktop does to its streams, on the test environment's sound
// server (PulseAudio or PipeWire): the server stopped and started again, and the microphone's
// source removed and added back. Every stream comes back at the monitor's next check, on its
// own device; clips reach the cable while the microphone is gone.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/support/device_support.h"
#include "test_paths.h"

namespace vorlix::test {
namespace {

constexpr double kInterval = 3.0;  // the monitor's interval in these tests
constexpr double kCapFreq = 700.0;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// scripts/testenv's `command` on this test's environment; its exit status.
int testenv(const std::string& command, const std::string& args = "") {
  return std::system(("bash " VORLIX_SOURCE_DIR "/scripts/testenv " + command + " " + std::getenv("VORLIX_TESTENV") +
                      args + " >/dev/null")
                         .c_str());
}

class RecoveryOnTheSoundServer : public PlaybackDevices {
 protected:
  RecoveryOnTheSoundServer() { monitor_interval = kInterval; }

  // Waits (at most `bound` s) until `freq` is heard at `level` over the last 0.3 s of `rec`;
  // the seconds it took, or a negative number.
  static double wait_for_tone(Recorder& rec, double freq, double level, double bound) {
    const auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < bound) {
      rec.wait(0.1);
      if (rec.frames() < 14400) continue;
      if (amplitude(rec.span(rec.frames() - 14400, rec.frames()), freq) > level * 0.8) return seconds_since(t0);
    }
    return -1.0;
  }

  // The capture stream carries sound again: a tone into the second cable lands in a capture.
  bool capture_hears(double bound) {
    auto wav = root / "cap.wav";
    write_wav(wav, sine(static_cast<std::size_t>(20 * kRate), kCapFreq, 0.4), 1, 48000, SF_FORMAT_FLOAT);
    WavPlayer tone(wav, "VORLIX_TEST_CABLEB_SINK");
    const auto t0 = std::chrono::steady_clock::now();
    engine::state().play_seconds.store(1.0);
    while (seconds_since(t0) < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine::ClipPtr got = engine::grab_last(0.5);
      if (got && got->size() == 24000 && amplitude(*got, kCapFreq) > 0.3) return true;
    }
    return false;
  }
};

TEST_F(RecoveryOnTheSoundServer, EveryStreamIsBackAtTheNextCheckAfterARestartAndNothingGoesElsewhere) {
  {
    Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
    ASSERT_TRUE(wait_for_microphone(cable_out));
  }
  ASSERT_EQ(testenv("restart-server", " --pause 2"), 0);
  WavPlayer mic(root / "mic.wav", "VORLIX_TEST_MIC_FEED_SINK");  // the old player went with the server
  Recorder speakers("Speakers Monitor", 40);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 40);
  Recorder head_out("Headphones Monitor", 40);

  // The microphone on the cable, the clip on the cable and the headphones, the capture: each
  // by the monitor's next check (the bound only keeps a failure from hanging).
  const double mic_s = wait_for_tone(cable_out, kMicFreq, kMicLevel, kInterval + 10);
  EXPECT_GE(mic_s, 0.0) << "the microphone did not come back on the cable";
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(cable_out, kClipFreq, 0.9 * kClipLevel, kInterval + 10), 0.0);
  EXPECT_GE(wait_for_tone(head_out, kClipFreq, kClipLevel, 5), 0.0);
  EXPECT_TRUE(capture_hears(kInterval + 10));
  std::printf("[ recovery ] %s: microphone on the cable %.1f s after the server was back\n",
              std::getenv("VORLIX_TESTENV_SERVER"), mic_s);
  // Nothing of ours reached the speakers (the server's default device) meanwhile.
  auto on_speakers = speakers.span(0, speakers.frames());
  EXPECT_LT(max_of(envelope(on_speakers, kMicFreq)), 0.01);
  EXPECT_LT(max_of(envelope(on_speakers, kClipFreq)), 0.01);
}

TEST_F(RecoveryOnTheSoundServer, ClipsReachTheCableWhileTheMicrophoneIsGoneAndItsSoundReturns) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 40);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  // The microphone's source and the feed under it go (a headset pulled) and come back as the
  // default source; the environment gets its microphone back however the test ends.
  bool plugged = true;
  auto plug_in = [&] {
    plugged = true;
    return testenv("plug-microphone");
  };
  struct Replug {
    std::function<int()> plug;
    bool* plugged;
    ~Replug() {
      if (!*plugged) plug();
    }
  } replug{plug_in, &plugged};
  plugged = false;
  ASSERT_EQ(testenv("unplug-microphone"), 0);
  std::this_thread::sleep_for(std::chrono::duration<double>(kInterval + 1));
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(cable_out, kClipFreq, 0.9 * kClipLevel, 3), 0.0) << "the clip did not reach the cable";
  // Back, as the headset is plugged in again.
  ASSERT_EQ(plug_in(), 0);
  const auto back = std::chrono::steady_clock::now();
  WavPlayer mic(root / "mic.wav", "VORLIX_TEST_MIC_FEED_SINK");
  const double mic_s = wait_for_tone(cable_out, kMicFreq, kMicLevel, kInterval + 10);
  EXPECT_GE(mic_s, 0.0) << "the microphone did not come back on the cable";
  std::printf("[ recovery ] %s: microphone back on the cable %.1f s after its source\n",
              std::getenv("VORLIX_TESTENV_SERVER"), seconds_since(back));
}

}  // namespace
}  // namespace vorlix::test
