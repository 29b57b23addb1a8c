// Stop, pause and resume, the headset-only plays with a manual clock, and the engine's
// microphone test callback.
#include "common/clock.h"
#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

using ControlTest = PlaybackTest;

// Starts from a paused engine with both queues filled, so that one stop has everything to undo.
// The stop event is clear again afterwards, while `_rap_stop` stays set.
TEST_F(ControlTest, StopEndsEverythingAndLeavesBothEventsClear) {
  outputs();
  push_cable(constant_clip(1000, 0.1f));
  push_local(constant_clip(1000, 0.1f));
  engine::state().pause_playback_flag.set();
  engine::state()._playback_paused.store(true);
  engine::state()._current_playing_slot.store(4);
  int stops = 0;
  // The callback throws on purpose: the stop must catch it, report it after its own line and still
  // finish its work.
  engine::set_stop_playback_callback([&] {
    ++stops;
    throw std::runtime_error("late window");
  });
  // With the clock held at 500, the recorded stop time can be compared exactly.
  common::ManualClock clock(500.0);
  clock.install();
  capture_stdout();
  engine::stop_playback();
  std::string out = stdout_text();
  EXPECT_EQ(out,
            "[STOP] Playback stopped\n"
            "[ERROR] Stop playback callback failed: late window\n");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(cable_size(), 0u);
  EXPECT_EQ(local_size(), 0u);
  EXPECT_TRUE(engine::state()._rap_stop.is_set());
  EXPECT_FALSE(engine::state().stop_playback_flag.is_set());
  EXPECT_FALSE(engine::state().pause_playback_flag.is_set());
  EXPECT_FALSE(engine::state()._playback_paused.load());
  EXPECT_DOUBLE_EQ(engine::state()._last_stop_time.load(), 500.0);
  EXPECT_EQ(engine::state()._current_playing_slot.load(), 4);  // kept

  // With nothing playing it still reports.
  capture_stdout();
  engine::stop_playback();
  EXPECT_NE(stdout_text().find("[STOP] Playback stopped"), std::string::npos);
  EXPECT_EQ(stops, 2);
}

// The stop comes while the clip is still being prepared in the background. The preparation must
// notice by itself that it is out of date and queue nothing.
TEST_F(ControlTest, AStopDuringAPreparationKeepsItsClipOutOfTheQueues) {
  outputs();
  // With no time to wait for the preparation, the stop returns while it is still running, which is
  // the situation wanted here.
  engine::playback_timing().stop_join_timeout.store(0.0);
  set_slot(0, ramp_clip(48000 * 20));
  engine::state().speed_multiplier.store(0.7);  // a long preparation
  engine::play_slot(0);
  engine::stop_playback();
  // The queues are looked at only after the preparation has ended; before that they would be empty
  // in any case.
  wait_for_preparation();
  EXPECT_EQ(cable_size(), 0u);
  EXPECT_EQ(local_size(), 0u);
}

