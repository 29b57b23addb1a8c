// The beat loop's playback with fake output streams: the test plays the part of the output
// callbacks, block by block, and watches the loop thread top up the queued entries.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/effects/fx_play.h"
#include "engine/effects/fx_play_internal.h"
#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

using Clock = std::chrono::steady_clock;

// At 180 BPM a bar is 16 steps of 4000 samples; the loop adds a bar below 1.5 bars left.
constexpr std::size_t kBar = 64000;
constexpr std::size_t kRefill = kBar * 3 / 2;

// Takes the lock itself, so a caller must not already hold it: std::mutex is not recursive. Size
// and read position are read under one lock because a feed changes both. An empty queue gives
// nullopt, which differs from 0, an entry that is used up but still queued.
std::optional<std::size_t> head_left(engine::PlaybackQueue& q, std::mutex& lock) {
  std::lock_guard<std::mutex> lk(lock);
  if (q.empty()) return std::nullopt;
  return q.front()->clip_data->size() - q.front()->read_pos;
}
std::optional<std::size_t> local_left() {
  return head_left(engine::state().local_playback_queue, engine::state().local_playback_lock);
}
std::optional<std::size_t> cable_left() {
  return head_left(engine::state().playback_queue, engine::state().playback_lock);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class RapTest : public PlaybackTest {
 protected:
  engine::Clip voice;

  void SetUp() override {
    PlaybackTest::SetUp();
    // The wake-up interval is in seconds, so the pauses in these tests span many passes of the
    // loop thread: 100 ms is about twenty.
    engine::rap_timing().wake.store(0.005);
    // Three short tones with pauses between them: three chops.
    for (int part = 0; part < 3; ++part) {
      std::vector<float> tone = sine(9600, 300.0 + 150.0 * part, 0.6);
      voice.insert(voice.end(), tone.begin(), tone.end());
      // Each part is 9600 samples of tone and 4800 of silence, so the voice is 43200 samples long.
      voice.insert(voice.end(), 4800, 0.0f);
    }
  }

  void TearDown() override {
    engine::stop_playback();
    // The loop thread works on the shared engine state, so its end is awaited before the base
    // class tears down.
    eventually([] { return !engine::state()._rap_active.load(); });
    PlaybackTest::TearDown();
  }

  // The tempo is fixed because kBar depends on it: four beats at 180 BPM last 4/3 s, which is
  // 64000 samples at 48 kHz. Another tempo here needs another kBar.
  static common::json settings(bool endless) {
    return common::json{{"beat_style", "classic"}, {"tempo_auto", false}, {"tempo_bpm", 180},
                        {"endless", endless},      {"length_seconds", 3}};
  }
};

TEST(RapFeed, AppendsToTheUnplayedRestOfAnEntryThatIsStillQueued) {
  engine::PlaybackQueue queue;
  std::mutex lock;
  auto clip = std::make_shared<engine::Clip>(1000);
  for (std::size_t i = 0; i < clip->size(); ++i) (*clip)[i] = float(i);
  auto entry = std::make_shared<engine::Entry>(engine::Entry{clip, 900});
  engine::PlaybackQueue::Released released;
  queue.push_back(entry, released);
  EXPECT_EQ(engine::_rap_remaining(queue, lock, entry), 100u);

  ASSERT_TRUE(engine::_rap_feed(queue, lock, entry, engine::Clip(50, -1.0f)));
  // The 900 played samples are dropped and the 50 new ones follow the 100 unplayed: 100 + 50 =
  // 150. The read position therefore restarts at 0, old sample 900 moves to index 0 and the first
  // new sample lands at index 100.
  ASSERT_EQ(entry->clip_data->size(), 150u);
  EXPECT_EQ(entry->read_pos, 0u);
  EXPECT_EQ((*entry->clip_data)[0], 900.0f);
  EXPECT_EQ((*entry->clip_data)[99], 999.0f);
  EXPECT_EQ((*entry->clip_data)[100], -1.0f);
  EXPECT_EQ(engine::_rap_remaining(queue, lock, entry), 150u);

  // An equal entry that is not the queued one is not found.
  auto twin = std::make_shared<engine::Entry>(*entry);
  // The lookup goes by the identity of the entry, not by its contents, so a copy with the same
  // clip and position is refused.
  EXPECT_FALSE(engine::_rap_feed(queue, lock, twin, engine::Clip(50, 1.0f)));
  EXPECT_EQ(twin->clip_data->size(), 150u);
  EXPECT_FALSE(engine::_rap_remaining(queue, lock, twin).has_value());
  // The test's own pointer keeps the entry alive after the queue lets go of it, so the refusal
  // below comes from its absence in the queue.
  queue.clear(released);
  EXPECT_FALSE(engine::_rap_feed(queue, lock, entry, engine::Clip(50, 1.0f)));
  EXPECT_EQ(entry->clip_data->size(), 150u);
}

TEST_F(RapTest, ATimedLoopPlaysItsBarsOnBothOutputsAndEndsByItself) {
  outputs();
  capture_stdout();
  // Five seconds are 240000 samples, or 3.75 bars, which become four whole bars.
  engine::rap_play(voice, false, 1.0, 3, settings(false));  // 3 s counts as 5 s: four bars
  ASSERT_TRUE(engine::state()._rap_active.load());
  EXPECT_EQ(engine::state()._current_playing_slot.load(), 3);
  // Two bars are 128000 samples, above the refill mark of 96000, so the loop thread has no reason
  // to feed yet and the exact comparison is stable.
  EXPECT_EQ(local_left(), 2 * kBar);
  EXPECT_EQ(cable_left(), 2 * kBar);

  const std::size_t total = 4 * kBar;
  std::size_t played = 0, played_cable = 0;
  std::vector<float> heard;
  bool stalled = false;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < deadline) {
    const std::optional<std::size_t> left = local_left();
    if (!left) break;
    // The sum of played and left is what has been delivered so far. After 251 blocks of 128, 32128
    // samples are played and 95872 are left, below 96000, so the test waits for the sum to rise
    // above 128000. Once all 256000 are delivered it drains without waiting.
    if (*left < kRefill && played + *left < total && !stalled) {
      // The loop tops the entry up within a few wake-ups.
      const std::size_t had = played + *left;
      // Only this thread advances the playback, so the sum can grow only through a feed. After one
      // timeout the flag turns off further waits and the rest drains quickly.
      stalled = !eventually([&] { return played + local_left().value_or(0) > had; });
      continue;
    }
    // The cable's entry is topped up in the same pass, just after; this loop drains far
    // faster than a device, so it waits for that too instead of running the cable dry.
    if (const std::optional<std::size_t> c = cable_left();
        c && *c < kRefill && played_cable + *c < total && !stalled) {
      const std::size_t had = played_cable + *c;
      stalled = !eventually([&] { return played_cable + cable_left().value_or(0) > had; });
      continue;
    }
    // The count uses the remainder read before the block is pulled, since pulling it moves the
    // read position. The minimum keeps padding after the last sample out of the count.
    played += std::min<std::size_t>(*left, 128);
    std::vector<float> block = local_block();
    heard.insert(heard.end(), block.begin(), block.begin() + static_cast<long>(std::min<std::size_t>(*left, 128)));
    if (const std::optional<std::size_t> c = cable_left()) {
      played_cable += std::min<std::size_t>(*c, 128);
      cable_block();
    }
  }
  EXPECT_FALSE(stalled);
  EXPECT_EQ(played, total);
  EXPECT_NEAR(double(played_cable), double(total), 10.0);  // the cable drops a last sliver
  ASSERT_TRUE(eventually([] { return !engine::state()._rap_active.load(); }));
  ASSERT_EQ(heard.size(), total);
  auto peak = [&](std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(heard[i]));
    return p;
  };
  EXPECT_GT(peak(0, kBar), 0.1f);
  EXPECT_LT(peak(total - 640, total), 0.02f);  // the final bar fades out
  const std::string out = stdout_text();
  EXPECT_NE(out.find("[RAP] Loop started: classic, 180 BPM, "), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "[RAP] Loop ended"), 1u) << out;
}

