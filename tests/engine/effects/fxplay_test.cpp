// Effect plays and the resume with an effect, with fake output streams and the queues read
// back: labels, routes, log lines and Effect sets of every effect play; the headphones-only
// level; the resume's cut point, rebuild order, routes and description.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "engine/effects/effects.h"
#include "engine/effects/fx_play.h"
#include "engine/effects/fx_play_internal.h"
#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

struct Report {
  int slot;
  std::string label;
};

// Slot 3 holds the recording for every test here, and the playback callback appends each call to
// `reports`. A test that registers its own callback replaces this recorder, so `reports` stays
// empty there.
class FxPlayTest : public PlaybackTest {
 protected:
  std::vector<Report> reports;
  engine::Clip recording;

  void SetUp() override {
    PlaybackTest::SetUp();
    // A rising ramp below 1.0: every frame shows where it came from, nothing is clipped.
    recording.resize(24000);
    // Sample i is 0.9 * i / 24000: index 12000 holds 0.45 and the last one just under 0.9. No two
    // positions share a value by design, so a wrong cut or a missing reversal changes the samples.
    for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = 0.9f * float(i) / float(recording.size());
    // The slot gets its own copy, so a test can build the expected clip from `recording` while the
    // engine plays the other one.
    set_slot(3, std::make_shared<const engine::Clip>(recording));
    engine::set_playback_callback([this](int s, const std::string& label) { reports.push_back({s, label}); });
  }

