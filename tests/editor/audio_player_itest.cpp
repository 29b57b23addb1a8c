// The clip player on the test environment's virtual devices: the range is heard where it was
// sent, for as long as it lasts, and its end is reported on time.
// The device helpers first: the engine's state has members named like Qt's keyword macros.
#include "engine/support/device_support.h"

#include "editor/audio_player.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "common/clock.h"

using namespace vorlix::trim_editor;
namespace test = vorlix::test;
namespace pa = vorlix::pa;

namespace {

constexpr double kFreq = 440.0, kLevel = 0.5;

class PlayerDevices : public ::testing::Test {
 protected:
  AudioPlayer player;
  double finished_at = 0.0;

  void SetUp() override {
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    ASSERT_TRUE(pa::initialize());
    // 3 s of a 440 Hz tone, 64-bit mono as the editor decodes a slot.
    std::vector<double> tone(3 * 48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = kLevel * std::sin(2 * M_PI * kFreq * i / 48000.0);
    player.load_audio(std::make_shared<const EditorClip<double>>(flat_clip(std::move(tone))), 48000);
    QObject::connect(&player, &AudioPlayer::playback_finished, [this] { finished_at = vorlix::common::monotonic(); });
  }
  void TearDown() override { player.stop(); }

  // Plays 1.0 .. 2.0 s of the tone and waits for the end, which must be reported within
  // two ticks after the range's second on the clock; the tone must be heard on `expected`
  // for about that second, at its level, and not on `other`. Returns what the play wrote to
  // standard output.
  std::string play_one_second(const char* expected, const char* other) {
    test::Recorder heard(expected, 10), elsewhere(other, 10);
    heard.wait(0.3);
    const std::size_t h0 = heard.frames(), e0 = elsewhere.frames();
    QSignalSpy finished(&player, &AudioPlayer::playback_finished);
    ::testing::internal::CaptureStdout();
    player.play(1.0, 2.0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const double started = *player.play_start_time;
    EXPECT_TRUE(finished.wait(3000));
    EXPECT_GE(finished_at - started, 1.0);
    EXPECT_LT(finished_at - started, 1.032);
    heard.wait(0.5);
    const auto rec = heard.span(h0, heard.frames());
    EXPECT_NEAR(test::max_of(test::envelope(rec, kFreq)), kLevel, 0.05);
    EXPECT_NEAR(test::seconds_above(rec, kFreq, kLevel), 1.0, 0.2);
    EXPECT_LT(test::max_of(test::envelope(elsewhere.span(e0, elsewhere.frames()), kFreq)), 0.01);
    return out;
  }
};

TEST_F(PlayerDevices, ARangeIsHeardOnTheHeadphonesAndItsEndReportedOnTime) {
  player.device = test::device("Headphones", false);
  ASSERT_TRUE(player.device);
  EXPECT_EQ(play_one_second("Headphones Monitor", "Speakers Monitor"), "");
}

TEST_F(PlayerDevices, ADeviceThatNoLongerExistsPlaysOnTheDefaultOutput) {
  {
    auto lk = pa::lock_library();
    player.device = Pa_GetDeviceCount() + 10;
  }
  const std::string out = play_one_second("Speakers Monitor", "Headphones Monitor");
  EXPECT_EQ(out.rfind("[TRIM] Selected output failed (", 0), 0u) << out;
  EXPECT_NE(out.find("), using the default output\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
