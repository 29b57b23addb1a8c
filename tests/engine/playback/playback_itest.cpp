// The engine's output paths on the test environment's virtual devices: the engine runs on
// the cable, the headphones and the microphone (a tone played into the microphone's feed),
// and what reaches the cable's output and the headphones' monitor is read back and measured.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <cmath>
#include <thread>

#include "engine/support/device_support.h"

namespace vorlix::test {
namespace {

TEST_F(PlaybackDevices, SlotPlayReachesTheCableMixedWithTheMicrophoneAndTheHeadphones) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  Recorder head_out("Headphones Monitor", 20);
  // Nothing plays: the cable carries the microphone alone.
  ASSERT_TRUE(wait_for_microphone(cable_out));
  cable_out.wait(1.0);
  auto idle = cable_out.span(cable_out.frames() - 48000, cable_out.frames());
  // Medians of 0.1 s windows: a block lost on a busy machine does not count.
  EXPECT_NEAR(median_of(envelope(idle, kMicFreq)), kMicLevel, 0.03);
  EXPECT_LT(max_of(envelope(idle, kClipFreq)), 0.01);

  const std::size_t c0 = cable_out.frames(), h0 = head_out.frames();
  engine::play_slot(0);
  cable_out.wait(3.0);
  head_out.wait(0.1);
  auto cable_env = envelope(cable_out.span(c0, cable_out.frames()), kClipFreq);
  auto head_rec = head_out.span(h0, head_out.frames());
  EXPECT_NEAR(max_of(cable_env), 0.9 * kClipLevel, 0.03);  // the clip at 0.9 on the cable
  EXPECT_NEAR(max_of(envelope(head_rec, kClipFreq)), kClipLevel, 0.03);
  EXPECT_NEAR(seconds_above(head_rec, kClipFreq, kClipLevel), 2.0, 0.25);
  // The microphone goes on under the clip, and does not reach the headphones.
  EXPECT_NEAR(median_of(envelope(cable_out.span(c0, cable_out.frames()), kMicFreq)), kMicLevel, 0.03);
  EXPECT_LT(max_of(envelope(head_rec, kMicFreq)), 0.01);
}

TEST_F(PlaybackDevices, TheCableIsLimitedWhereALoudClipMeetsTheMicrophone) {
  set_slot(2, std::make_shared<const engine::Clip>(sine(static_cast<std::size_t>(kRate), kClipFreq, 1.0)));
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames();
  engine::play_slot(2);
  cable_out.wait(2.0);
  auto rec = cable_out.span(c0, cable_out.frames());
  float peak = 0.0f;
  for (float v : rec) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.95f, 0.005f);  // 0.9 + 0.3 would be 1.2
  EXPECT_NEAR(max_of(envelope(rec, kClipFreq)), 0.9, 0.1);
}

TEST_F(PlaybackDevices, PitchedPlayIsHeardAtTheShiftedFrequency) {
  Recorder head_out("Headphones Monitor", 20);
  head_out.wait(0.3);
  const std::size_t h0 = head_out.frames();
  engine::pitch_play(0, 5);
  head_out.wait(2.5);
  auto rec = head_out.span(h0, head_out.frames());
  const double shifted = kClipFreq * 48000.0 / std::floor(48000.0 * std::pow(2.0, -5.0 / 12.0));
  auto env = envelope(rec, shifted);
  // The loudest stretch of the recording holds the shifted tone, scaled to a peak of 0.95.
  std::size_t best = std::max_element(env.begin(), env.end()) - env.begin();
  auto window = std::vector<float>(rec.begin() + best * 4800, rec.begin() + best * 4800 + 4800);
  EXPECT_NEAR(frequency_of(window), shifted, shifted * 0.005);
  EXPECT_NEAR(env[best], 0.95, 0.05);
  EXPECT_LT(max_of(envelope(rec, kClipFreq)), 0.05);
}

TEST_F(PlaybackDevices, StopSilencesBothOutputs) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  Recorder head_out("Headphones Monitor", 20);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  engine::play_slot(0);
  cable_out.wait(0.8);
  engine::stop_playback();
  const std::size_t c_stop = cable_out.frames(), h_stop = head_out.frames();
  cable_out.wait(1.5);
  head_out.wait(0.1);
  // Some audio was already on its way; a quarter second after the stop both are silent.
  auto cable_after = cable_out.span(c_stop + 12000, cable_out.frames());
  auto head_after = head_out.span(h_stop + 12000, head_out.frames());
  EXPECT_LT(max_of(envelope(cable_after, kClipFreq)), 0.01);
  EXPECT_LT(max_of(envelope(head_after, kClipFreq)), 0.01);
  EXPECT_NEAR(median_of(envelope(cable_after, kMicFreq)), kMicLevel, 0.03);  // the microphone stays
}