  void TearDown() override {
    engine::stop_playback();  // ends a beat loop a test started
    // The beat loop ends on its own thread after the stop, so the teardown waits for the flag to
    // drop before the base class goes on. The wait is bounded: 200 rounds of 5 ms, about one
    // second, then it continues regardless.
    for (int i = 0; i < 200 && engine::state()._rap_active.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PlaybackTest::TearDown();
  }

  // Waits first and clears second: a clip whose preparation ends during the wait is then removed
  // as well. In the other order it could land in a queue that was just emptied.
  static void clear_queues() {
    wait_for_preparation();
    engine::clear_both_queues();
  }

  // Text of the stored effect set. The pointer is dereferenced unchecked, so a set has to be
  // stored already; several tests read it before their first play.
  static std::string effects_now() { return engine::effect_set_text(*engine::state()._current_playing_effects.load()); }
};

TEST_F(FxPlayTest, EveryEffectPlayHasItsLabelRouteLogLineAndEffectSet) {
  outputs();
  // `cable` says whether the clip goes to the cable too; the headphones get it in every case.
  // `effects` is compared as text, so the order of the keys counts: an effect such as echo is
  // appended after the four basic keys, while "wobble" through fx_play turns on the basic key and
  // adds none.
  struct Case {
    std::function<void()> play;
    std::string label;
    bool cable;
    std::string effects;
  };
  const std::vector<Case> cases = {
      {[] { engine::wobble_play(3); }, "Wobble", true,
       "{'reversed': False, 'wobble': True, 'pitch': 0, 'local_only': False}"},
      {[] { engine::wobble_local_play(3); }, "Wobble Local", false,
       "{'reversed': False, 'wobble': True, 'pitch': 0, 'local_only': True}"},
      {[] { engine::wobble_reverse_play(3); }, "Wobble Reverse", true,
       "{'reversed': True, 'wobble': True, 'pitch': 0, 'local_only': False}"},
      {[] { engine::wobble_local_reverse_play(3); }, "Wobble Local Reverse", false,
       "{'reversed': True, 'wobble': True, 'pitch': 0, 'local_only': True}"},
      {[] { engine::fx_play(3, "echo", true, true, -4); }, "Echo Local Reverse Pitch Down (-4 st)", false,
       "{'reversed': True, 'wobble': False, 'pitch': -4, 'local_only': True, 'echo': True}"},
      {[] { engine::fx_play(3, "robot"); }, "Robot", true,
       "{'reversed': False, 'wobble': False, 'pitch': 0, 'local_only': False, 'robot': True}"},
      {[] { engine::fx_play(3, "wobble", false, false, 4); }, "Wobble Pitch Up (+4 st)", true,
       "{'reversed': False, 'wobble': True, 'pitch': 4, 'local_only': False}"},
      {[] { engine::fx_play(3, "stutter", true); }, "Stutter Reverse", true,
       "{'reversed': True, 'wobble': False, 'pitch': 0, 'local_only': False, 'stutter': True}"},
      {[] { engine::fx_play(3, "scramble", false, true, 0); }, "Scramble Local", false,
       "{'reversed': False, 'wobble': False, 'pitch': 0, 'local_only': True, 'scramble': True}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The checks below count queue entries and reports, so whatever the previous case left has to
    // go first.
    clear_queues();
    reports.clear();
    capture_stdout();
    c.play();
    // A play may still be preparing its clip when the call returns; output and queues are read
    // only after that work has ended.
    wait_for_preparation();
    const std::string out = stdout_text();
    // An assertion, not an expectation, because the next lines index the first report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].slot, 3);
    EXPECT_EQ(reports[0].label, c.label);
    EXPECT_NE(out.find("[PLAY] Slot 3 -> " + c.label + " (Volume: 100%)\n"), std::string::npos) << out;
    EXPECT_EQ(cable_size(), c.cable ? 1u : 0u);
    EXPECT_EQ(local_size(), 1u);
    EXPECT_EQ(effects_now(), c.effects);
    EXPECT_EQ(engine::state()._current_playing_slot.load(), 3);
  }
}

// A stop that comes once a play was called, while it still prepares its clip (here from the
// playback callback, the first thing a play does), ends that play: nothing is queued on
// either output, for every effect, wobble and slot play.
TEST_F(FxPlayTest, AStopWhileAPlayPreparesKeepsItsClipOutOfBothQueues) {
  outputs();
  // Replaces the fixture's recorder. The stop therefore runs inside the play call itself, after
  // the play was called and before its clip is queued, which makes the timing the same on every
  // run.
  engine::set_playback_callback([](int, const std::string&) { engine::stop_playback(); });
  const std::vector<std::pair<std::string, std::function<void()>>> plays = {
      {"wobble", [] { engine::wobble_play(3); }},
      {"wobble local", [] { engine::wobble_local_play(3); }},
      {"wobble reverse", [] { engine::wobble_reverse_play(3); }},
      {"wobble local reverse", [] { engine::wobble_local_reverse_play(3); }},
      {"echo local", [] { engine::fx_play(3, "echo", false, true); }},
      {"robot local", [] { engine::fx_play(3, "robot", false, true); }},
      {"stutter local", [] { engine::fx_play(3, "stutter", false, true); }},
      {"scramble local", [] { engine::fx_play(3, "scramble", false, true); }},
      {"wobble effect local", [] { engine::fx_play(3, "wobble", false, true); }},
      {"echo", [] { engine::fx_play(3, "echo"); }},
      {"robot reverse pitch", [] { engine::fx_play(3, "robot", true, false, 3); }},
      {"slot", [] { engine::play_slot(3); }},
      {"pitch", [] { engine::pitch_play(3, -4); }},
      {"reverse", [] { engine::reverse_play(3); }},
      {"reverse pitch", [] { engine::reverse_pitch_play(3, 4); }},
  };
  for (const auto& [name, play] : plays) {
    clear_queues();
    capture_stdout();
    play();
    // Without this wait empty queues would prove nothing, since a clip could still arrive after
    // the check.
    wait_for_preparation();
    const std::string out = stdout_text();
    EXPECT_EQ(cable_size(), 0u) << name;
    EXPECT_EQ(local_size(), 0u) << name;
    EXPECT_EQ(out.find("[PLAY]"), std::string::npos) << name << ": " << out;
  }
}

// Three settings that would change the samples are set, then the queued clip is compared with one
// built from the bare effect functions. The slot's 50% shows up in the log line only.
TEST_F(FxPlayTest, AHeadphonesOnlyPlayIsReversedPitchedAndProcessedInThatOrderAndNotScaled) {
  outputs();
  {
    // The temporary stream closes at the end of this statement, so the volume text is on disk
    // before the play reads it.
    std::ofstream(bank / "slot3_volume.txt") << "50";
  }
  engine::state().replay_volume.store(150);
  engine::state().speed_multiplier.store(2.0);
  // Something has to be playing on the cable to show that a headphones-only play does not replace
  // it.
  auto cable_clip = push_cable(constant_clip(5000, 0.2f));

  capture_stdout();
  engine::fx_play(3, "echo", false, true, 0);
  EXPECT_NE(stdout_text().find("[PLAY] Slot 3 -> Echo Local (Volume: 50%)"), std::string::npos);
  ASSERT_TRUE(local_head());
  EXPECT_EQ(*local_head(), engine::_apply_echo(recording, 48000));  // no gain, speed or fade
  // Compares the pointers, not the samples: the entry at the head must still hold the very same
  // clip.
  EXPECT_EQ(cable_head(), cable_clip->clip_data);                  // the cable plays on

  engine::fx_play(3, "robot", true, true, -4);
  // The expected clip follows the order in the test's name: reverse the recording, shift it by -4,
  // then apply the robot effect. It is found at the head of the queue, so this play also took the
  // place of the echo clip.
  engine::Clip expected(recording.rbegin(), recording.rend());
  expected = engine::_apply_robot(engine::resample_pitch(expected, -4), 48000);
  EXPECT_EQ(*local_head(), expected);
}

// A play that plays nothing is not reported: the window counts only what played.
TEST_F(FxPlayTest, MissingOutputsAndEmptySlotsPlayNothingAndReportNothing) {
  outputs();
  // Takes away only the cable. The three plays below need both outputs, so they must leave no
  // report, no queue entry and no change to the stored effect set.
  engine::state().vmic_out_idx.store(std::nullopt);
  const std::string before = effects_now();
  for (auto play : std::vector<std::function<void()>>{[] { engine::wobble_play(3); },
                                                      [] { engine::wobble_reverse_play(3); },
                                                      [] { engine::fx_play(3, "echo"); }}) {
    play();
  }
  EXPECT_EQ(reports.size(), 0u);
  EXPECT_EQ(local_size(), 0u);
  EXPECT_EQ(effects_now(), before);

  // Headphones-only plays need only the headphones.
  engine::fx_play(3, "echo", false, true);
  EXPECT_EQ(local_size(), 1u);
  EXPECT_EQ(reports.size(), 1u);
  clear_queues();

  // The cable comes back so that the empty slot 5 is the only reason left for the next two plays
  // to do nothing.
  engine::state().vmic_out_idx.store(1);
  // Clearing the slot first makes it visible if a play stored its slot number before finding that
  // the slot is empty.
  engine::state()._current_playing_slot.store(std::nullopt);
  engine::wobble_play(5);
  engine::fx_play(5, "robot", false, true);
  // Still the one report of the echo play above; neither play of slot 5 added another.
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(local_size(), 0u);
  EXPECT_FALSE(engine::state()._current_playing_slot.load().has_value());
}

// The exception comes out of the call itself, before the callback runs and before the effect set
// is stored. resume_with_effect treats the same unknown name differently: it goes on without an
// error.
TEST_F(FxPlayTest, AnUnknownEffectFailsBeforeAnythingIsReported) {
  outputs();
  const std::string before = effects_now();
  EXPECT_THROW(engine::fx_play(3, "flanger"), std::invalid_argument);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(effects_now(), before);
  EXPECT_EQ(local_size(), 0u);
}

// All five plays survive a throwing callback and queue their clip. They differ only in whether the
// failure is written to the log, so the table holds one flag for each.
TEST_F(FxPlayTest, CallbackFailuresAreReportedOnlyByWobblePlayAndFxPlay) {
  outputs();
  engine::set_playback_callback([](int, const std::string&) { throw std::runtime_error("window gone"); });
  struct Case {
    std::function<void()> play;
    bool reported;
  };
  const std::vector<Case> cases = {{[] { engine::wobble_play(3); }, true},
                                   {[] { engine::wobble_local_play(3); }, false},
                                   {[] { engine::wobble_reverse_play(3); }, false},
                                   {[] { engine::wobble_local_reverse_play(3); }, false},
                                   {[] { engine::fx_play(3, "echo"); }, true}};
  for (const Case& c : cases) {
    clear_queues();
    capture_stdout();
    c.play();
    wait_for_preparation();
    const std::string out = stdout_text();
    // Comparing the search result with the flag checks both directions: the line must be there for
    // the reported plays and must be missing for the others.
    EXPECT_EQ(out.find("[ERROR] Playback callback failed: window gone") != std::string::npos, c.reported) << out;
    EXPECT_EQ(local_size(), 1u) << out;  // the play goes on
  }
}

// The effect is called "rap" in the call, the effect set and the log tag, but "Beatloom" in the
// label. There is no wait for preparation here: the loop must be active and the clip queued by the
// time fx_play returns. The loop is still running at the end, and the fixture's teardown stops it.
TEST_F(FxPlayTest, ABeatloomPlayHandsTheProcessedClipToTheLoopWithoutAPlayLine) {
  outputs();
  capture_stdout();
  engine::fx_play(3, "rap", false, true, 4);
  const std::string out = stdout_text();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].label, "Beatloom Local Pitch Up (+4 st)");
  EXPECT_EQ(out.find("[PLAY]"), std::string::npos);
  EXPECT_NE(out.find("[RAP] Loop started: "), std::string::npos);
  EXPECT_TRUE(engine::state()._rap_active.load());
  EXPECT_EQ(local_size(), 1u);
  EXPECT_EQ(cable_size(), 0u);  // headphones only
  EXPECT_EQ(effects_now(), "{'reversed': False, 'wobble': False, 'pitch': 4, 'local_only': True, 'rap': True}");
}