TEST_F(RapTest, AnEndlessLoopFeedsOnlyWhileNotPausedAndEndsAtAStop) {
  outputs();
  capture_stdout();
  engine::rap_play(voice, true, 0.5, std::nullopt, settings(true));
  EXPECT_EQ(cable_size(), 0u);  // headphones only
  {
    std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
    EXPECT_EQ(engine::state().local_playback_queue.size(), 1u);
  }
  // The pause is set before the position moves; the other way round, the loop thread could see one
  // bar left and feed it.
  engine::state().pause_playback_flag.set();
  {
    // The output has played all but one bar, then the pause came.
    std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
    engine::state().local_playback_queue.front()->read_pos = kBar;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // twenty wake-ups
  EXPECT_EQ(local_left(), kBar);
  engine::state().pause_playback_flag.clear();
  // One added bar brings the rest back to 128000, above the refill mark, so the value stays there.
  EXPECT_TRUE(eventually([] { return local_left().value_or(0) == 2 * kBar; }));

  engine::stop_playback();
  EXPECT_TRUE(eventually([] { return !engine::state()._rap_active.load(); }, 1.0));
  EXPECT_EQ(local_size(), 0u);
  // Leaves time for a surplus end message to show up before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(count_of(stdout_text(), "[RAP] Loop ended"), 1u);
}

TEST_F(RapTest, ANewLoopReplacesTheRunningOneAndALostCableEntryEndsIt) {
  outputs();
  capture_stdout();
  engine::rap_play(voice, false, 1.0, 1, settings(true));
  engine::rap_play(voice, false, 1.0, 2, settings(true));
  EXPECT_TRUE(engine::state()._rap_active.load());
  EXPECT_EQ(engine::state()._current_playing_slot.load(), 2);
  EXPECT_EQ(cable_size(), 1u);
  EXPECT_EQ(local_size(), 1u);

  {
    // Declared before the guard and so destroyed after it: whatever the clear hands over is let go
    // once the mutex is free.
    engine::PlaybackQueue::Released released;
    std::lock_guard<std::mutex> lk(engine::state().playback_lock);
    engine::state().playback_queue.clear(released);
  }
  // The headphone queue still holds its entry, so losing one of the two outputs is enough to end
  // the loop.
  EXPECT_TRUE(eventually([] { return !engine::state()._rap_active.load(); }, 2.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string out = stdout_text();
  EXPECT_EQ(count_of(out, "[RAP] Loop started: "), 2u);
  EXPECT_EQ(count_of(out, "[RAP] Loop ended"), 2u);
}

TEST_F(RapTest, AStopOrANewerPlayDuringTheStartWins) {
  outputs();
  struct Case {
    const char* name;
    std::function<void()> interrupt;
    bool dual_play_plays;
  };
  const std::vector<Case> cases = {
      {"stop_playback", [] { engine::stop_playback(); }, false},
      {"stop_clip_live", [] { engine::stop_clip_live(); }, false},
      {"a dual play", [] { engine::start_dual_play(constant_clip(30000, 0.25f), 1, 2); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::stop_playback();
    // The interruption arrives while the start cuts the other playback, after the bars are made.
    bool fired = false;
    // The flag is set before the interruption runs, so a nested call of this step returns at once
    // instead of recursing. The hook refers to locals of this pass and must be replaced before
    // they go out of scope.
    engine::steps().stop_one_shot_playback = [&] {
      if (fired) return;
      fired = true;
      c.interrupt();
    };
    capture_stdout();
    engine::rap_play(voice, false, 1.0, 3, settings(true));
    wait_for_preparation();
    const std::string out = stdout_text();
    engine::steps().stop_one_shot_playback = [] {};
    EXPECT_TRUE(fired);
    EXPECT_FALSE(engine::state()._rap_active.load());
    EXPECT_EQ(out.find("[RAP] Loop started"), std::string::npos) << out;
    if (c.dual_play_plays) {
      ASSERT_TRUE(local_head() && cable_head());
      // The length tells whose entry is queued: 30000 samples are the dual play's clip, while a
      // started loop would have queued 128000.
      EXPECT_EQ(local_head()->size(), 30000u);
      EXPECT_EQ(cable_size(), 1u);
    } else {
      EXPECT_EQ(local_size(), 0u);
      EXPECT_EQ(cable_size(), 0u);
    }
  }
}

}  // namespace
}  // namespace vorlix::test