// The engine switched off and on mid-play (the switch, the tray's restart, a device change):
// the new run's streams start with nothing queued, so nothing of the clip reaches the chat
// or the headphones until a key asks, and then the slot plays from its start.
TEST_F(PlaybackDevices, SwitchingTheEngineOffAndOnMidPlayEndsThePlayOnBothOutputs) {
  write_wav(bank / "slot2.wav", sine(static_cast<std::size_t>(12 * kRate), kClipFreq, kClipLevel), 1, 48000,
            SF_FORMAT_FLOAT);
  engine::reload_slot(2);
  {
    // (Recorders end before the shutdown, which starts the audio library anew.)
    Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
    ASSERT_TRUE(wait_for_microphone(cable_out));
    const std::size_t c0 = cable_out.frames();
    engine::play_slot(2);
    cable_out.wait(2.5);
    EXPECT_NEAR(max_of(envelope(cable_out.span(c0, cable_out.frames()), kClipFreq)), 0.9 * kClipLevel, 0.03);
  }
  engine::shutdown_engine();
  ASSERT_TRUE(engine::init_engine(cable, headphones, microphone, cable_b).running());
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  Recorder head_out("Headphones Monitor", 20);
  ASSERT_TRUE(wait_for_microphone(cable_out));  // the new run's cable carries the microphone
  cable_out.wait(3.0);
  head_out.wait(0.1);
  const std::size_t c_idle = cable_out.frames(), h_idle = head_out.frames();
  EXPECT_LT(max_of(envelope(cable_out.span(0, c_idle), kClipFreq)), 0.01) << "the clip went on into the chat";
  EXPECT_LT(max_of(envelope(head_out.span(0, h_idle), kClipFreq)), 0.01);

  engine::play_slot(2);
  head_out.wait(1.5);
  cable_out.wait(0.1);
  EXPECT_NEAR(max_of(envelope(cable_out.span(c_idle, cable_out.frames()), kClipFreq)), 0.9 * kClipLevel, 0.03);
  EXPECT_NEAR(max_of(envelope(head_out.span(h_idle, head_out.frames()), kClipFreq)), kClipLevel, 0.03);
}

TEST_F(PlaybackDevices, PauseAndResumeContinueAtTheSameFrame) {
  // First second at 500 Hz, second at 1000 Hz: the share heard of each shows where the
  // clip resumed.
  engine::Clip clip = sine(48000, 500, kClipLevel);
  engine::Clip second = sine(48000, 1000, kClipLevel);
  clip.insert(clip.end(), second.begin(), second.end());
  set_slot(1, std::make_shared<const engine::Clip>(clip));
  Recorder head_out("Headphones Monitor", 20);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  head_out.wait(0.3);
  const std::size_t h0 = head_out.frames(), c0 = cable_out.frames();
  engine::play_slot(1);
  head_out.wait(0.5);
  engine::pause_resume_playback();
  head_out.wait(1.0);
  engine::pause_resume_playback();
  head_out.wait(2.5);
  cable_out.wait(0.1);
  for (const auto& rec : {head_out.span(h0, head_out.frames()), cable_out.span(c0, cable_out.frames())}) {
    EXPECT_NEAR(seconds_above(rec, 500, kClipLevel * 0.9), 1.0, 0.25);
    EXPECT_NEAR(seconds_above(rec, 1000, kClipLevel * 0.9), 1.0, 0.25);
  }
}

TEST_F(PlaybackDevices, MicrophoneTestCopiesTheMicrophoneToTheHeadphonesUntilStopped) {
  Recorder head_out("Headphones Monitor", 20);
  capture_stdout();
  ASSERT_EQ(engine::start_mic_test(microphone, headphones), std::optional<bool>(true));
  EXPECT_EQ(engine::start_mic_test(microphone, headphones), std::nullopt);
  EXPECT_TRUE(engine::is_mic_test_running());
  head_out.wait(1.5);
  engine::stop_mic_test();
  std::string out = stdout_text();
  EXPECT_NE(out.find("[TEST] Microphone test started - you should hear yourself in headphones"), std::string::npos);
  EXPECT_NE(out.find("[TEST] Microphone test stopped"), std::string::npos);
  EXPECT_FALSE(engine::is_mic_test_running());
  EXPECT_FALSE(engine::state()._test_stream.load());
  EXPECT_NEAR(max_of(envelope(head_out.span(0, head_out.frames()), kMicFreq)), kMicLevel, 0.03);
  const std::size_t after = head_out.frames();
  head_out.wait(1.0);
  EXPECT_LT(max_of(envelope(head_out.span(after + 12000, head_out.frames()), kMicFreq)), 0.01);
}