// ---- resume with an effect ----------------------------------------------------------------

TEST(ResumeDescription, NamesTheEffectsInTheirFixedOrder) {
  using engine::EffectSet;
  // The order of the description does not follow the set: the second case stores scramble before
  // echo and still reads "Echo + Scramble". Keys that are missing, false or zero add nothing, nor
  // do local_only and rap; when nothing is left the text is "Normal".
  const std::vector<std::pair<EffectSet, std::string>> cases = {
      {EffectSet{{"reversed", false}, {"wobble", false}, {"pitch", 0}, {"local_only", true}}, "Normal"},
      {EffectSet{{"reversed", true}, {"wobble", true}, {"pitch", -4}, {"scramble", true}, {"echo", true}},
       "Reversed + Pitch Down (-4 st) + Wobble + Echo + Scramble"},
      {EffectSet{{"reversed", false}, {"pitch", 4}, {"stutter", true}, {"robot", true}},
       "Pitch Up (+4 st) + Robot + Stutter"},
      {EffectSet{{"rap", true}, {"echo", false}}, "Normal"},
  };
  for (const auto& [effects, text] : cases) EXPECT_EQ(engine::effect_description(effects), text);
  // Unlike the description, this text keeps the order in which the keys were stored, so scramble
  // comes before echo.
  EXPECT_EQ(engine::effect_set_text(cases[1].first),
            "{'reversed': True, 'wobble': True, 'pitch': -4, 'scramble': True, 'echo': True}");
}

