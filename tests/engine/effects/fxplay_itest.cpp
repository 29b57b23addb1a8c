// Effect plays, the Beatloom loop and the resume with an effect on the test environment's
// virtual devices, read back from the cable's output and the headphones' monitor.
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/effects/fx_play.h"
#include "engine/support/device_support.h"

namespace vorlix::test {
namespace {

// Root mean square of each 0.1 s window of x.
std::vector<double> loudness(const std::vector<float>& x) {
  std::vector<double> out;
  for (std::size_t at = 0; at + 4800 <= x.size(); at += 4800) {
    double sum = 0;
    for (std::size_t i = at; i < at + 4800; ++i) sum += double(x[i]) * x[i];
    out.push_back(std::sqrt(sum / 4800));
  }
  return out;
}

double share_above(const std::vector<double>& v, double level) {
  return v.empty() ? 0.0 : double(std::count_if(v.begin(), v.end(), [&](double x) { return x > level; })) / double(v.size());
}

std::size_t at_seconds(double s) { return static_cast<std::size_t>(s * kRate); }

class FxDevices : public PlaybackDevices {
 protected:
  void TearDown() override {
    engine::set_passthrough_volume(1.0);
    engine::stop_playback();
    for (int i = 0; i < 200 && engine::state()._rap_active.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PlaybackDevices::TearDown();
  }

  static common::json fixed_tempo(int bpm) {
    return common::json{{"beat_style", "classic"}, {"tempo_auto", false}, {"tempo_bpm", bpm}, {"gap_chance", 0}};
  }
};

TEST_F(FxDevices, ABeatloomPlayOfASlotIsHeardOnBothOutputsUntilStop) {
  {
    std::ofstream(appdir / "rap_settings.json") << fixed_tempo(120).dump(2);  // bars of 2 s
  }
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
  Recorder head_out("Headphones Monitor", 30);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  // The microphone muted: the cable then carries the loop alone, and silence after the stop
  // stays silence even when a busy machine drops blocks.
  engine::set_passthrough_volume(0.0);
  cable_out.wait(0.3);
  const std::size_t c0 = cable_out.frames(), h0 = head_out.frames();
  capture_stdout();
  engine::fx_play(0, "rap");
  EXPECT_TRUE(engine::state()._rap_active.load());
  head_out.wait(7.0);  // well past the two bars queued at the start
  cable_out.wait(0.1);
  engine::stop_playback();
  const std::size_t c_stop = cable_out.frames(), h_stop = head_out.frames();
  head_out.wait(1.5);
  cable_out.wait(0.1);
  EXPECT_NE(stdout_text().find("[RAP] Loop started: classic, 120 BPM, "), std::string::npos);

  // The loop never falls silent while it runs, also long after the two bars queued at its
  // start (4 s), on the headphones and on the cable.
  const auto head = loudness(head_out.span(h0 + at_seconds(0.5), h_stop));
  const auto cable = loudness(cable_out.span(c0 + at_seconds(0.5), c_stop));
  ASSERT_GT(head.size(), 60u);
  ASSERT_GT(cable.size(), 60u) << c0 << " " << c_stop;
  // (Shares and medians of 0.1 s windows: a block lost on a busy machine does not count.)
  EXPECT_GT(share_above(head, 0.01), 0.9);
  EXPECT_GT(share_above(cable, 0.01), 0.9);
  EXPECT_GT(median_of(std::vector<double>(head.end() - 15, head.end())), 0.05);
  EXPECT_GT(median_of(std::vector<double>(cable.end() - 15, cable.end())), 0.05);

  // Half a second after the stop (what was on its way has arrived) both outputs are quiet
  // and the loop has ended.
  EXPECT_LT(median_of(loudness(head_out.span(h_stop + at_seconds(0.5), head_out.frames()))), 0.002);
  EXPECT_LT(median_of(loudness(cable_out.span(c_stop + at_seconds(0.5), cable_out.frames()))), 0.002);
  EXPECT_FALSE(engine::state()._rap_active.load());
}

// The engine switched off mid-loop ends the loop as the stop key does: after the next start
// neither output carries a bar of it, and the loop's thread has ended.
TEST_F(FxDevices, SwitchingTheEngineOffAndOnMidLoopEndsTheLoop) {
  {
    std::ofstream(appdir / "rap_settings.json") << fixed_tempo(120).dump(2);
  }
  {
    Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
    ASSERT_TRUE(wait_for_microphone(cable_out));
    engine::set_passthrough_volume(0.0);  // the cable carries the loop alone
    cable_out.wait(0.3);
    const std::size_t c0 = cable_out.frames();
    engine::fx_play(0, "rap");
    cable_out.wait(2.5);
    EXPECT_GT(share_above(loudness(cable_out.span(c0 + at_seconds(0.5), cable_out.frames())), 0.01), 0.9);
  }
  capture_stdout();
  engine::shutdown_engine();
  ASSERT_TRUE(engine::init_engine(cable, headphones, microphone, cable_b).running());
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
  Recorder head_out("Headphones Monitor", 30);
  cable_out.wait(3.0);
  head_out.wait(0.1);
  for (int i = 0; i < 200 && engine::state()._rap_active.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string out = stdout_text();
  EXPECT_FALSE(engine::state()._rap_active.load());
  EXPECT_NE(out.find("[RAP] Loop ended"), std::string::npos) << out;
  EXPECT_LT(share_above(loudness(cable_out.span(0, cable_out.frames())), 0.01), 0.05) << "the loop went on into the chat";
  EXPECT_LT(share_above(loudness(head_out.span(0, head_out.frames())), 0.01), 0.05);
}

TEST_F(FxDevices, ATimedLoopEndsByItselfAfterItsBars) {
  Recorder head_out("Headphones Monitor", 30);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  common::json settings = fixed_tempo(180);  // bars of 64000 samples
  settings["endless"] = false;
  settings["length_seconds"] = 5;  // four bars: 5.33 s
  const std::size_t h0 = head_out.frames(), c0 = cable_out.frames();
  capture_stdout();
  engine::rap_play(sine(at_seconds(1.5), kClipFreq, kClipLevel), false, 1.0, 0, settings);
  head_out.wait(8.0);
  cable_out.wait(0.1);
  const std::string out = stdout_text();
  EXPECT_FALSE(engine::state()._rap_active.load());
  EXPECT_NE(out.find("[RAP] Loop ended"), std::string::npos) << out;

  const auto level = loudness(head_out.span(h0, head_out.frames()));
  const double loud = median_of(std::vector<double>(level.begin(), level.begin() + 40));
  ASSERT_GT(loud, 0.02);
  std::optional<std::size_t> first;
  std::size_t last = 0;
  for (std::size_t i = 0; i < level.size(); ++i) {
    if (level[i] > loud * 0.05) {
      if (!first) first = i;
      last = i;
    }
  }
  // From the first to the last audible window: four bars, the last one fading out.
  ASSERT_TRUE(first && last + 3 < level.size());
  EXPECT_NEAR(double(last - *first + 1) * 0.1, 4 * 64000 / kRate, 0.35);
  EXPECT_LT(max_of(std::vector<double>(level.begin() + static_cast<long>(last) + 3, level.end())), 0.002);
  const auto cable_tail = cable_out.span(c0 + at_seconds(6.0), cable_out.frames());
  EXPECT_LT(max_of(envelope(cable_tail, kClipFreq)), 0.01);
}

TEST_F(FxDevices, AnEffectPlayIsHeardAndAHeadphonesOnlyOneLeavesTheCablePlaying) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
  Recorder head_out("Headphones Monitor", 30);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames(), h0 = head_out.frames();
  engine::fx_play(0, "robot");  // ring modulation: 945 and 1055 Hz beside the 1000 Hz tone
  head_out.wait(0.8);
  cable_out.wait(0.1);
  const std::size_t c1 = cable_out.frames(), h1 = head_out.frames();
  engine::fx_play(0, "echo", false, true);  // the headphones switch, the cable plays on
  head_out.wait(2.5);
  cable_out.wait(0.1);

  const auto robot_head = head_out.span(h0, h1);
  const auto robot_cable = cable_out.span(c0, c1);
  for (double f : {945.0, 1055.0}) {
    EXPECT_NEAR(max_of(envelope(robot_head, f)), 0.35 * kClipLevel, 0.03);
    EXPECT_NEAR(max_of(envelope(robot_cable, f)), 0.9 * 0.35 * kClipLevel, 0.03);
  }
  // Headphones: the echo's in-phase repeats lift the tone towards the 0.95 limit.
  const auto echo_head = head_out.span(h1 + at_seconds(0.2), head_out.frames());
  EXPECT_GT(max_of(envelope(echo_head, kClipFreq)), 0.85);
  EXPECT_LT(median_of(envelope(echo_head, 1055.0)), 0.08);  // the loud tone leaks a little into this bin
  // Cable: the robot clip goes on to its end, with no echo on it.
  const auto cable_rest = cable_out.span(c1 + at_seconds(0.1), c1 + at_seconds(1.0));
  EXPECT_NEAR(max_of(envelope(cable_rest, 1055.0)), 0.9 * 0.35 * kClipLevel, 0.03);
  EXPECT_LT(max_of(envelope(cable_out.span(c1, cable_out.frames()), kClipFreq)), 0.9 * 0.3 * kClipLevel + 0.03);
}

// A stop 0.2 ms after a headphones-only effect or wobble play, while the play still copies its
// long slot, ends that play: nothing reaches the headphones. One play left alone first shows
// that the headphones carry such a play.
TEST_F(FxDevices, AStopRightAfterAHeadphonesOnlyEffectPlayKeepsItFromTheHeadphones) {
  // Long enough that copying it takes well over the 0.2 ms.
  write_wav(bank / "slot1.wav", sine(at_seconds(120.0), kClipFreq, kClipLevel), 1, 48000, SF_FORMAT_FLOAT);
  engine::reload_slot(1);
  Recorder head_out("Headphones Monitor", 40);
  head_out.wait(0.3);
  const std::size_t a0 = head_out.frames();
  engine::fx_play(1, "echo", false, true);
  head_out.wait(1.0);
  engine::stop_playback();
  ASSERT_GT(median_of(loudness(head_out.span(a0 + at_seconds(0.4), head_out.frames()))), 0.05);
  head_out.wait(1.0);

  const std::vector<std::pair<std::string, std::function<void()>>> plays = {
      {"wobble local", [] { engine::wobble_local_play(1); }},
      {"wobble local reverse", [] { engine::wobble_local_reverse_play(1); }},
      {"echo local", [] { engine::fx_play(1, "echo", false, true); }},
      {"robot local", [] { engine::fx_play(1, "robot", false, true); }},
      {"stutter local", [] { engine::fx_play(1, "stutter", false, true); }},
      {"scramble local", [] { engine::fx_play(1, "scramble", false, true); }},
      {"wobble effect local", [] { engine::fx_play(1, "wobble", false, true); }},
  };
  for (const auto& [name, play] : plays) {
    const std::size_t h0 = head_out.frames();
    // The play runs here; the stop comes from another thread 0.2 ms after the play has begun,
    // seen by the generation the play claims on its first step. (Counted from a flag set just
    // before the call, a busy machine that held this thread back made the stop come before
    // the play, which then rightly played on.)
    const std::uint64_t before = engine::state()._play_gen.load();
    std::atomic<bool> returned{false};  // a play that never claims must not leave the stopper waiting
    std::thread stopper([before, &returned] {
      while (engine::state()._play_gen.load() == before && !returned.load()) {
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
      while (std::chrono::steady_clock::now() < until) {
      }
      engine::stop_playback();
    });
    play();
    returned.store(true);
    stopper.join();
    head_out.wait(1.0);
    EXPECT_LT(max_of(loudness(head_out.span(h0, head_out.frames()))), 0.005) << name;
    engine::stop_playback();  // a play that got through does not sound into the next one
    head_out.wait(0.5);
  }
}

TEST_F(FxDevices, APausedClipResumedWithEchoContinuesFromWhereItStood) {
  // First second at 500 Hz, second at 1000 Hz.
  engine::Clip clip = sine(48000, 500, kClipLevel);
  engine::Clip second = sine(48000, 1000, kClipLevel);
  clip.insert(clip.end(), second.begin(), second.end());
  set_slot(1, std::make_shared<const engine::Clip>(clip));
  Recorder head_out("Headphones Monitor", 30);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
  ASSERT_TRUE(wait_for_microphone(cable_out));

  engine::play_slot(1);
  head_out.wait(0.6);
  engine::pause_resume_playback();
  double played = 0;
  {
    std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
    auto& q = engine::state().local_playback_queue;
    ASSERT_FALSE(q.empty());
    played = double(q.front()->read_pos) / double(q.front()->clip_data->size());
  }
  head_out.wait(0.5);
  const std::size_t h_resume = head_out.frames(), c_resume = cable_out.frames();
  engine::resume_with_effect("echo");
  head_out.wait(3.0);
  cable_out.wait(0.1);
  EXPECT_GT(played, 0.1);
  EXPECT_LT(played, 0.45);

  // The cable carries the clip at 0.9 and limits it with the microphone to 0.95.
  const std::vector<std::pair<std::vector<float>, double>> outputs = {
      {head_out.span(h_resume, head_out.frames()), 1.0}, {cable_out.span(c_resume, cable_out.frames()), 0.9}};
  for (const auto& [rec, scale] : outputs) {
    // The rest of the 500 Hz second, then the whole 1000 Hz second, each followed by up to
    // 0.18 s in which its first three repeats still add up to 0.46.
    const double rest_500 = 1.0 - 2.0 * played;
    EXPECT_GE(seconds_above(rec, 500, 0.6 * scale), rest_500 - 0.15);
    EXPECT_LE(seconds_above(rec, 500, 0.6 * scale), rest_500 + 0.18 + 0.15);
    EXPECT_GE(seconds_above(rec, 1000, 0.6 * scale), 1.0 - 0.15);
    EXPECT_LE(seconds_above(rec, 1000, 0.6 * scale), 1.0 + 0.18 + 0.15);
    // The echo's repeats add up on the steady tone (a plain clip stays at 0.5).
    EXPECT_GT(max_of(envelope(rec, 1000)), 0.7 * scale);
  }
}

}  // namespace
}  // namespace vorlix::test
