// Routing, the dual playback and the slot plays, with fake output streams and the queues
// read back.
#include <chrono>
#include <thread>

#include "engine/effects/effects.h"
#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

using PlaysTest = PlaybackTest;

TEST_F(PlaysTest, RoutingFollowsTheCableIndexAndThePassThroughStream) {
  outputs();
  // The last argument picks the output: in this fixture 1 is the cable and 2 the headphones.
  engine::play_audio_safe(constant_clip(10, 0.1f), 1);
  engine::play_audio_safe(constant_clip(10, 0.2f), 1);
  EXPECT_EQ(cable_size(), 2u);  // appended behind each other
  // Set by hand so that the check at the end of this block proves that a play clears it.
  engine::state().stop_playback_flag.set();
  engine::play_audio_safe(constant_clip(10, 0.3f), 2);
  engine::play_audio_safe(constant_clip(10, 0.4f), 2);
  EXPECT_EQ(local_size(), 1u);  // replaces what the headphones held
  EXPECT_FLOAT_EQ(local_head()->front(), 0.4f);
  EXPECT_FALSE(engine::state().stop_playback_flag.is_set());

  // Without a pass-through stream the cable's clips go to the headphones.
  engine::state()._passthrough_stream.store(nullptr);
  // The index is still the cable's. The cable keeps its two earlier clips, and the clip replaces
  // the headphones' 0.4 just as a direct play to them would.
  engine::play_audio_safe(constant_clip(10, 0.5f), 1);
  EXPECT_EQ(cable_size(), 2u);
  EXPECT_FLOAT_EQ(local_head()->front(), 0.5f);
  // A null clip and a clip without frames are both ignored. If either took the place of the queued
  // clip, the 0.5 at the head would be gone.
  engine::play_audio_safe(nullptr, 2);
  engine::play_audio_safe(constant_clip(0, 0.0f), 2);
  EXPECT_FLOAT_EQ(local_head()->front(), 0.5f);
}

TEST_F(PlaysTest, AClipOfAnOlderPlayGenerationIsNotQueued) {
  outputs();
  // Read before the stop, which moves the generation on, so `before` is out of date for both plays
  // below.
  const auto before = engine::state()._play_gen.load();
  engine::stop_playback();
  engine::play_audio_safe(constant_clip(10, 0.1f), 1, before);
  engine::play_audio_safe(constant_clip(10, 0.1f), 2, before);
  EXPECT_EQ(cable_size(), 0u);
  EXPECT_EQ(local_size(), 0u);
  // The counter-check: with the current generation the same clip is accepted, so it was the old
  // number that kept the others out and not the stop itself.
  engine::play_audio_safe(constant_clip(10, 0.1f), 2, engine::state()._play_gen.load());
  EXPECT_EQ(local_size(), 1u);
}

TEST_F(PlaysTest, DualPlayAppliesSpeedVolumeAndFadesToBothOutputs) {
  outputs();
  // Speed 2.0 halves the 48000 frames to 24000. Volume 150 % times the gain of 0.5 passed below
  // scales the 1.0 samples to 0.75.
  engine::state().speed_multiplier.store(2.0);
  engine::state().replay_volume.store(150);
  // Both pause markers are set first because a new play has to clear them. They are checked before
  // the wait, so the clearing must happen in the call itself and not in the preparation thread.
  engine::state().pause_playback_flag.set();
  engine::state()._playback_paused.store(true);
  push_cable(constant_clip(500, 0.9f));
  engine::start_dual_play(constant_clip(48000, 1.0f), 1, 2, 0.5);
  EXPECT_FALSE(engine::state().pause_playback_flag.is_set());
  EXPECT_FALSE(engine::state()._playback_paused.load());
  // The clips are built on a background thread, so the queues say nothing about this play until it
  // has finished.
  wait_for_preparation();
  ClipPtr cable = cable_head(), head = local_head();
  ASSERT_TRUE(cable && head);
  EXPECT_EQ(cable_size(), 1u);  // the earlier cable clip was cut
  ASSERT_EQ(cable->size(), 24000u);
  EXPECT_EQ(*cable, *head);
  // The ramps are 576 frames long, 12 ms at 48000 Hz: frame 0 is silent, frame 575 is the first at
  // the full 0.75, and the last frame is silent again.
  EXPECT_FLOAT_EQ((*cable)[0], 0.0f);
  EXPECT_FLOAT_EQ((*cable)[575], 0.75f);
  EXPECT_FLOAT_EQ((*cable)[12000], 0.75f);
  EXPECT_FLOAT_EQ((*cable)[23999], 0.0f);
}

