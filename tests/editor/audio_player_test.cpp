// The clip player over a recording stand-in for the one-shot playback, on a clock moved by
// hand: its states, the buffers it hands over, the positions and the end it reports.
#include "editor/audio_player.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>

#include "common/clock.h"

using namespace vorlix::trim_editor;

namespace {

// The one-shot playback as a journal: what was played, where, and each stop. One buffer
// sounds at a time, as in the real one.
struct FakeOneShot {
  struct Play {
    std::vector<float> samples;
    int channels;
    double rate;
    std::optional<int> device;
  };
  std::vector<Play> plays;
  int stops = 0;
  bool sounding = false;
  std::optional<int> broken_device;  // playing on it throws
  bool default_broken = false;

  OneShotOutput seam() {
    return OneShotOutput{[this](std::vector<float> s, int ch, double rate, std::optional<int> dev) {
                           if ((dev && dev == broken_device) || (!dev && default_broken))
                             throw std::runtime_error("Invalid output device");
                           plays.push_back({std::move(s), ch, rate, dev});
                           sounding = true;
                         },
                         [this] {
                           ++stops;
                           sounding = false;
                         }};
  }
};

class Player : public ::testing::Test {
 protected:
  vorlix::common::ManualClock clock{100.0};
  FakeOneShot out;
  AudioPlayer player;

  void SetUp() override {
    clock.install();
    player.output = out.seam();
  }

  // A mono clip whose frame i holds i / 1000 (so a buffer shows where it was cut), 10 frames a
  // second: positions and frames convert by hand.
  static std::shared_ptr<const EditorClip<float>> ramp(std::size_t frames) {
    std::vector<float> d(frames);
    for (std::size_t i = 0; i < frames; ++i) d[i] = static_cast<float>(i) / 1000.0f;
    return std::make_shared<const EditorClip<float>>(flat_clip(std::move(d)));
  }
  void load(std::size_t frames = 100) { player.load_audio(ramp(frames), 10); }