// Adds a recorder for the pause and resume callback and opens the fake outputs for each test, so
// the tests here do not call outputs() themselves.
class ResumeTest : public FxPlayTest {
 protected:
  // Slot, status and description of each call, in the order in which the callback receives them.
  std::vector<std::tuple<std::optional<int>, std::string, std::string>> resumes;

  void SetUp() override {
    FxPlayTest::SetUp();
    outputs();
    engine::set_pause_resume_callback([this](std::optional<int> s, const std::string& st, const std::string& d) {
      resumes.emplace_back(s, st, d);
    });
  }

  // Slot 3 paused with `effects`, its queued entries `played` of the way in.
  void pause_at(double played, bool cable, engine::EffectSet effects) {
    const std::size_t len = 10000;
    push_local(constant_clip(len, 0.3f), static_cast<std::size_t>(played * len));
    if (cable) push_cable(constant_clip(len, 0.3f), static_cast<std::size_t>(played * len));
    engine::state()._current_playing_slot.store(3);
    engine::state()._current_playing_effects.store(std::make_shared<const engine::EffectSet>(std::move(effects)));
    // A pause consists of both the state value and the flag. The resume tests check that both are
    // cleared, or that the flag stays set when nothing happens.
    engine::state()._playback_paused.store(true);
    engine::state().pause_playback_flag.set();
  }

