// The two output callbacks on plain buffers: mixing, limits, trimming, short remainders,
// pause and stop, the own-voice ring, and that a block allocates and frees nothing.
#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

using CallbackTest = PlaybackTest;

TEST_F(CallbackTest, CableMixesAClipOf300FramesInThreeBlocks) {
  push_cable(constant_clip(300, 0.5f));
  for (int b = 0; b < 2; ++b) {
    auto out = cable_block(0.1f);
    for (float v : out) ASSERT_FLOAT_EQ(v, 0.1f + 0.5f * 0.9f);
  }
  EXPECT_EQ(cable_size(), 1u);  // 44 left: not below 10
  auto out = cable_block(0.1f);
  for (int i = 0; i < 44; ++i) EXPECT_FLOAT_EQ(out[i], 0.1f + 0.45f) << i;
  for (int i = 44; i < 128; ++i) EXPECT_FLOAT_EQ(out[i], 0.1f) << i;  // the microphone alone
  EXPECT_EQ(cable_size(), 0u);
}

// The two outputs treat the end of a clip differently. The cable drops an entry as soon as fewer
// than 10 frames are left after a block, while the headphones keep the same 5 frames and play them
// at the start of the next block.
TEST_F(CallbackTest, ShortRemaindersOnTheCableAreDroppedButPlayOnTheHeadphones) {
  // 133 frames: after block 1 only 5 are left and the entry goes at once.
  push_cable(constant_clip(133, 0.5f));
  cable_block();
  EXPECT_EQ(cable_size(), 0u);
  for (float v : cable_block()) EXPECT_FLOAT_EQ(v, 0.0f);

  push_local(ramp_clip(133));
  local_block();
  auto out = local_block();
  // The ramp's frame n holds (n + 1) / 1000, so the frame after the first 128 is 0.129. Any
  // skipped or repeated frame would show up as a wrong value here.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[i], (129 + i) / 1000.0f);
  for (int i = 5; i < 128; ++i) EXPECT_FLOAT_EQ(out[i], 0.0f);
  EXPECT_EQ(local_size(), 0u);
}

// The headphones remove an entry only in a block that finds fewer frames than it needs. 256 frames
// fill exactly two blocks, so the used-up entry is still queued after the second and leaves in a
// third that plays nothing.
TEST_F(CallbackTest, HeadphoneClipOf256FramesEndsInAThirdSilentBlock) {
  push_local(ramp_clip(256));
  EXPECT_FLOAT_EQ(local_block()[0], 0.001f);
  EXPECT_FLOAT_EQ(local_block()[127], 0.256f);
  EXPECT_EQ(local_size(), 1u);
  for (float v : local_block()) EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(local_size(), 0u);
}

// The rule of 10 frames is applied after mixing, so a 5-frame clip at the head is still heard.
// Behind a clip that ends in the same block it is never mixed, because a block does not start the
// next clip in its remaining frames, and the rule removes it before its turn comes.
TEST_F(CallbackTest, TinyClipPlaysAloneButIsDroppedBehindAClipEndingInTheSameBlock) {
  push_cable(constant_clip(5, 0.5f));
  auto out = cable_block();
  EXPECT_FLOAT_EQ(out[4], 0.45f);
  EXPECT_FLOAT_EQ(out[5], 0.0f);
  EXPECT_EQ(cable_size(), 0u);

  push_cable(constant_clip(100, 0.5f));
  push_cable(constant_clip(5, 0.25f));
  push_cable(constant_clip(200, 0.125f));
  out = cable_block();
  EXPECT_FLOAT_EQ(out[99], 0.45f);
  EXPECT_FLOAT_EQ(out[100], 0.0f);
  ASSERT_EQ(cable_size(), 1u);  // the 5-frame clip went unplayed
  // The 200-frame clip has become the head, but out[100] was silent, so it starts with the next
  // block.
  EXPECT_FLOAT_EQ(cable_head()->front(), 0.125f);
}