// Every play that prepares its clip on the calling thread claims the play generation first:
// a stop, or a newer play, that comes while it still works keeps its clip out of the queues.
TEST_F(ControlTest, AStopOrANewerPlayDuringAnyPlaysPreparationWins) {
  outputs();
  engine::playback_timing().stop_join_timeout.store(0.0);
  // Each attempt begins with a stop, and a headset play shortly after a stop is ignored. Without
  // this zero, `local_play` would return at once and there would be nothing to interrupt.
  engine::playback_timing().local_after_stop.store(0.0);
  engine::state().speed_multiplier.store(0.7);
  set_slot(4, ramp_clip(48000 * 30));      // long preparations
  set_slot(5, constant_clip(2000, 0.5f));  // the newer play
  struct Case {
    const char* name;
    std::function<void()> play;
  };
  // Each of these plays slot 4 and the newer play uses slot 5, so the printed slot number and the
  // queued level tell whose clip got through.
  const std::vector<Case> plays = {
      {"local_play", [] { engine::local_play(4); }},
      {"local_pitch_play", [] { engine::local_pitch_play(4, 3); }},
      {"local_reverse_play", [] { engine::local_reverse_play(4); }},
      {"local_reverse_pitch_play", [] { engine::local_reverse_pitch_play(4, -3); }},
      {"wobble_local_play", [] { engine::wobble_local_play(4); }},
      {"wobble_local_reverse_play", [] { engine::wobble_local_reverse_play(4); }},
      {"fx_play local", [] { engine::fx_play(4, "echo", false, true, 3); }},
      {"fx_play", [] { engine::fx_play(4, "robot", true, false, 2); }},
      {"wobble_play", [] { engine::wobble_play(4); }},
      {"reverse_pitch_play", [] { engine::reverse_pitch_play(4, -2); }},
      {"pitch_play, cache cold", [] { engine::pitch_play(4, 5); }},
  };
  for (bool by_stop : {true, false}) {
    for (const Case& c : plays) {
      const std::string name = std::string(c.name) + (by_stop ? ", stop" : ", newer play");
      // The stop or newer play must come and go while the play still prepares its clip; on a
      // busy machine the play may win that race, so it is run again (a few times at most).
      bool interrupted = false;
      std::string out;
      for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
        engine::stop_playback();
        // Read after the stop, so that a change made by the stop is not taken for the claim of the
        // play under test. `done` also ends the wait below if the play returns without claiming
        // anything.
        const auto before = engine::state()._play_gen.load();
        std::atomic<bool> done{false};
        capture_stdout();
        std::thread t([&] {
          c.play();
          done.store(true);
        });
        // Once the play has claimed its generation, its preparation is under way.
        while (engine::state()._play_gen.load() == before && !done.load()) std::this_thread::yield();
        if (by_stop) {
          engine::stop_playback();
        } else {
          engine::local_play(5);
        }
        // This must be read before the join. If the play has not finished even now, the stop or
        // newer play came and went entirely within its work, and the attempt counts.
        interrupted = !done.load();
        t.join();
        wait_for_preparation();
        out = stdout_text();
      }
      // If the play won the race five times, the test fails here instead of passing without having
      // tested anything.
      ASSERT_TRUE(interrupted) << name;
      EXPECT_EQ(out.find("[PLAY] Slot 4"), std::string::npos) << name << "\n" << out;
      // Holds for both kinds of interruption, since `local_play` queues on the headphones alone.
      EXPECT_EQ(cable_size(), 0u) << name;
      if (by_stop) {
        EXPECT_EQ(local_size(), 0u) << name;
      } else {
        ASSERT_EQ(local_size(), 1u) << name;
        // Sample 1000 lies clear of the fades, so it shows the plain 0.5 of slot 5.
        EXPECT_FLOAT_EQ((*local_head())[1000], 0.5f) << name;
      }
    }
  }
}

// Whether something plays is judged by the headphone queue. With only a cable clip queued, the
// call prints nothing, calls nobody and leaves the pause as it was.
TEST_F(ControlTest, PauseTogglesOnlyWhileSomethingPlays) {
  outputs();
  std::vector<std::pair<std::optional<int>, std::string>> calls;
  engine::set_pause_resume_callback([&](std::optional<int> s, const std::string& what, const std::string& fx) {
    calls.emplace_back(s, what);
    EXPECT_EQ(fx, "");
  });
  push_cable(constant_clip(1000, 0.1f));  // the cable queue alone does not count
  capture_stdout();
  engine::pause_resume_playback();
  EXPECT_EQ(stdout_text(), "");
  EXPECT_TRUE(calls.empty());

  auto local = push_local(ramp_clip(1000));
  local_block();
  capture_stdout();
  engine::pause_resume_playback();
  local_block();
  engine::pause_resume_playback();
  EXPECT_EQ(stdout_text(), "[PAUSE] Playback paused\n[PAUSE] Playback resumed\n");
  ASSERT_EQ(calls.size(), 2u);
  // The clip was pushed straight into the queue and no slot was played, so the callback gets an
  // empty slot.
  EXPECT_EQ(calls[0], std::make_pair(std::optional<int>(), std::string("paused")));
  EXPECT_EQ(calls[1].second, "resumed");
  EXPECT_EQ(local->read_pos, 128u);  // the paused block did not move it
  EXPECT_FALSE(engine::state().pause_playback_flag.is_set());

  // A stop while paused leaves the engine unpaused.
  engine::pause_resume_playback();
  EXPECT_TRUE(engine::state()._playback_paused.load());
  engine::stop_playback();
  EXPECT_FALSE(engine::state()._playback_paused.load());
  EXPECT_FALSE(engine::state().pause_playback_flag.is_set());
}