TEST_F(PlaybackDevices, OneShotSoundPlaysUntilAPlayStopsIt) {
  Recorder head_out("Headphones Monitor", 20);
  head_out.wait(0.3);
  const std::size_t h0 = head_out.frames();
  engine::play_one_shot(sine(static_cast<std::size_t>(5 * kRate), 700, 0.4), 1, kRate, headphones);
  EXPECT_TRUE(engine::one_shot_playing());
  head_out.wait(1.0);
  engine::play_slot(0);  // a play stops the one-shot sound
  EXPECT_FALSE(engine::one_shot_playing());
  const std::size_t at_play = head_out.frames();
  head_out.wait(1.5);
  EXPECT_NEAR(max_of(envelope(head_out.span(h0, at_play), 700)), 0.4, 0.03);
  EXPECT_LT(max_of(envelope(head_out.span(at_play + 12000, head_out.frames()), 700)), 0.01);
}

}  // namespace
}  // namespace vorlix::test

namespace vorlix::test {
namespace {

class MonitorDevices : public PlaybackDevices {
 protected:
  std::mutex mu;
  std::vector<std::string> lines;

  void SetUp() override {
    monitor_interval = 0.3;
    PlaybackDevices::SetUp();
    engine::set_log_callback([this](const std::string& line) {
      std::lock_guard<std::mutex> lk(mu);
      lines.push_back(line);
    });
  }
  void TearDown() override {
    engine::set_log_callback(nullptr);
    PlaybackDevices::TearDown();
  }
  bool wait_line(const std::string& text, double seconds) {
    for (int i = 0; i <= seconds * 100; ++i) {
      {
        std::lock_guard<std::mutex> lk(mu);
        for (const auto& l : lines)
          if (l == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool wait_line_starting(const std::string& text, double seconds) {
    for (int i = 0; i <= seconds * 100; ++i) {
      {
        std::lock_guard<std::mutex> lk(mu);
        for (const auto& l : lines)
          if (l.rfind(text, 0) == 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string all_lines() {
    std::lock_guard<std::mutex> lk(mu);
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};

// A server restart mid-play is an outage, not a stop: the streams the monitor builds again
// play on what was left of the clip, on the cable and on the headphones, with no key pressed.
TEST_F(MonitorDevices, AClipInterruptedByAServerRestartGoesOnToBothOutputs) {
  write_wav(bank / "slot3.wav", sine(static_cast<std::size_t>(15 * kRate), kClipFreq, kClipLevel), 1, 48000,
            SF_FORMAT_FLOAT);
  engine::reload_slot(3);
  engine::play_slot(3);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(testenv("restart-server", " --pause 2"), 0);
  const auto back = std::chrono::steady_clock::now();
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  Recorder head_out("Headphones Monitor", 20);
  // Heard over the newest 0.3 s of both recordings, within a bound that only keeps a failure
  // from hanging.
  auto heard = [](Recorder& rec, double level) {
    const std::size_t n = rec.frames();
    return n >= 14400 && amplitude(rec.span(n - 14400, n), kClipFreq) > 0.8 * level;
  };
  bool on_cable = false, on_head = false;
  while (!(on_cable && on_head) && std::chrono::steady_clock::now() - back < std::chrono::seconds(8)) {
    cable_out.wait(0.1);
    on_cable = on_cable || heard(cable_out, 0.9 * kClipLevel);
    on_head = on_head || heard(head_out, kClipLevel);
  }
  EXPECT_TRUE(on_cable) << "the rest of the clip did not reach the cable\n" << all_lines();
  EXPECT_TRUE(on_head) << "the rest of the clip did not reach the headphones\n" << all_lines();
  std::printf("[ outage ] %s: the clip went on %.1f s after the server was back\n",
              std::getenv("VORLIX_TESTENV_SERVER"),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
}

// The microphone's source removed while the engine runs (a headset pulled out): the health
// says so within the monitor's nudged check, the cable stays up, and it clears once the
// microphone is back.
TEST_F(MonitorDevices, AMicrophoneRemovedAndPutBackIsToldAwayAndThenBack) {
  EXPECT_EQ(engine::stream_health(), engine::StreamHealth{});
  MicrophoneAway away;
  ASSERT_TRUE(away.taken());
  const auto gone = std::chrono::steady_clock::now();
  while (!engine::stream_health().microphone_away && std::chrono::steady_clock::now() - gone < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double told_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
  EXPECT_EQ(engine::stream_health(), (engine::StreamHealth{false, false, true})) << all_lines();
  EXPECT_LT(told_s, 1.5) << all_lines();
  ASSERT_TRUE(away.bring_back());
  const auto plugged = std::chrono::steady_clock::now();
  while (engine::stream_health().microphone_away && std::chrono::steady_clock::now() - plugged < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(engine::stream_health(), engine::StreamHealth{}) << all_lines();
  std::printf("[ microphone ] %s: told away %.2f s after its removal, back %.2f s after its return\n",
              std::getenv("VORLIX_TESTENV_SERVER"), told_s,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - plugged).count());
  engine::shutdown_engine();
  EXPECT_EQ(engine::stream_health(), engine::StreamHealth{});
}

// The headphone sink goes away and comes back: the stream guard ends the headphone stream
// (the sound server would have moved it to the speakers), and the test closes the
// pass-through stream as well; both are built anew on their devices.
TEST_F(MonitorDevices, StreamsOfADeviceRemovedAndAddedBackAreRebuiltAndCarryAudio) {
  SinkAway away(std::getenv("VORLIX_TEST_HEADPHONES_SINK"), "Headphones");
  ASSERT_TRUE(away.taken());
  {
    // The monitor may be rebuilding either stream now, and a failed build leaves no handle for
    // a moment: both are taken under its lock, and one it holds none of is already ended.
    engine::EngineState& st = engine::state();
    std::lock_guard<common::TimedLock> lk(st._streams_lock);
    if (const engine::StreamPtr local = st._local_out_stream.load()) local->stop();
    if (const engine::StreamPtr pass = st._passthrough_stream.load()) pass->close();
  }
  away.bring_back();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] Local output stream rebuilt OK", 10)) << all_lines();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] pass stream rebuilt OK", 10)) << all_lines();
  EXPECT_TRUE(wait_line("[STREAM_MONITOR] Passthrough stream died, attempting restart...", 0));
  EXPECT_TRUE(wait_line("[STREAM_MONITOR] Local output stream died, attempting restart...", 0));

  Recorder head_out("Headphones Monitor", 20);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  EXPECT_TRUE(wait_for_microphone(cable_out));
  const std::size_t h0 = head_out.frames(), c0 = cable_out.frames();
  engine::play_slot(0);
  head_out.wait(4.0);
  cable_out.wait(0.1);
  EXPECT_NEAR(max_of(envelope(head_out.span(h0, head_out.frames()), kClipFreq)), kClipLevel, 0.03);
  EXPECT_NEAR(max_of(envelope(cable_out.span(c0, cable_out.frames()), kClipFreq)), 0.9 * kClipLevel, 0.03);
}

// The cable's sink goes away during a play and comes back: no sound of ours reaches the
// speakers (where the sound server would move the streams), the pass-through is reported dead
// and waits for its device, and at the first check after the sink is back the cable carries
// the microphone again.
TEST_F(MonitorDevices, AStreamWhoseDeviceGoesAwayNeverPlaysElsewhereAndComesBackOnItsOwnDevice) {
  const double interval = 1.0;
  engine::playback_timing().monitor_interval.store(interval);
  const std::string sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  std::optional<SinkAway> away;
  Recorder speakers("Speakers Monitor", 40);
  {
    Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
    ASSERT_TRUE(wait_for_microphone(cable_out));
  }
  engine::play_slot(0);  // two seconds of the clip
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  away.emplace(sink, "CABLE Input (VB-Audio Virtual Cable)", std::getenv("VORLIX_TEST_CABLE_SOURCE"));
  ASSERT_TRUE(away->taken());
  const auto unloaded = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_line_starting("[STREAM_MONITOR] Playback device " + sink + " was removed", 2.0)) << all_lines();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] Passthrough stream died, attempting restart...", interval + 2)) << all_lines();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] pass device not available; waiting for it to return", 2)) << all_lines();
  // Long enough for the rest of the clip and for a second check while the sink is gone.
  std::this_thread::sleep_until(unloaded + std::chrono::milliseconds(static_cast<int>(1000 * (2 * interval + 1.5))));

  away->bring_back();
  const auto reloaded = std::chrono::steady_clock::now();
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  const double opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - reloaded).count();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] pass stream rebuilt OK", interval + 2)) << all_lines();
  cable_out.wait(interval + 1.0);
  // When the microphone is heard again on the cable, counted from the reload: the recording
  // began `opened` s after it, and its frames keep the stream's time. The first check comes
  // at most an interval after the reload; the stream it builds sounds a moment later (longer
  // on a busy machine, where the server links it late), and well before a second check would.
  auto env = envelope(cable_out.span(0, cable_out.frames()), kMicFreq);
  std::size_t first = 0;
  while (first < env.size() && std::fabs(env[first] - kMicLevel) > 0.03) ++first;
  ASSERT_LT(first, env.size()) << all_lines();
  EXPECT_LE(opened + 0.1 * static_cast<double>(first + 1), interval + 0.6) << all_lines();
  EXPECT_NEAR(median_of(std::vector<double>(env.begin() + first, env.end())), kMicLevel, 0.03);

  // The sound server moves a stream before anyone can act on it, and the speakers' null sink
  // plays at once what the stream had queued at that moment: at most about one block of ours
  // (the guard ends the stream right after). Nothing more, and nothing later, reaches the
  // speakers.
  speakers.wait(0.3);
  auto heard = speakers.span(0, speakers.frames());
  EXPECT_GT(heard.size(), static_cast<std::size_t>(5 * kRate));
  std::size_t loud = 0, first_loud = 0, last_loud = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (std::fabs(heard[i]) <= 0.01f) continue;
    if (loud++ == 0) first_loud = i;
    last_loud = i;
  }
  EXPECT_LE(loud, 480u) << "samples of ours on the speakers";
  EXPECT_LT(last_loud - first_loud, 960u);
  EXPECT_LT(max_of(envelope(heard, kMicFreq)), 0.03);
  EXPECT_LT(max_of(envelope(heard, kClipFreq)), 0.03);
}

// A long loss of the cable's sink (14 s, with several checks while it is gone) leaves nothing
// behind once the pass-through is back: neither output stream keeps underflowing, and a play
// reaches the headphones at its full level.
TEST_F(MonitorDevices, AfterALongLossOfTheCableBothOutputsRunCleanAndTheHeadphonesCarryTheFullLevel) {
  const double interval = 1.0;
  engine::playback_timing().monitor_interval.store(interval);
  const std::string sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  std::optional<SinkAway> away;
  write_wav(bank / "slot1.wav", sine(static_cast<std::size_t>(6 * kRate), kClipFreq, kClipLevel), 1, 48000,
            SF_FORMAT_FLOAT);
  engine::reload_slot(1);
  // While the cable is gone nothing of ours may reach the user's default device: a server
  // that links a stream asking for a missing sink to its default sink (PipeWire's) would play
  // the chat's feed there.
  Recorder speakers("Speakers Monitor", 20);
  speakers.wait(0.3);
  away.emplace(sink, "CABLE Input (VB-Audio Virtual Cable)", std::getenv("VORLIX_TEST_CABLE_SOURCE"));
  ASSERT_TRUE(away->taken());
  const std::size_t s0 = speakers.frames();
  engine::play_slot(1);
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] pass device not available; waiting for it to return", interval + 3))
      << all_lines();
  std::this_thread::sleep_for(std::chrono::seconds(13));
  const auto lost = envelope(speakers.span(s0, speakers.frames()), kClipFreq);
  ASSERT_GT(lost.size(), 20u);
  EXPECT_LT(max_of(lost), 0.01) << all_lines();
  away->bring_back();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] pass stream restarted OK", interval + 3) ||
              wait_line("[STREAM_MONITOR] pass stream rebuilt OK", 0))
      << all_lines();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  Recorder head_out("Headphones Monitor", 20);
  head_out.wait(0.3);
  const engine::StreamPtr pass = engine::state()._passthrough_stream.load();
  const engine::StreamPtr local = engine::state()._local_out_stream.load();
  ASSERT_TRUE(pass && local);
  const auto p0 = pass->flag_counts().output_underflow, l0 = local->flag_counts().output_underflow;
  const std::size_t h0 = head_out.frames();
  engine::play_slot(1);
  head_out.wait(5.0);
  // The fault gave about 17 a second on each stream; a busy machine drops a block now and then.
  EXPECT_LT(pass->flag_counts().output_underflow - p0, 25u);
  EXPECT_LT(local->flag_counts().output_underflow - l0, 25u);
  const auto env = envelope(head_out.span(h0 + static_cast<std::size_t>(kRate), head_out.frames()), kClipFreq);
  ASSERT_GT(env.size(), 20u);
  EXPECT_NEAR(median_of(env), kClipLevel, 0.05);
}

}  // namespace
}  // namespace vorlix::test