// Trimming to five entries happens before the pause is looked at. Of seven clips the first two go,
// which makes entries[2] the head: its level is 0.3, heard as 0.27 once the pause is over.
TEST_F(CallbackTest, MoreThanFiveQueuedDropsTheOldestEvenWhilePaused) {
  std::vector<EntryPtr> entries;
  for (int i = 0; i < 7; ++i) entries.push_back(push_cable(constant_clip(1000, 0.1f * (i + 1))));
  engine::state().pause_playback_flag.set();
  cable_block();
  EXPECT_EQ(cable_size(), 5u);
  EXPECT_EQ(entries[2]->read_pos, 0u);  // paused: nothing moved
  engine::state().pause_playback_flag.clear();
  auto out = cable_block();
  EXPECT_FLOAT_EQ(out[0], 0.3f * 0.9f);  // the third clip is now the head
  EXPECT_EQ(entries[2]->read_pos, 128u);
}

TEST_F(CallbackTest, CableLimitAppliesOnlyWhereAClipIsMixed) {
  struct Case {
    float mic, clip, mic_volume, expected;
  };
  // With a clip, 0.5 + 0.9 = 1.4 is cut to 0.95, and the negative case mirrors it. With no clip,
  // 0.75 at a microphone volume of 2 passes as 1.5, beyond the limit. A volume of 0 leaves the
  // clip's 0.9 alone.
  for (const Case& c : {Case{0.5f, 1.0f, 1.0f, 0.95f}, Case{0.0f, 1.0f, 1.0f, 0.9f}, Case{-0.5f, -1.0f, 1.0f, -0.95f},
                        Case{0.75f, 0.0f, 2.0f, 1.5f}, Case{0.75f, 1.0f, 0.0f, 0.9f}}) {
    engine::state().mic_volume.store(c.mic_volume);
    // 128 frames are used up by the one block below, so the next case starts with an empty queue.
    if (c.clip != 0.0f) push_cable(constant_clip(128, c.clip));
    EXPECT_FLOAT_EQ(cable_block(c.mic)[0], c.expected) << c.mic << " " << c.clip << " " << c.mic_volume;
  }
}

// The write position wraps: from 150 in a ring of 200, one block fills 150 to 199 and then 0 to
// 77, leaving the position at 278 % 200 = 78. The stored value is 0.4 * 0.5 = 0.2, without the
// clip that is mixed into the cable at the same time.
TEST_F(CallbackTest, OwnVoiceRingGetsTheScaledMicrophoneAcrossItsEnd) {
  engine::EngineState& st = engine::state();
  st.mic_ring_buffer = std::make_shared<std::vector<float>>(200, 0.0f);
  st.mic_write_pos = 150;
  st.mic_volume.store(0.5);
  cable_block(0.4f);  // capture of the own voice is off: nothing written
  EXPECT_EQ(st.mic_write_pos, 150u);
  st.capture_self_audio.store(true);
  push_cable(constant_clip(1000, 0.5f));  // the clip does not reach the ring
  cable_block(0.4f);
  EXPECT_EQ(st.mic_write_pos, (150u + 128u) % 200u);
  EXPECT_FLOAT_EQ((*st.mic_ring_buffer)[199], 0.2f);
  EXPECT_FLOAT_EQ((*st.mic_ring_buffer)[0], 0.2f);
  EXPECT_FLOAT_EQ((*st.mic_ring_buffer)[77], 0.2f);
  EXPECT_FLOAT_EQ((*st.mic_ring_buffer)[78], 0.0f);
  st.mic_volume.store(0.0);
  cable_block(0.4f);
  EXPECT_FLOAT_EQ((*st.mic_ring_buffer)[78], 0.0f);
}