// The slot holds 0.5, its volume is 0.5 and the replay volume is 150%. Plain and
// reversed-with-pitch plays use both: 0.5 * 0.5 * 1.5 = 0.375. Reversed and pitched plays leave
// out the slot volume: 0.5 * 1.5 = 0.75.
TEST_F(ControlTest, HeadsetOnlyPlaysApplyTheirGainsLabelsAndTheGuardAfterAStop) {
  outputs();
  set_slot(2, constant_clip(2000, 0.5f));
  engine::state().slot_volumes[2] = 0.5;
  engine::state().replay_volume.store(150);
  std::vector<std::string> labels;
  engine::set_local_playback_callback([&](int s, const std::string& label) {
    EXPECT_EQ(s, 2);
    labels.push_back(label);
  });
  common::ManualClock clock(100.0);
  clock.install();
  engine::stop_playback();  // at 100.0
  push_cable(constant_clip(5000, 0.1f));  // a dual play's cable clip goes on

  struct Case {
    std::function<void()> play;
    double wait;       // seconds after the stop
    bool plays;
    float level;       // sample 1000 of the queued clip
    std::string line;  // stdout
    std::string label;
    bool reversed;
    long long pitch;
  };
  // The first two cases share a wait of 0.2 s: the plain play is refused that soon after the stop,
  // the reversed one is not. At 0.3 s the plain play goes through. A pitch of 0 is labelled as up.
  std::vector<Case> cases = {
      {[] { engine::local_play(2); }, 0.2, false, 0, "", "", false, 0},
      {[] { engine::local_reverse_play(2); }, 0.2, true, 0.75f, "[PLAY] Slot 2 -> Local Reversed\n", "Local Reversed",
       true, 0},
      {[] { engine::local_play(2); }, 0.3, true, 0.375f, "[PLAY] Slot 2 -> Local (Headset Only) (Volume: 50%)\n",
       "Local", false, 0},
      {[] { engine::local_pitch_play(2, 0); }, 0.3, true, 0.75f, "[PLAY] Slot 2 -> Local Pitch Up (+0 st)\n",
       "Local Pitch Up (+0 st)", false, 0},
      {[] { engine::local_reverse_pitch_play(2, 0); }, 0.3, true, 0.375f,
       "[PLAY] Slot 2 -> Local Reversed + Pitch Up (+0 st) (Volume: 50%)\n", "Local Reversed Pitch Up (+0 st)", true,
       0},
  };
  for (const Case& c : cases) {
    clock.set(100.0 + c.wait);
    labels.clear();
    {
      // `released` comes before the guard, so the old clips are freed after the lock is given
      // back. Emptying the queue makes the size below count this case alone.
      engine::PlaybackQueue::Released released;
      std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
      engine::state().local_playback_queue.clear(released);
    }
    // Set by hand so that the check further down can show that an accepted play clears it; left
    // set, it would make the callback empty the headphones.
    engine::state().stop_playback_flag.set();
    capture_stdout();
    c.play();
    EXPECT_EQ(stdout_text(), c.line) << c.label;
    ASSERT_EQ(local_size(), c.plays ? 1u : 0u) << c.label;
    if (!c.plays) continue;
    EXPECT_FALSE(engine::state().stop_playback_flag.is_set());
    EXPECT_FLOAT_EQ((*local_head())[1000], c.level) << c.label;
    EXPECT_FLOAT_EQ(local_head()->front(), 0.0f);  // faded in
    EXPECT_EQ(labels, std::vector<std::string>{c.label});
    auto fx = engine::state()._current_playing_effects.load();
    EXPECT_EQ(fx->dump(), common::json({{"reversed", c.reversed}, {"wobble", false}, {"pitch", c.pitch},
                                        {"local_only", true}})
                              .dump());
  }
  // Neither the headset plays nor their refusals touched the cable clip queued after the stop.
  EXPECT_EQ(cable_size(), 1u);

  // Levels are limited to -1 ... 1 before the fades; a negative pitch shows its sign.
  engine::state().replay_volume.store(400);
  capture_stdout();
  // 0.5 at 400% would be 2.0, so the peak of exactly 1.0 comes from the limit.
  engine::local_pitch_play(2, -3);
  EXPECT_EQ(stdout_text(), "[PLAY] Slot 2 -> Local Pitch Down (-3 st)\n");
  float peak = 0.0f;
  for (float v : *local_head()) peak = std::max(peak, std::fabs(v));
  EXPECT_FLOAT_EQ(peak, 1.0f);

  // No headphones, or an empty slot: nothing at all.
  engine::state().head_out_idx.store(std::nullopt);
  labels.clear();
  engine::local_reverse_play(2);
  // The headphones are put back first, so that the empty slot is the only reason left for the
  // second play to do nothing.
  engine::state().head_out_idx.store(2);
  engine::local_reverse_play(7);
  EXPECT_TRUE(labels.empty());
}

