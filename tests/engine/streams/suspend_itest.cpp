// The capture through a suspend and resume of the recorded device while it plays, on the test
// environment's sound server (PulseAudio or PipeWire), with both capture methods: the recorder
// of the default output's monitor ("wasapi") and the input stream on the second cable ("ab").
// PipeWire hands a record stream that stayed open across such a suspend nothing but zeros; the
// monitor finds the capture deaf (a second recording of its source hears the tone), builds it
// again within 2 s of the capture's frames and says so once. Each is judged on the frames the
// capture wrote after the event.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/support/capture_log.h"
#include "engine/support/device_support.h"
#include "engine/support/testenv_commands.h"

namespace vorlix::test {
namespace {

constexpr double kFreq = 640.0, kLevel = 0.4;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The parameter: the "wasapi" method (true) or the "ab" method.
class SuspendOnTheSoundServer : public PlaybackDevices, public ::testing::WithParamInterface<bool> {
 protected:
  SuspendOnTheSoundServer() {
    monitor_interval = 10.0;  // only the server's events can bring the capture back sooner
    wasapi = GetParam();
  }

  // The sink whose sound the capture records: the default output, or the second cable.
  static std::string recorded_sink() {
    return GetParam() ? std::string(std::getenv("VORLIX_TEST_SPEAKERS_SINK")) : std::getenv("VORLIX_TEST_CABLEB_SINK");
  }

  std::filesystem::path tone() {
    auto wav = root / "suspend_tone.wav";
    write_wav(wav, sine(static_cast<std::size_t>(40 * kRate), kFreq, kLevel), 1, 48000, SF_FORMAT_FLOAT);
    return wav;
  }

  // The gap the capture left after `mark` (where the ring's writers stood at the event): the
  // seconds of frames written since it before a 0.2-s window that holds the tone, judged on
  // those frames alone (the ring's newest frames would still hold the tone from before the
  // event when the capture records nothing after it). Negative when none holds it within
  // `bound` s of waiting.
  static double capture_hears(std::size_t mark, double bound) {
    constexpr std::size_t kWin = 9600;
    const auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < bound) {
      const std::vector<float> after = frames_since(mark);
      for (std::size_t at = 0; at + kWin <= after.size(); at += kWin / 4)
        if (amplitude(std::vector<float>(after.begin() + at, after.begin() + at + kWin), kFreq) > 0.75 * kLevel)
          return static_cast<double>(at) / kRate;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1.0;
  }
};

TEST_P(SuspendOnTheSoundServer, ACaptureHoldsWhatTheDevicePlaysSoonAfterASuspendAndResumeWhileItPlays) {
  EngineLog log;
  WavPlayer playing(tone(), WavPlayer::Sink{recorded_sink()});
  ASSERT_GE(capture_hears(ring_mark(), 10), 0.0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::size_t mark = ring_mark();
    ASSERT_EQ(std::system(("pactl suspend-sink " + recorded_sink() + " 1").c_str()), 0);
    ASSERT_EQ(std::system(("pactl suspend-sink " + recorded_sink() + " 0").c_str()), 0);
    const double gap_s = capture_hears(mark, 6.0);
    std::printf("[ suspend ] %s, %s: %.2f s of the capture after the suspend and resume before the tone\n",
                std::getenv("VORLIX_TESTENV_SERVER"), GetParam() ? "wasapi" : "ab", gap_s);
    EXPECT_GE(gap_s, 0.0) << "the capture stayed silent";
    EXPECT_LE(gap_s, 2.0);
    // Told once per silence, in one line; no outage.
    EXPECT_LE(log.count("[STREAM_MONITOR] Capture hears only silence"), round + 1);
    EXPECT_EQ(log.count("[STREAM_MONITOR] Capture stream died"), 0);
    EXPECT_EQ(log.count("[STREAM_MONITOR] Loopback capture stopped"), 0);
    // Past the rebuild, before the next round.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// The test environment's restart ends with a suspend and resume of every sink, as a desktop's
// start-up can: a recorder rebuilt before it must not be left deaf to what plays after.
TEST_P(SuspendOnTheSoundServer, ACaptureHoldsWhatTheDevicePlaysSoonAfterAServerRestart) {
  EngineLog log;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(testenv("restart-server", " --pause 1"), 0);
    const std::size_t mark = ring_mark();
    const auto back = std::chrono::steady_clock::now();
    WavPlayer playing(tone(), WavPlayer::Sink{recorded_sink()});
    const double heard_s = capture_hears(mark, 4.0);
    std::printf("[ suspend ] %s, %s: a capture holds the tone %.2f s after the server was back (%.2f s of frames)\n",
                std::getenv("VORLIX_TESTENV_SERVER"), GetParam() ? "wasapi" : "ab", seconds_since(back), heard_s);
    EXPECT_GE(heard_s, 0.0) << "no capture held the tone within 4 s";
  }
}

// One writer per ring through the rebuild: a tone of known length played across a suspend and
// resume (the capture found deaf where the server hands zeros, and built again) takes no more
// of the capture than its own length, since a given-up stream writing zeros beside its
// successor would stretch it; it misses at most the time the capture was deaf.
TEST_P(SuspendOnTheSoundServer, AToneAcrossARebuildTakesItsOwnLengthOfTheCapture) {
  constexpr double kTone = 6.0;
  constexpr std::size_t kWin = 2400, kStep = 240;
  const auto wav = root / "suspend_burst.wav";
  write_wav(wav, sine(static_cast<std::size_t>(kTone * kRate), kFreq, kLevel), 1, 48000, SF_FORMAT_FLOAT);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::size_t mark = ring_mark();
  {
    WavPlayer playing(wav, WavPlayer::Sink{recorded_sink()});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(std::system(("pactl suspend-sink " + recorded_sink() + " 1").c_str()), 0);
    ASSERT_EQ(std::system(("pactl suspend-sink " + recorded_sink() + " 0").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(kTone));
  }
  const std::vector<float> after = frames_since(mark);
  std::optional<std::size_t> first, last;
  for (std::size_t at = 0; at + kWin <= after.size(); at += kStep)
    if (amplitude(std::vector<float>(after.begin() + at, after.begin() + at + kWin), kFreq) > 0.75 * kLevel) {
      if (!first) first = at;
      last = at + kWin;
    }
  ASSERT_TRUE(first) << "the capture never held the tone";
  const double span = static_cast<double>(*last - *first) / kRate;
  std::printf("[ suspend ] %s, %s: a %.1f-s tone across the rebuild spans %.2f s of the capture\n",
              std::getenv("VORLIX_TESTENV_SERVER"), GetParam() ? "wasapi" : "ab", kTone, span);
  EXPECT_LE(span, kTone + 0.1);
  EXPECT_GE(span, kTone - 2.1);
}

INSTANTIATE_TEST_SUITE_P(Methods, SuspendOnTheSoundServer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "wasapi" : "ab"; });

}  // namespace
}  // namespace vorlix::test