// A pause leaves the read positions at 128, so both outputs continue with the ramp's 0.129 and
// lose nothing. While paused, the cable still passes the microphone.
TEST_F(CallbackTest, PauseHoldsBothOutputsAtTheirFrameAndTheStopEventEmptiesTheHeadphones) {
  auto cable = push_cable(ramp_clip(1000));
  auto local = push_local(ramp_clip(1000));
  cable_block();
  local_block();
  engine::state().pause_playback_flag.set();
  for (float v : cable_block(0.2f)) EXPECT_FLOAT_EQ(v, 0.2f);
  for (float v : local_block()) EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(cable->read_pos, 128u);
  EXPECT_EQ(local->read_pos, 128u);
  engine::state().pause_playback_flag.clear();
  EXPECT_FLOAT_EQ(local_block()[0], 0.129f);
  EXPECT_FLOAT_EQ(cable_block()[0], 0.129f * 0.9f);

  engine::state().stop_playback_flag.set();
  push_local(ramp_clip(1000));
  for (float v : local_block()) EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(local_size(), 0u);
  // The callback reads the stop event but does not clear it; that is left to the code that set it
  // or to the next play.
  EXPECT_TRUE(engine::state().stop_playback_flag.is_set());
  EXPECT_EQ(cable_size(), 1u);  // the cable ignores the event
}