// A new play does not lift the pause. After the resume the first frame is 0, the start of the new
// clip's fade-in; the old clip would have given 0.2.
TEST_F(ControlTest, HeadsetOnlyPlayWhilePausedWaitsSilently) {
  outputs();
  set_slot(1, constant_clip(2000, 0.5f));
  push_local(constant_clip(2000, 0.2f));
  engine::pause_resume_playback();
  engine::local_reverse_play(1);
  for (float v : local_block()) EXPECT_FLOAT_EQ(v, 0.0f);
  engine::pause_resume_playback();
  EXPECT_EQ(local_block()[0], 0.0f);  // the fade-in's first frame
  EXPECT_GT(local_block()[127], 0.1f);
}

// The output starts at 9, so a block that was not written would be noticed. Flags are printed and
// the block is copied all the same; the call without flags prints nothing.
TEST_F(ControlTest, MicTestCallbackCopiesEveryBlockAndReportsFlags) {
  std::vector<float> in = sine(512, 300, 0.7), out(512, 9.0f);
  capture_stdout();
  engine::test_callback(in.data(), out.data(), 512, 0);
  EXPECT_EQ(out, in);
  engine::test_callback(in.data(), out.data(), 512, paInputOverflow | paOutputUnderflow);
  EXPECT_EQ(stdout_text(), "[TEST] input overflow, output underflow\n");
  EXPECT_EQ(out, in);
}

// Capturing begins before the idle stop, and the error must be at position 0, which shows that the
// stop printed nothing. A failed start returns false, as distinct from the empty result given when
// a test is already running.
TEST_F(ControlTest, MicTestWithABadDeviceFailsAndStopWhileIdleDoesNothing) {
  capture_stdout();
  engine::stop_mic_test();
  std::optional<bool> started = engine::start_mic_test(9999, 9998);
  std::string out = stdout_text();
  ASSERT_TRUE(started.has_value());
  EXPECT_FALSE(*started);
  EXPECT_EQ(out.rfind("[ERROR] Mic test failed: ", 0), 0u) << out;
  EXPECT_FALSE(engine::is_mic_test_running());
  EXPECT_FALSE(engine::state()._test_stream.load());
}

}  // namespace
}  // namespace vorlix::test
