// The replay buffer keeps what it heard, on the test environment's sound server (PulseAudio or
// PipeWire), with both capture methods: the input stream on the second cable ("ab") and the
// recorder of the default output's monitor ("wasapi"). One program's stream plays tones and
// exact zeros, as a voice chat does between speakers, a game between sounds or a paused
// player: the zeros it plays rebuild nothing and tell nothing, a new stream after a quiet
// moment and a server restart keep what came before, and a capture then holds it all.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/support/capture_log.h"
#include "engine/support/device_support.h"
#include "engine/support/testenv_commands.h"

namespace vorlix::test {
namespace {

constexpr double kLevel = 0.4;

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// One stream's sound: tones (a frequency) and exact zeros (0), each for its seconds.
struct Part {
  double freq;
  double seconds;
};

// The parameter: the "wasapi" method (true) or the "ab" method.
class KeptOnTheSoundServer : public PlaybackDevices, public ::testing::WithParamInterface<bool> {
 protected:
  KeptOnTheSoundServer() { wasapi = GetParam(); }

  // The sink whose sound the capture records: the default output, or the second cable.
  static std::string recorded_sink() {
    return GetParam() ? std::string(std::getenv("VORLIX_TEST_SPEAKERS_SINK")) : std::getenv("VORLIX_TEST_CABLEB_SINK");
  }

  // A stream that plays `parts` on the recorded sink, for as long as it lives.
  std::unique_ptr<WavPlayer> play(const std::vector<Part>& parts) {
    std::vector<float> x;
    for (const Part& p : parts) {
      const std::vector<float> part = p.freq > 0 ? sine(static_cast<std::size_t>(p.seconds * kRate), p.freq, kLevel)
                                                 : std::vector<float>(static_cast<std::size_t>(p.seconds * kRate), 0.0f);
      x.insert(x.end(), part.begin(), part.end());
    }
    const auto wav = root / ("stream" + std::to_string(++streams_) + ".wav");
    write_wav(wav, x, 1, 48000, SF_FORMAT_FLOAT);
    return std::make_unique<WavPlayer>(wav, WavPlayer::Sink{recorded_sink()});
  }

  // The seconds of `freq` in a capture of the whole buffer (30 s) made now.
  static double kept(double freq) {
    engine::ClipPtr got = engine::grab_last(30.0);
    return got ? seconds_above(*got, freq, kLevel) : 0.0;
  }

  // What the monitor told of the capture: a rebuild for silence, or an outage.
  static long silence_told(EngineLog& log) { return log.count("[STREAM_MONITOR] Capture hears only silence"); }
  static long outages_told(EngineLog& log) {
    return log.count("[STREAM_MONITOR] Capture stream died") + log.count("[STREAM_MONITOR] Loopback capture stopped");
  }

  static const char* method() { return GetParam() ? "wasapi" : "ab"; }
  static const char* server() { return std::getenv("VORLIX_TESTENV_SERVER"); }

 private:
  int streams_ = 0;
};

// 10 s of a tone, then exact zeros on the same stream for a minute: a capture 5 s into the
// zeros holds the 10 s, and the whole minute rebuilds nothing and tells nothing.
TEST_P(KeptOnTheSoundServer, ToneThenAMinuteOfZerosOnOneStreamKeepsTheToneAndTellsNothing) {
  EngineLog log;
  auto stream = play({{440, 10}, {0, 62}});
  sleep_s(15.0);
  const double tone_s = kept(440);
  std::printf("[ kept ] %s, %s: %.1f s of the 10-s tone in a capture 5 s into the zeros\n", server(), method(), tone_s);
  EXPECT_GE(tone_s, 9.5);
  sleep_s(55.0);
  EXPECT_EQ(silence_told(log), 0);
  EXPECT_EQ(outages_told(log), 0);
  EXPECT_FALSE(engine::stream_health().capture_down);
}

// A chat: 2-s bursts of seven tones on one stream, 2 or 3 s of zeros between them: all seven
// are in a capture at the end.
TEST_P(KeptOnTheSoundServer, SevenBurstsWithZerosBetweenAreAllKept) {
  EngineLog log;
  const double tones[] = {400, 520, 640, 760, 880, 1000, 1120};
  std::vector<Part> parts;
  for (int i = 0; i < 7; ++i) {
    if (i > 0) parts.push_back({0, i % 2 ? 2.0 : 3.0});
    parts.push_back({tones[i], 2.0});
  }
  auto stream = play(parts);
  sleep_s(29.5);
  int bursts = 0;
  for (double f : tones) {
    SCOPED_TRACE(f);
    const double s = kept(f);
    EXPECT_GE(s, 1.5);
    bursts += s >= 1.5;
  }
  std::printf("[ kept ] %s, %s: %d of 7 bursts in a capture at the end\n", server(), method(), bursts);
  EXPECT_EQ(silence_told(log), 0);
  EXPECT_EQ(outages_told(log), 0);
}

// A stream ends, nothing plays for 4 s, and a new stream begins: the tone before the quiet is
// kept beside the new one's.
TEST_P(KeptOnTheSoundServer, ANewStreamAfterAQuietMomentKeepsTheToneBeforeIt) {
  EngineLog log;
  {
    auto first = play({{500, 5}});
    sleep_s(5.2);
  }
  sleep_s(4.0);
  auto second = play({{900, 3}, {0, 2}});
  sleep_s(3.5);
  const double before_s = kept(500), after_s = kept(900);
  std::printf("[ kept ] %s, %s: %.1f s of the first stream's 5-s tone and %.1f s of the new one's 3-s tone kept\n",
              server(), method(), before_s, after_s);
  EXPECT_GE(before_s, 4.5);
  EXPECT_GE(after_s, 2.5);
  EXPECT_EQ(silence_told(log), 0);
  EXPECT_EQ(outages_told(log), 0);
}

// The server stops and starts again while a tone plays: once a tone plays again after it, a
// capture holds both, the one from before the restart too.
TEST_P(KeptOnTheSoundServer, AServerRestartKeepsTheToneFromBeforeIt) {
  EngineLog log;
  {
    auto before = play({{600, 30}});
    sleep_s(6.0);
    ASSERT_EQ(testenv("restart-server", " --pause 1"), 0);
  }
  auto after = play({{1000, 30}});
  const auto back = std::chrono::steady_clock::now();
  while (kept(1000) < 1.0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count() < 15)
    sleep_s(0.2);
  const double before_s = kept(600), after_s = kept(1000);
  std::printf("[ kept ] %s, %s: %.1f s of the tone from before the restart kept, %.1f s after it\n", server(), method(),
              before_s, after_s);
  EXPECT_GE(before_s, 5.0);
  EXPECT_GE(after_s, 1.0);
  // The restart is told as an outage. While the devices come back, PipeWire's session manager
  // may first make a stand-in ("Dummy Output") the default and remove it a moment later: the
  // recorder on it is lost once more and told so, which is a second outage, not a repeat.
  EXPECT_GE(outages_told(log), 1);
  EXPECT_LE(outages_told(log), 2);
}

INSTANTIATE_TEST_SUITE_P(Methods, KeptOnTheSoundServer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "wasapi" : "ab"; });

}  // namespace
}  // namespace vorlix::test