  static engine::EffectSet plain() {
    return engine::EffectSet{{"reversed", false}, {"wobble", false}, {"pitch", 0}, {"local_only", false}};
  }

  // What the engine should queue for `rest` at the default volume and speed.
  static engine::Clip finished(engine::Clip rest) {
    for (float& x : rest) x = std::clamp(x, -1.0f, 1.0f);
    return *engine::apply_fade(std::make_shared<const engine::Clip>(std::move(rest)));
  }
};

TEST_F(ResumeTest, TheRestIsRebuiltFromTheRecordingAtThePlayedShareOnBothOutputs) {
  engine::EffectSet effects = plain();
  effects["echo"] = true;  // applied once, not again on top of the paused clip
  pause_at(0.4, true, effects);
  capture_stdout();
  engine::resume_with_effect("reverse");
  const std::string out = stdout_text();

  engine::Clip reversed(recording.rbegin(), recording.rend());
  // The cut is made in the reversed recording, and the echo is applied to the remaining 14400
  // samples only. Reversing after the cut, or cutting after the echo, would not give this clip.
  const engine::Clip expected =
      finished(engine::_apply_echo(engine::Clip(reversed.begin() + 9600, reversed.end()), 48000));
  ASSERT_TRUE(local_head() && cable_head());
  EXPECT_EQ(*local_head(), expected);
  EXPECT_EQ(*cable_head(), expected);
  EXPECT_EQ(local_size(), 1u);
  EXPECT_EQ(cable_size(), 1u);
  EXPECT_FALSE(engine::state()._playback_paused.load());
  EXPECT_FALSE(engine::state().pause_playback_flag.is_set());
  // The whole output is compared, so the resume must write this one line and nothing else.
  EXPECT_EQ(out,
            "[RESUME] Slot 3 -> Resumed with reverse (effects now: {'reversed': True, 'wobble': False, 'pitch': 0, "
            "'local_only': False, 'echo': True})\n");
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(resumes[0], std::make_tuple(std::optional<int>(3), std::string("resumed_with_effect"),
                                        std::string("Reversed + Echo")));

  // A second reverse plays forwards again.
  engine::state()._playback_paused.store(true);
  engine::resume_with_effect("reverse");
  EXPECT_EQ(std::get<2>(resumes.back()), "Echo");
}

// The set says local_only is false, yet the cable gets nothing: only the headphone queue held an
// entry at the pause, and the resume follows the queues. The cut is at 0.5 * 24000 = 12000.
TEST_F(ResumeTest, AHeadsetOnlyClipResumesOnTheHeadphonesAlone) {
  pause_at(0.5, false, plain());
  engine::resume_with_effect("robot");
  EXPECT_EQ(cable_size(), 0u);
  ASSERT_TRUE(local_head());
  EXPECT_EQ(*local_head(),
            finished(engine::_apply_robot(engine::Clip(recording.begin() + 12000, recording.end()), 48000)));
}