  enum State { Stopped, Playing, Paused };
  State state() const {
    EXPECT_FALSE(player.playing && player.paused);
    EXPECT_EQ(player.timer->isActive(), player.playing);
    return player.playing ? Playing : player.paused ? Paused : Stopped;
  }
};

TEST_F(Player, StartsStoppedWithTheDocumentedFields) {
  AudioPlayer fresh;
  EXPECT_FALSE(fresh.has_audio());
  EXPECT_EQ(fresh.sample_rate, 48000);
  EXPECT_EQ(fresh.volume, 1.0);
  EXPECT_EQ(fresh.start_pos, 0.0);
  EXPECT_EQ(fresh.end_pos, 0.0);
  EXPECT_EQ(fresh.paused_pos, 0.0);
  EXPECT_FALSE(fresh.device.has_value());
  EXPECT_FALSE(fresh.play_start_time.has_value());
  EXPECT_FALSE(fresh.playing || fresh.paused);
  EXPECT_EQ(fresh.timer->interval(), 16);
  EXPECT_FALSE(fresh.timer->isActive());
  EXPECT_FALSE(fresh.timer->isSingleShot());
}

TEST_F(Player, WithoutAClipPlayAndResumeDoNothing) {
  out.sounding = true;  // somebody else's sound
  player.play(0.0, 1.0);
  player.paused = true;
  player.resume();
  player.paused = false;
  EXPECT_EQ(state(), Stopped);
  EXPECT_TRUE(out.plays.empty());
  EXPECT_EQ(out.stops, 0);
  EXPECT_TRUE(out.sounding);
}

TEST_F(Player, LoadAudioSetsTheWholeRangeAndNothingElse) {
  player.load_audio(std::make_shared<const EditorClip<double>>(frames_clip<double>(std::vector<double>(2 * 441), 2)),
                    44100);
  EXPECT_EQ(player.sample_rate, 44100);
  EXPECT_EQ(player.start_pos, 0.0);
  EXPECT_DOUBLE_EQ(player.end_pos, 0.01);
  EXPECT_EQ(state(), Stopped);
  EXPECT_EQ(out.stops, 0);
}

TEST_F(Player, StateTable) {
  load();
  QSignalSpy pos(&player, &AudioPlayer::position_changed), fin(&player, &AudioPlayer::playback_finished);
  // Stopped: pause and resume change nothing.
  player.pause();
  player.resume();
  EXPECT_EQ(state(), Stopped);
  EXPECT_EQ(out.stops, 0);
  // play: the previous sound stopped first, then the range from the clock's reading.
  player.play(1.0, 5.0);
  EXPECT_EQ(state(), Playing);
  EXPECT_EQ(out.stops, 1);
  ASSERT_EQ(out.plays.size(), 1u);
  EXPECT_EQ(*player.play_start_time, 100.0);
  // Playing: resume changes nothing.
  player.resume();
  EXPECT_EQ(out.plays.size(), 1u);
  // pause records the position on the clock and stops the sound.
  clock.advance(1.5);
  player.pause();
  EXPECT_EQ(state(), Paused);
  EXPECT_DOUBLE_EQ(player.paused_pos, 2.5);
  EXPECT_FALSE(out.sounding);
  // Paused: pause changes nothing; resume plays on from the paused position, no stop made.
  player.pause();
  EXPECT_EQ(out.stops, 2);
  clock.advance(10);
  player.resume();
  EXPECT_EQ(state(), Playing);
  EXPECT_EQ(out.stops, 2);
  EXPECT_DOUBLE_EQ(player.start_pos, 2.5);
  EXPECT_EQ(player.end_pos, 5.0);
  ASSERT_EQ(out.plays.size(), 2u);
  EXPECT_FLOAT_EQ(out.plays[1].samples.front(), 0.025f);  // frame int(2.5 * 10)
  EXPECT_EQ(out.plays[1].samples.size(), 25u);
  // stop from Playing and from Paused: Stopped, positions kept, nothing emitted.
  player.stop();
  EXPECT_EQ(state(), Stopped);
  player.play(0.0, 1.0);
  clock.advance(0.5);
  player.pause();
  player.stop();
  EXPECT_EQ(state(), Stopped);
  EXPECT_DOUBLE_EQ(player.paused_pos, 0.5);
  // A stop while Stopped still stops the one-shot playback, whoever started it.
  out.sounding = true;
  player.stop();
  EXPECT_FALSE(out.sounding);
  EXPECT_EQ(pos.count() + fin.count(), 0);
}

TEST_F(Player, PlayWhilePausedForgetsThePause) {
  load();
  player.play(0.0, 5.0);
  clock.advance(2.0);
  player.pause();
  player.play(3.0, 4.0);
  EXPECT_EQ(state(), Playing);
  player.resume();
  EXPECT_EQ(out.plays.size(), 2u);
  EXPECT_FLOAT_EQ(out.plays[1].samples.front(), 0.030f);
}

TEST_F(Player, TicksReportTheClockAndTheEndOnce) {
  load();
  QSignalSpy pos(&player, &AudioPlayer::position_changed), fin(&player, &AudioPlayer::playback_finished);
  std::vector<std::string> order;
  QObject::connect(&player, &AudioPlayer::position_changed, [&](double p) { order.push_back(std::to_string(p)); });
  QObject::connect(&player, &AudioPlayer::playback_finished, [&] { order.push_back("finished"); });
  player.play(2.0, 3.0);
  clock.advance(0.25);
  player._update_position();
  EXPECT_DOUBLE_EQ(pos.takeFirst()[0].toDouble(), 2.25);
  clock.advance(0.75);  // exactly at the end
  out.sounding = true;
  player._update_position();
  EXPECT_EQ(state(), Stopped);
  EXPECT_FALSE(out.sounding);  // whatever the device still holds is cut off
  ASSERT_EQ(pos.count(), 1);
  EXPECT_EQ(pos.takeFirst()[0].toDouble(), 2.0);
  EXPECT_EQ(fin.count(), 1);
  EXPECT_EQ(order.back(), "finished");
  player._update_position();
  EXPECT_EQ(fin.count(), 1);
}

TEST_F(Player, EmptyRangesFinishAtTheFirstTick) {
  load();
  QSignalSpy pos(&player, &AudioPlayer::position_changed), fin(&player, &AudioPlayer::playback_finished);
  // Equal start and end: nothing to hear, the end reported with the start.
  player.play(4.0, 4.0);
  EXPECT_TRUE(out.plays.back().samples.empty());
  player._update_position();
  EXPECT_EQ(state(), Stopped);
  EXPECT_EQ(pos.takeFirst()[0].toDouble(), 4.0);
  EXPECT_EQ(fin.count(), 1);
  // Paused after the clock passed the end, before the tick that reports it: the resume plays
  // an empty range and finishes at once with the paused position.
  player.play(1.0, 2.0);
  clock.advance(1.2);
  player.pause();
  EXPECT_NEAR(player.paused_pos, 2.2, 1e-9);
  player.resume();
  EXPECT_TRUE(out.plays.back().samples.empty());
  player._update_position();
  EXPECT_EQ(state(), Stopped);
  EXPECT_NEAR(pos.takeFirst()[0].toDouble(), 2.2, 1e-9);
  EXPECT_EQ(fin.count(), 2);
}

TEST_F(Player, TheEndAfterAResumeReportsThePausedPosition) {
  load();
  QSignalSpy pos(&player, &AudioPlayer::position_changed);
  player.play(1.0, 3.0);
  clock.advance(0.5);
  player.pause();
  player.resume();
  clock.advance(1.5);
  player._update_position();
  EXPECT_EQ(state(), Stopped);
  EXPECT_DOUBLE_EQ(pos.takeLast()[0].toDouble(), 1.5);
}

TEST_F(Player, BuffersAreCutFramesTimesTheVolumeInTheClipsChannels) {
  // Stereo, 64-bit samples: whole frames of both channels, as 32-bit floats.
  std::vector<double> d;
  for (int i = 0; i < 20; ++i) d.insert(d.end(), {i / 100.0, -i / 100.0});
  player.load_audio(std::make_shared<const EditorClip<double>>(frames_clip(std::move(d), 2)), 10);
  player.play(0.55, 0.89);  // frames 5 to 8
  ASSERT_EQ(out.plays.size(), 1u);
  EXPECT_EQ(out.plays[0].channels, 2);
  EXPECT_EQ(out.plays[0].rate, 10.0);
  EXPECT_EQ(out.plays[0].samples, (std::vector<float>{0.05f, -0.05f, 0.06f, -0.06f, 0.07f, -0.07f}));
  // A range beyond the clip is limited to its frames.
  player.play(1.5, 9.0);
  EXPECT_EQ(out.plays[1].samples.size(), 10u);
  // Volume: 200 doubles the next buffer unlimited, 0 plays silence and still finishes; a
  // change during playback leaves the sound in progress alone.
  load();
  player.set_volume(200);
  EXPECT_EQ(player.volume, 2.0);
  player.play(9.0, 10.0);
  EXPECT_FLOAT_EQ(out.plays.back().samples[9], 0.198f);
  const std::vector<float> in_progress = out.plays.back().samples;
  player.set_volume(0);
  EXPECT_EQ(out.plays.back().samples, in_progress);
  QSignalSpy fin(&player, &AudioPlayer::playback_finished);
  player.play(0.0, 1.0);
  EXPECT_EQ(out.plays.back().samples, std::vector<float>(10, 0.0f));
  clock.advance(1.0);
  player._update_position();
  EXPECT_EQ(fin.count(), 1);
}

TEST_F(Player, LoadAudioWhilePlayingKeepsTheSoundAndMeasuresTheNewRange) {
  load(100);
  QSignalSpy pos(&player, &AudioPlayer::position_changed), fin(&player, &AudioPlayer::playback_finished);
  player.play(5.0, 9.0);
  clock.advance(1.0);
  player.load_audio(ramp(20), 10);  // 2 s
  EXPECT_TRUE(out.sounding);
  EXPECT_EQ(state(), Playing);
  player._update_position();  // 0 + 1 s on the old start time
  EXPECT_DOUBLE_EQ(pos.takeFirst()[0].toDouble(), 1.0);
  clock.advance(1.0);
  player._update_position();
  EXPECT_EQ(fin.count(), 1);
  EXPECT_EQ(pos.takeFirst()[0].toDouble(), 0.0);
}

TEST_F(Player, TwoPlayersCutEachOtherAndKeepTheirClocks) {
  AudioPlayer other;
  other.output = out.seam();
  load();
  other.load_audio(ramp(100), 10);
  QSignalSpy fin1(&player, &AudioPlayer::playback_finished), fin2(&other, &AudioPlayer::playback_finished);
  player.play(0.0, 2.0);
  clock.advance(0.5);
  other.play(0.0, 3.0);  // only the second is heard now
  EXPECT_EQ(out.plays.size(), 2u);
  EXPECT_TRUE(player.playing);
  clock.advance(1.5);
  player._update_position();
  other._update_position();
  EXPECT_EQ(fin1.count(), 1);
  EXPECT_EQ(fin2.count(), 0);
  // The first player's end cut the second's sound; the second runs on by its clock.
  EXPECT_FALSE(out.sounding);
  EXPECT_TRUE(other.playing);
  clock.advance(1.0);
  other._update_position();
  EXPECT_EQ(fin2.count(), 0);
  clock.advance(0.5);
  other._update_position();
  EXPECT_EQ(fin2.count(), 1);
}

TEST_F(Player, AFailingDeviceFallsBackToTheDefaultOutput) {
  load();
  player.device = 7;
  out.broken_device = 7;
  ::testing::internal::CaptureStdout();
  player.play(0.0, 1.0);
  player.set_volume(50);
  clock.advance(0.5);
  player.pause();
  player.resume();
  const std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(text,
            "[TRIM] Selected output failed (Invalid output device), using the default output\n"
            "[TRIM] Selected output failed (Invalid output device), using the default output\n");
  ASSERT_EQ(out.plays.size(), 2u);
  EXPECT_FALSE(out.plays[0].device.has_value());
  EXPECT_FALSE(out.plays[1].device.has_value());
  EXPECT_EQ(out.plays[0].samples.size(), 10u);
  EXPECT_FLOAT_EQ(out.plays[1].samples[0], 0.0025f);  // frame 5 at half volume
  EXPECT_EQ(state(), Playing);
  // A working device gets the buffer itself, no line.
  player.device = 3;
  ::testing::internal::CaptureStdout();
  player.play(0.0, 1.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out.plays.back().device, 3);
}

TEST_F(Player, WhenTheDefaultFailsTooTheCallerGetsTheErrorAndNoTicks) {
  load();
  player.device = 7;
  out.broken_device = 7;
  out.default_broken = true;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(player.play(1.0, 2.0), std::runtime_error);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(player.playing);
  EXPECT_FALSE(player.paused);
  EXPECT_FALSE(player.timer->isActive());
  EXPECT_EQ(player.start_pos, 1.0);
  EXPECT_EQ(*player.play_start_time, 100.0);
  // A later pause recovers as after a normal play.
  clock.advance(0.25);
  player.pause();
  EXPECT_EQ(state(), Paused);
  EXPECT_DOUBLE_EQ(player.paused_pos, 1.25);
  // With no device both attempts use the default output.
  player.device.reset();
  out.default_broken = false;
  player.play(0.0, 1.0);
  EXPECT_FALSE(out.plays.back().device.has_value());
}

}  // namespace