TEST_F(CallbackTest, BlocksAllocateAndFreeNothingEvenWhenTheyDropTheLastReference) {
  // The queue holds the only references to these clips: dropping them must not free them.
  for (int i = 0; i < 7; ++i) push_cable(constant_clip(130, 0.1f));
  push_local(constant_clip(130, 0.1f));
  engine::state().mic_ring_buffer = std::make_shared<std::vector<float>>(1000, 0.0f);
  engine::state().capture_self_audio.store(true);
  long allocations = 0, frees = 0;
  {
    AllocationCounter count;
    for (int b = 0; b < 20; ++b) {
      std::vector<float> in(128, 0.1f), out(128);
      // Counting is on only around the callbacks, so the two vectors built for each block do not
      // count.
      AllocationCounter::enabled = true;
      engine::passthrough_callback(in.data(), out.data(), 128);
      engine::local_out_callback(out.data(), 128);
      engine::state().stop_playback_flag.set();
      engine::local_out_callback(out.data(), 128);
      engine::state().stop_playback_flag.clear();
      AllocationCounter::enabled = false;
    }
    allocations = AllocationCounter::allocations;
    frees = AllocationCounter::frees;
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(frees, 0);
  EXPECT_EQ(cable_size(), 0u);
  EXPECT_EQ(local_size(), 0u);
  // The next producer takes what the callbacks retired, to free it outside the lock.
  engine::PlaybackQueue::Released released;
  // The guard is declared after `released` and is therefore destroyed first: the lock is open
  // again by the time the clips are freed.
  std::lock_guard<std::mutex> lk(engine::state().playback_lock);
  EXPECT_GT(engine::state().playback_queue.retired(), 0u);
  engine::state().playback_queue.clear(released);
  EXPECT_EQ(engine::state().playback_queue.retired(), 0u);
  EXPECT_FALSE(released.empty());
}

// A clip whose release records whether both queue locks were free at that moment (checked
// from another thread: the releasing thread may be the one that holds a lock).
struct TrackedClips {
  std::atomic<int> released{0};
  std::atomic<int> released_under_a_lock{0};

  static bool free_now(std::mutex& m) {
    bool free = false;
    std::thread([&] {
      if (m.try_lock()) {
        free = true;
        m.unlock();
      }
    }).join();
    return free;
  }
  ClipPtr make(std::size_t frames) {
    // The deleter runs when the last reference goes, on whichever thread drops it, which makes it
    // the place to test the locks. It keeps a pointer to this object, so no clip may outlive it.
    return ClipPtr(new engine::Clip(frames, 0.25f), [this](const engine::Clip* c) {
      engine::EngineState& st = engine::state();
      if (!free_now(st.playback_lock) || !free_now(st.local_playback_lock)) released_under_a_lock.fetch_add(1);
      released.fetch_add(1);
      delete c;
    });
  }
};

TEST_F(CallbackTest, ProducersReleaseTheClipsTheyTakeOutOfAQueueAfterItsLock) {
  outputs();
  TrackedClips tracked;
  const struct Case {
    const char* name;
    std::function<void()> fill;  // leaves clips held by the queues alone
    std::function<void()> producer;
    int released;
  } cases[] = {
      {"headphones replaced", [&] { push_local(tracked.make(1000)); },
       [] { engine::play_audio_safe(constant_clip(100, 0.1f), 2); }, 1},
      {"cable entry retired by the callback, freed by the next append",
       [&] {
         push_cable(tracked.make(100));
         // The 100 frames end within this block, so the callback retires the entry and the queue
         // keeps the clip alive until the next append.
         cable_block();
       },
       [] { engine::play_audio_safe(constant_clip(100, 0.1f), 1); }, 1},
      {"headphone entries retired at a stop block",
       [&] {
         push_local(tracked.make(1000));
         engine::state().stop_playback_flag.set();
         local_block();
       },
       [] { engine::play_audio_safe(constant_clip(100, 0.1f), 2); }, 1},
      {"stop",
       [&] {
         push_cable(tracked.make(1000));
         push_local(tracked.make(1000));
       },
       [] { engine::stop_playback(); }, 2},
      {"dual play", [&] { push_cable(tracked.make(1000)); },
       [] {
         engine::start_dual_play(constant_clip(100, 0.1f), 1, 2);
         wait_for_preparation();
       },
       1},
      {"live stop", [&] { push_local(tracked.make(1000)); }, [] { engine::stop_clip_live(); }, 1},
  };
  for (const Case& c : cases) {
    tracked.released = 0;
    c.fill();
    // Still zero after the fill, also where a callback has already taken the entry out: retiring
    // must not free.
    EXPECT_EQ(tracked.released.load(), 0) << c.name;
    c.producer();
    // Untracked clips left in the queues by earlier cases do not disturb the count, as only clips
    // from `tracked` add to it.
    EXPECT_EQ(tracked.released.load(), c.released) << c.name;
  }
  EXPECT_EQ(tracked.released_under_a_lock.load(), 0);
}

// Five pushes into a queue made for 2 force it to grow. Retiring takes 0 and popping returns 1, so
// iteration must see just 2, 3 and 4.
TEST(RetiringQueueTest, KeepsOrderWhileGrowingAndRetiring) {
  engine::RetiringQueue<std::shared_ptr<int>> q(2);
  engine::RetiringQueue<std::shared_ptr<int>>::Released released;
  for (int i = 0; i < 5; ++i) q.push_back(std::make_shared<int>(i), released);
  q.retire_front();
  EXPECT_EQ(*q.pop_front(), 1);
  std::vector<int> seen;
  for (auto& p : q) seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
  std::weak_ptr<int> retired;
  {
    auto p = std::make_shared<int>(9);
    retired = p;
    // The move leaves the queue with the only strong reference, so the weak pointer tells exactly
    // when the queue's side lets go.
    q.push_back(std::move(p), released);
  }
  while (!q.empty()) q.retire_front();
  EXPECT_FALSE(retired.expired());  // retired, not freed
  q.push_back(std::make_shared<int>(1), released);
  EXPECT_FALSE(retired.expired());  // handed to the producer, who frees it after unlocking
  released.clear();
  EXPECT_TRUE(retired.expired());
}

// One entry is retired and one still queued when the queue is cleared. Both must land in
// `released`, alive, so that the caller decides when they are freed.
TEST(RetiringQueueTest, ClearHandsQueuedAndRetiredEntriesToTheProducer) {
  engine::RetiringQueue<std::shared_ptr<int>> q(4);
  engine::RetiringQueue<std::shared_ptr<int>>::Released released;
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
  std::weak_ptr<int> wa = a, wb = b;
  q.push_back(std::move(a), released);
  q.push_back(std::move(b), released);
  q.retire_front();
  q.clear(released);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.retired(), 0u);
  EXPECT_EQ(released.size(), 2u);
  EXPECT_FALSE(wa.expired());
  EXPECT_FALSE(wb.expired());
  released.clear();
  EXPECT_TRUE(wa.expired() && wb.expired());
}

}  // namespace
}  // namespace vorlix::test