TEST_F(PlaysTest, FadesOnlyAbove1152FramesAndThePassThroughOffPlaysOnceOnTheHeadphones) {
  outputs(false);
  // 1152 frames are exactly two ramps of 576. At that length the clip is left alone and starts at
  // 0.5; one frame more and it starts at 0.
  engine::start_dual_play(constant_clip(1152, 0.5f), 1, 2);
  wait_for_preparation();
  EXPECT_FLOAT_EQ(local_head()->front(), 0.5f);
  EXPECT_EQ(cable_size(), 0u);
  engine::start_dual_play(constant_clip(1153, 0.5f), 1, 2);
  wait_for_preparation();
  EXPECT_FLOAT_EQ(local_head()->front(), 0.0f);
  EXPECT_EQ(local_size(), 1u);
}

TEST_F(PlaysTest, APreviousPreparationIsAwaitedThenTheNewPlayIsRefused) {
  outputs();
  // Both waits are cut to 0.05 s while the thread below may block for up to 5 s, so it outlasts
  // them and the new play has to give up.
  engine::playback_timing().previous_play_wait.store(0.05);
  engine::playback_timing().previous_play_grace.store(0.05);
  // The thread holds a reference to this event, so it must be joined before the test returns.
  common::Event release;
  engine::state().current_playback_thread.store(common::start_thread("Stuck", [&] { release.wait(5.0); }));
  capture_stdout();
  engine::start_dual_play(constant_clip(100, 0.5f), 1, 2);
  std::string out = stdout_text();
  EXPECT_NE(out.find("[WARNING] Previous playback thread did not terminate cleanly - forcing termination"),
            std::string::npos);
  EXPECT_NE(out.find("[ERROR] Could not terminate previous playback - aborting new playback"), std::string::npos);
  // The refused start leaves the stop flag set, which still asks the stuck thread to end.
  EXPECT_TRUE(engine::state().stop_playback_flag.is_set());
  release.set();
  engine::state().current_playback_thread.load()->join(5.0);
  // A fresh capture, so that the search for a warning sees the second play only. One clip on the
  // cable at the end also shows that the refused play queued nothing.
  capture_stdout();
  engine::start_dual_play(constant_clip(100, 0.5f), 1, 2);
  wait_for_preparation();
  EXPECT_EQ(stdout_text().find("[WARNING]"), std::string::npos);
  EXPECT_EQ(cable_size(), 1u);
}

TEST_F(PlaysTest, OneShotStopFailureIsReportedAndThePlayGoesOn) {
  outputs();
  // The step is swapped for one that throws. The start has to catch the exception, print its text
  // and still queue the clip.
  engine::steps().stop_one_shot_playback = [] { throw std::runtime_error("device busy"); };
  capture_stdout();
  engine::start_dual_play(constant_clip(100, 0.5f), 1, 2);
  wait_for_preparation();
  EXPECT_NE(stdout_text().find("[WARNING] Error stopping audio: device busy"), std::string::npos);
  EXPECT_EQ(cable_size(), 1u);
}

TEST_F(PlaysTest, SlotPlaysReportLabelsLogLinesAndTheEffectSet) {
  outputs();
  set_slot(3, ramp_clip(2000));
  std::vector<std::pair<int, std::string>> calls;
  engine::set_playback_callback([&](int s, const std::string& label) { calls.emplace_back(s, label); });
  // Chosen to expose rounding: 55.5 % is printed as 55 %, cut and not rounded, while the samples
  // are scaled by the full 0.555.
  engine::state().slot_volumes[3] = 0.555;
  // One row per kind of play. The whole output is compared with `line`, so an empty `line` means
  // that the play must print nothing. A shift of 0 is labelled as "Pitch Up (+0 st)".
  struct Case {
    std::function<void()> play;
    std::string label, line;
    bool reversed;
    long long pitch;
  };
  std::vector<Case> cases = {
      {[] { engine::play_slot(3); }, "", "[PLAY] Slot 3 -> Game + Headset (Volume: 55%)\n", false, 0},
      {[] { engine::pitch_play(3, -4); }, "Pitch Down (-4 st)", "", false, -4},
      {[] { engine::pitch_play(3, 0); }, "Pitch Up (+0 st)", "", false, 0},
      {[] { engine::reverse_play(3); }, "Reversed", "[PLAY] Slot 3 -> Reversed (Volume: 55%)\n", true, 0},
      {[] { engine::reverse_pitch_play(3, -4); }, "Reversed Pitch Down (-4 st)",
       "[PLAY] Slot 3 -> Reversed + Pitch Down (-4 st) (Volume: 55%)\n", true, -4},
      {[] { engine::reverse_pitch_play(3, 5); }, "Reversed Pitch Up (+5 st)",
       "[PLAY] Slot 3 -> Reversed + Pitch Up (+5 st) (Volume: 55%)\n", true, 5},
  };
  for (const Case& c : cases) {
    calls.clear();
    capture_stdout();
    c.play();
    wait_for_preparation();
    EXPECT_EQ(stdout_text(), c.line) << c.label;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(3, c.label));
    auto fx = engine::state()._current_playing_effects.load();
    EXPECT_EQ((*fx)["reversed"], c.reversed) << c.label;
    EXPECT_EQ((*fx)["pitch"], c.pitch) << c.label;
    EXPECT_EQ((*fx)["local_only"], false);
    EXPECT_EQ(engine::state()._current_playing_slot.load(), 3);
    ASSERT_TRUE(cable_head()) << c.label;
  }
  // The reversed play queues the clip backwards (at replay volume 1.0 x gain 0.555).
  engine::reverse_play(3);
  // Frame 1000 of the reversed 2000 frames is source frame 999, and 1001 is 998, hence the falling
  // values. Both lie well clear of the 576-frame fades at either end.
  wait_for_preparation();
  EXPECT_NEAR((*cable_head())[1000], 1.000f * 0.555f, 1e-5);
  EXPECT_NEAR((*cable_head())[1001], 0.999f * 0.555f, 1e-5);
}

