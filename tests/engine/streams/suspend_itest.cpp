// The capture through a suspend and resume of the recorded device while it plays, on the test
// environment's sound server (PulseAudio or PipeWire), with both capture methods: the recorder
// of the default output's monitor ("wasapi") and the input stream on the second cable ("ab").
// PipeWire hands a record stream that stayed open across such a suspend nothing but zeros; the
// monitor finds the capture silent while its device plays, builds it again and says so once.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/support/device_support.h"
#include "engine/support/testenv_commands.h"

namespace vorlix::test {
namespace {

constexpr double kFreq = 640.0, kLevel = 0.4;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The engine's log lines from the start of the test on.
class Lines {
 public:
  Lines() {
    engine::set_log_callback([this](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::lock_guard<std::mutex> lk(mu_);
      lines_.push_back(line);
    });
  }
  ~Lines() { engine::set_log_callback(nullptr); }
  long count(const std::string& prefix) {
    std::lock_guard<std::mutex> lk(mu_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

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

  // The seconds from `t0` until a capture of the newest 0.2 s holds the tone, or a negative
  // number when none does within `bound` s.
  static double capture_hears(std::chrono::steady_clock::time_point t0, double bound) {
    while (seconds_since(t0) < bound) {
      engine::ClipPtr got = engine::grab_last(0.2);
      if (got && got->size() == 9600 && amplitude(*got, kFreq) > 0.75 * kLevel) return seconds_since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1.0;
  }
};

TEST_P(SuspendOnTheSoundServer, ACaptureHoldsWhatTheDevicePlaysSoonAfterASuspendAndResumeWhileItPlays) {
  Lines log;
  WavPlayer playing(tone(), WavPlayer::Sink{recorded_sink()});
  ASSERT_GE(capture_hears(std::chrono::steady_clock::now(), 10), 0.0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("pactl suspend-sink " + recorded_sink() + " 1").c_str()), 0);
    ASSERT_EQ(std::system(("pactl suspend-sink " + recorded_sink() + " 0").c_str()), 0);
    // Past the first moments, which may hold the zeros of the suspend itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double back_s = capture_hears(resumed, 4.0);
    std::printf("[ suspend ] %s, %s: a capture holds the tone %.2f s after the suspend and resume\n",
                std::getenv("VORLIX_TESTENV_SERVER"), GetParam() ? "wasapi" : "ab", back_s);
    EXPECT_GE(back_s, 0.0) << "the capture stayed silent";
    // Told once, however often it is rebuilt for it.
    EXPECT_LE(log.count("[STREAM_MONITOR] Capture hears only silence"), round + 1);
  }
}

// The test environment's restart ends with a suspend and resume of every sink, as a desktop's
// start-up can: a recorder rebuilt before it must not be left deaf to what plays after.
TEST_P(SuspendOnTheSoundServer, ACaptureHoldsWhatTheDevicePlaysSoonAfterAServerRestart) {
  Lines log;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(testenv("restart-server", " --pause 1"), 0);
    const auto back = std::chrono::steady_clock::now();
    WavPlayer playing(tone(), WavPlayer::Sink{recorded_sink()});
    const double back_s = capture_hears(back, 4.0);
    std::printf("[ suspend ] %s, %s: a capture holds the tone %.2f s after the server was back\n",
                std::getenv("VORLIX_TESTENV_SERVER"), GetParam() ? "wasapi" : "ab", back_s);
    EXPECT_GE(back_s, 0.0) << "no capture held the tone within 4 s";
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, SuspendOnTheSoundServer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "wasapi" : "ab"; });

}  // namespace
}  // namespace vorlix::test