TEST_F(ResumeTest, WithNothingQueuedTheWholeRecordingPlaysWithTheNewPitch) {
  engine::EffectSet effects = plain();
  effects["pitch"] = 4;
  // The state is set by hand because pause_at would queue an entry. With no entry there is no
  // played share, so the recording starts at its first sample and goes to both outputs.
  engine::state()._current_playing_slot.store(3);
  engine::state()._current_playing_effects.store(std::make_shared<const engine::EffectSet>(effects));
  engine::state()._playback_paused.store(true);
  engine::state().pause_playback_flag.set();
  engine::resume_with_effect("pitch", -4);  // replaces +4, does not add to it
  ASSERT_TRUE(local_head() && cable_head());
  EXPECT_EQ(*local_head(), finished(engine::resample_pitch(recording, -4)));
  EXPECT_EQ(std::get<2>(resumes.back()), "Pitch Down (-4 st)");

  engine::state()._playback_paused.store(true);
  // A pitch of 0 takes the shift out of the set, which leaves no effect to name.
  engine::resume_with_effect("pitch", 0);
  EXPECT_EQ(std::get<2>(resumes.back()), "Normal");
}

// The unknown name appears in the log line, but the effect set stays as it was. Nothing was played
// before the pause, so the clip is the whole recording with the usual finishing.
TEST_F(ResumeTest, AnUnknownEffectResumesWithTheSetUnchanged) {
  pause_at(0.0, true, plain());
  capture_stdout();
  engine::resume_with_effect("flanger");
  EXPECT_EQ(stdout_text(),
            "[RESUME] Slot 3 -> Resumed with flanger (effects now: {'reversed': False, 'wobble': False, 'pitch': 0, "
            "'local_only': False})\n");
  EXPECT_EQ(*local_head(), finished(recording));
}

// Each of the three calls lacks one condition: the paused state, a current slot, or a recording in
// the slot. None may report, touch the queue or clear the flag.
TEST_F(ResumeTest, NothingHappensWhenNotPausedOrWithoutASlot) {
  pause_at(0.4, true, plain());
  engine::state()._playback_paused.store(false);
  engine::resume_with_effect("echo");
  engine::state()._playback_paused.store(true);
  engine::state()._current_playing_slot.store(std::nullopt);
  engine::resume_with_effect("echo");
  engine::state()._current_playing_slot.store(7);  // empty slot
  engine::resume_with_effect("echo");
  EXPECT_TRUE(resumes.empty());
  EXPECT_FLOAT_EQ(local_head()->front(), 0.3f);  // the paused entries stay
  EXPECT_TRUE(engine::state().pause_playback_flag.is_set());
}

// While a live clip is playing, slot 3 is only the last slot and not what is heard. The resume
// must leave the clip alone and ignore the effect, so it reports a plain "resumed" and keeps the
// read position.
TEST_F(ResumeTest, APausedLiveClipResumesWhereItStoodInsteadOfPlayingTheLastSlot) {
  pause_at(0.4, true, plain());
  engine::EntryPtr live_entry;
  {
    // The queue is shared with the output side, so its head is read under the lock. The copied
    // pointer keeps the entry alive and allows the identity check after the resume.
    std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
    live_entry = engine::state().local_playback_queue.front();
  }
  engine::state()._live_clip_playing.store(true);
  capture_stdout();
  engine::resume_with_effect("echo");
  EXPECT_EQ(stdout_text(), "[PAUSE] Playback resumed\n");
  {
    std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
    EXPECT_EQ(engine::state().local_playback_queue.front(), live_entry);
  }
  // The entry was paused at 0.4 * 10000 and must not have moved.
  EXPECT_EQ(live_entry->read_pos, 4000u);
  EXPECT_FALSE(engine::state().pause_playback_flag.is_set());
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(std::get<1>(resumes[0]), "resumed");

  // A slot play afterwards makes the slot's recording the clip now playing again.
  engine::fx_play(3, "echo");
  EXPECT_FALSE(engine::state()._live_clip_playing.load());
}

}  // namespace
}  // namespace vorlix::test