// A play that plays nothing (no outputs, an empty slot, a slot whose file is garbage or holds
// no frame) is neither reported nor counted: the window's feed and play counts stay as they were.
TEST_F(PlaysTest, PlaysThatPlayNothingAreNotReported) {
  std::vector<std::string> labels;
  // The label is stored before the throw, so calls are counted even though each one fails.
  engine::set_playback_callback([&](int, const std::string& label) {
    labels.push_back(label);
    throw std::runtime_error("window gone");
  });
  write_bytes(bank / "slot5.wav", "not a sound file");
  write_bytes(bank / "slot6.wav", "");
  write_wav(bank / "slot7.wav", {}, 1, 48000);
  write_wav(bank / "slot2.wav", std::vector<float>(100, 0.5f), 1, 48000);
  capture_stdout();
  engine::load_slots();
  // Slot 2 holds a good clip, so only the missing outputs can keep this play from being reported.
  // The same slot plays at the end of the test.
  engine::play_slot(2);  // no output indices yet
  outputs();
  for (int s : {4, 5, 6, 7}) {
    engine::play_slot(s);
    engine::pitch_play(s, 3);
    engine::reverse_play(s);
    engine::reverse_pitch_play(s, 3);
  }
  std::string out = stdout_text();
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(out.find("[PLAY]"), std::string::npos);
  EXPECT_FALSE(engine::state()._current_playing_slot.load());
  EXPECT_EQ(cable_size(), 0u);
  // A failing callback does not stop a play.
  capture_stdout();
  engine::play_slot(2);
  wait_for_preparation();
  out = stdout_text();
  EXPECT_NE(out.find("[ERROR] Playback callback failed: window gone"), std::string::npos);
  EXPECT_NE(out.find("[PLAY] Slot 2 -> Game + Headset (Volume: 100%)"), std::string::npos);
  // The list is never cleared, so a count of one covers the whole test: this play was reported
  // once and the earlier ones not at all.
  EXPECT_EQ(labels.size(), 1u);
  EXPECT_EQ(cable_size(), 1u);
}

TEST_F(PlaysTest, PitchPlaySendsTheSameClipWithOrWithoutTheCache) {
  outputs();
  ClipPtr clip = std::make_shared<const engine::Clip>(sine(4800, 440, 0.5));
  set_slot(1, clip);
  engine::pitch_play(1, 4);
  wait_for_preparation();
  // The shared pointer keeps the first result alive after the second play has replaced it in the
  // queue.
  ClipPtr uncached = cable_head();
  engine::_precompute_pitch_cache(1);
  // Without an entry here the second play would take the uncached path again and the comparison
  // would prove nothing.
  ASSERT_TRUE(engine::pitch_cache_lookup(1, 4));
  engine::pitch_play(1, 4);
  wait_for_preparation();
  EXPECT_EQ(*cable_head(), *uncached);
  // Shifting up shortens the clip. Two equal but unshifted clips would pass the comparison above
  // and fail here.
  EXPECT_LT(uncached->size(), clip->size());
}

TEST_F(PlaysTest, LiveClipIsConvertedToMono48000AndRefusedWithoutOutputs) {
  // Interleaved frames of 0.5 and 0.3: only averaging both channels gives 0.4, taking one of them
  // does not. One second at 44100 Hz must become about 48000 frames.
  std::vector<float> stereo;
  for (int i = 0; i < 44100; ++i) {
    stereo.push_back(0.5f);
    stereo.push_back(0.3f);
  }
  EXPECT_FALSE(engine::play_clip_live(stereo, 2, 44100));
  outputs();
  EXPECT_TRUE(engine::play_clip_live(stereo, 2, 44100));
  wait_for_preparation();
  ClipPtr queued = cable_head();
  ASSERT_TRUE(queued);
  EXPECT_NEAR(static_cast<double>(queued->size()), 48000.0, 2.0);
  EXPECT_NEAR((*queued)[24000], 0.4f, 1e-3);

  // After a shutdown the indices stay but no output stream is left: nothing would be heard.
  engine::state()._local_out_stream.store(nullptr);
  engine::state()._passthrough_stream.store(nullptr);
  EXPECT_FALSE(engine::play_clip_live(stereo, 2, 44100));
}

TEST_F(PlaysTest, ALiveClipCountsAsPlayingOnlyOnceItIsQueued) {
  outputs();
  const std::vector<float> mix(4800, 0.25f);
  // A start that is refused (the previous preparation does not end) queues nothing.
  engine::playback_timing().previous_play_wait.store(0.02);
  engine::playback_timing().previous_play_grace.store(0.02);
  common::Event release;
  engine::state().current_playback_thread.store(common::start_thread("Stuck", [&] { release.wait(5.0); }));
  capture_stdout();
  // The call returns true even though the start behind it is refused, so the result does not tell
  // whether audio was queued. `_live_clip_playing` does.
  EXPECT_TRUE(engine::play_clip_live(mix));
  stdout_text();
  EXPECT_FALSE(engine::state()._live_clip_playing.load());
  // The stuck thread must be gone before the next part, or its play would be refused too.
  release.set();
  wait_for_preparation();

  // A stop during the preparation: nothing is queued, nothing is marked.
  engine::state().speed_multiplier.store(0.7);
  // Twenty seconds at a speed other than 1 give the preparation enough work for the stop to come
  // before anything is queued.
  const std::vector<float> long_mix(48000 * 20, 0.25f);
  EXPECT_TRUE(engine::play_clip_live(long_mix));
  engine::stop_clip_live();
  wait_for_preparation();
  EXPECT_EQ(cable_size() + local_size(), 0u);
  EXPECT_FALSE(engine::state()._live_clip_playing.load());

  engine::state().speed_multiplier.store(1.0);
  EXPECT_TRUE(engine::play_clip_live(mix));
  wait_for_preparation();
  EXPECT_EQ(cable_size(), 1u);
  EXPECT_TRUE(engine::state()._live_clip_playing.load());
  // The next slot play is no live clip.
  set_slot(0, ramp_clip(100));
  engine::play_slot(0);
  // Checked without waiting for the preparation: `play_slot` must have dropped the mark by the
  // time it returns.
  EXPECT_FALSE(engine::state()._live_clip_playing.load());
}

TEST_F(PlaysTest, LiveFallbackInterpolatesLinearly) {
  // Three samples at 24000 Hz become six. The positions run from the first sample to the last, so
  // the step is 2/5 = 0.4 and not 0.5. Position 1.2 gives 1 + 0.2 * (3 - 1) = 1.4.
  engine::Clip out = engine::linear_resample_to_engine_rate({0.0f, 1.0f, 3.0f}, 24000);
  ASSERT_EQ(out.size(), 6u);
  // Positions 0, 0.4, 0.8, 1.2, 1.6, 2.0.
  const float expected[] = {0.0f, 0.4f, 0.8f, 1.4f, 2.2f, 3.0f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST_F(PlaysTest, StopClipLiveSilencesBothQueuesAndLeavesTheEventSet) {
  outputs();
  push_cable(constant_clip(1000, 0.1f));
  push_local(constant_clip(1000, 0.1f));
  engine::stop_clip_live();
  EXPECT_EQ(cable_size(), 0u);
  EXPECT_EQ(local_size(), 0u);
  // The flag outlives the stop, and the next play has to clear it before it returns.
  EXPECT_TRUE(engine::state().stop_playback_flag.is_set());
  set_slot(0, ramp_clip(100));
  engine::play_slot(0);
  EXPECT_FALSE(engine::state().stop_playback_flag.is_set());
}

}  // namespace
}  // namespace vorlix::test
