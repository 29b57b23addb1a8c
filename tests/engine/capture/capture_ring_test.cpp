// The ring write rule, reading the newest seconds back (grab_last), the rings that
// start_capture installs and the input stream's callback.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "common/clock.h"
#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "engine/streams/stream_owner.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

using engine::RING_FRAMES;

std::vector<float> iota_block(std::size_t n, float first) {
  std::vector<float> b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

TEST(CaptureRingRule, WritesSplitAndWrapAsTheRuleSays) {
  struct Case {
    const char* name;
    std::size_t pos;
    std::size_t n;
    std::size_t pos_after;
    std::vector<float> ring_after;  // ring of 10 frames, initially 0; block values 1, 2, 3 ...
  };
  const std::vector<Case> cases = {
      {"inside", 2, 3, 5, {0, 0, 1, 2, 3, 0, 0, 0, 0, 0}},
      {"ends exactly at the end", 7, 3, 0, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
      {"crosses the end", 8, 5, 3, {3, 4, 5, 0, 0, 0, 0, 0, 1, 2}},
      {"whole ring from 0", 0, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"longer than the ring keeps the newest", 4, 13, 7, {7, 8, 9, 10, 11, 12, 13, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    std::vector<float> ring(10, 0.0f);
    std::size_t pos = c.pos;
    std::vector<float> block = iota_block(c.n, 1.0f);
    engine::ring_write(ring, pos, block.data(), block.size());
    EXPECT_EQ(pos, c.pos_after) << c.name;
    EXPECT_EQ(ring, c.ring_after) << c.name;
  }
}

TEST(CaptureRingRule, BlockOneHundredFramesBeforeTheEndOfTheRealRing) {
  std::vector<float> ring(RING_FRAMES, 0.0f);
  std::size_t pos = RING_FRAMES - 100;
  std::vector<float> block = iota_block(512, 1.0f);
  engine::ring_write(ring, pos, block.data(), block.size());
  EXPECT_EQ(pos, 412u);
  EXPECT_EQ(ring[RING_FRAMES - 100], 1.0f);
  EXPECT_EQ(ring[RING_FRAMES - 1], 100.0f);
  EXPECT_EQ(ring[0], 101.0f);
  EXPECT_EQ(ring[411], 512.0f);
  EXPECT_EQ(ring[412], 0.0f);
}

class GrabLast : public EngineTest {
 protected:
  // Rings whose frame i holds i (capture) and -i / 1e7 (microphone).
  void fill_rings(std::size_t write_pos, std::size_t mic_write_pos = 0) {
    auto& st = engine::state();
    auto ring = std::make_shared<std::vector<float>>(iota_block(RING_FRAMES, 0.0f));
    auto mic = std::make_shared<std::vector<float>>(RING_FRAMES);
    for (std::size_t i = 0; i < RING_FRAMES; ++i) (*mic)[i] = -static_cast<float>(i) / 1e7f;
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = ring;
    st.mic_ring_buffer = mic;
    st.write_pos = write_pos;
    st.mic_write_pos = mic_write_pos;
  }
};

TEST_F(GrabLast, NoRingGivesNoClip) { EXPECT_EQ(engine::grab_last(3.0), nullptr); }

TEST_F(GrabLast, WrapsAroundTheRingEnd) {
  fill_rings(1000);
  engine::ClipPtr clip = engine::grab_last(3.0);
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->size(), 144000u);
  EXPECT_EQ(clip->front(), 1297000.0f);
  EXPECT_EQ((*clip)[142999], 1439999.0f);
  EXPECT_EQ((*clip)[143000], 0.0f);
  EXPECT_EQ(clip->back(), 999.0f);
}

TEST_F(GrabLast, WritePositionZeroTakesTheRingsEnd) {
  fill_rings(0);
  engine::ClipPtr clip = engine::grab_last(1.0);
  ASSERT_EQ(clip->size(), 48000u);
  EXPECT_EQ(clip->front(), static_cast<float>(RING_FRAMES - 48000));
  EXPECT_EQ(clip->back(), static_cast<float>(RING_FRAMES - 1));
}

TEST_F(GrabLast, LongerThanTheRingGivesTheWholeRingOldestFirst) {
  fill_rings(5000);
  engine::ClipPtr clip = engine::grab_last(31.0);
  ASSERT_EQ(clip->size(), RING_FRAMES);
  EXPECT_EQ(clip->front(), 5000.0f);
  EXPECT_EQ(clip->back(), 4999.0f);
}

TEST_F(GrabLast, LengthsBelowOneFrameGiveAnEmptyClip) {
  fill_rings(10);
  for (double s : {0.0, 1.0 / 96000.0, -2.0}) {
    engine::ClipPtr clip = engine::grab_last(s);
    ASSERT_TRUE(clip) << s;
    EXPECT_TRUE(clip->empty()) << s;
  }
  // int() drops the fraction: 1.9 frames' worth is one frame.
  EXPECT_EQ(engine::grab_last(1.9 / 48000.0)->size(), 1u);
}

TEST_F(GrabLast, OwnVoiceIsAddedAtItsOwnPositionAndClipped) {
  fill_rings(1000, 200);
  engine::state().capture_self_audio.store(true);
  engine::ClipPtr clip = engine::grab_last(1.0);
  ASSERT_EQ(clip->size(), 48000u);
  // Last frame: capture frame 999 plus microphone frame 199, clipped to 1.0.
  EXPECT_EQ(clip->back(), 1.0f);
  // Capture frames below 1.0 only at the start of the ring: frame 0 of the capture ring is
  // clip index 47000, paired with microphone frame RING_FRAMES - 800.
  EXPECT_FLOAT_EQ((*clip)[47000], 0.0f - static_cast<float>(RING_FRAMES - 800) / 1e7f);
}

TEST_F(GrabLast, OwnVoiceOffOrSilentLeavesTheSourceAsItIs) {
  auto& st = engine::state();
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 1.3f);
    st.mic_ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
  }
  EXPECT_EQ(engine::grab_last(0.01)->back(), 1.3f);  // not clipped without the microphone
  st.capture_self_audio.store(true);
  EXPECT_EQ(engine::grab_last(0.01)->back(), 1.0f);  // the mix is clipped
}

TEST_F(GrabLast, WhileBlocksKeepArrivingTheClipIsOneUnbrokenStretchOfTheNewestFrames) {
  // Frame f of the stream holds the value f; the ring holds frames 0 .. L-1 and frame L is next.
  fill_rings(0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next{RING_FRAMES};
  std::thread writer([&] {
    std::vector<float> block(512);
    while (!stop.load()) {
      const std::size_t f = next.load();
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(f + i);
      engine::audio_callback(block.data(), nullptr, 512, nullptr, 0);
      next.store(f + 512);
      // Far faster than a device, yet the values stay exact in 32-bit floats.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop.store(true);
      t.join();
    }
  } join{stop, writer};
  auto grab_and_check = [&](double seconds) {
    const std::size_t before = next.load();
    engine::ClipPtr clip = engine::grab_last(seconds);
    const std::size_t after = next.load();
    ASSERT_EQ(clip->size(), static_cast<std::size_t>(seconds * 48000));
    std::size_t broken = 0;
    while (++broken < clip->size() && (*clip)[broken] == (*clip)[broken - 1] + 1.0f) {
    }
    EXPECT_EQ(broken, clip->size()) << seconds << " s: the frames are not consecutive from here on";
    // It ends with a frame written during the call.
    EXPECT_GE(clip->back() + 1.0f, static_cast<float>(before)) << seconds;
    EXPECT_LE(clip->back() + 1.0f, static_cast<float>(after + 512)) << seconds;
  };
  for (double seconds : {30.0, 3.0, 0.5, 29.9}) {
    for (int round = 0; round < 3; ++round) grab_and_check(seconds);
  }
  // On a busy machine the writer may not have been scheduled yet: keep grabbing beside it
  // until it has written a few blocks, so the grabs really met a running writer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (next.load() <= RING_FRAMES + 512 * 20 && std::chrono::steady_clock::now() < deadline) grab_and_check(3.0);
  EXPECT_GT(next.load(), RING_FRAMES + 512 * 20) << "the writer hardly ran";
}

class StartCapture : public EngineTest {};

TEST_F(StartCapture, RebuildEmptiesBothRingsAndKeepsTheOverflowRun) {
  auto& st = engine::state();
  st.use_wasapi_loopback.store(false);
  st.overflow_count.store(4);
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.5f);
    st.mic_ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.5f);
    st.write_pos = 77;
    st.mic_write_pos = 88;
  }
  capture_stdout();
  // No such device: the stream cannot be made, the rings are replaced all the same.
  EXPECT_FALSE(engine::start_capture(987654));
  std::string out = stdout_text();
  EXPECT_NE(out.find("[ERROR] Capture creation failed: "), std::string::npos) << out;
  EXPECT_EQ(st._capture_stream.load(), nullptr);
  EXPECT_EQ(st._stream_devs.cap.load(), std::optional<int>(987654));
  std::lock_guard<std::mutex> lk(st.rb_lock);
  ASSERT_TRUE(st.ring_buffer && st.mic_ring_buffer);
  EXPECT_EQ(st.ring_buffer->size(), RING_FRAMES);
  EXPECT_EQ(st.mic_ring_buffer->size(), RING_FRAMES);
  EXPECT_TRUE(std::all_of(st.ring_buffer->begin(), st.ring_buffer->end(), [](float x) { return x == 0.0f; }));
  EXPECT_TRUE(std::all_of(st.mic_ring_buffer->begin(), st.mic_ring_buffer->end(), [](float x) { return x == 0.0f; }));
  EXPECT_EQ(st.write_pos, 0u);
  EXPECT_EQ(st.mic_write_pos, 0u);
  EXPECT_EQ(st.overflow_count.load(), 4);
}

TEST_F(StartCapture, CallbackNotesTheTimeAndAppendsTheBlock) {
  auto& st = engine::state();
  common::ManualClock clock(5000.0);
  clock.install();
  std::vector<float> block = iota_block(512, 1.0f);
  // Before any ring exists the block is dropped, but the time is noted.
  EXPECT_EQ(engine::audio_callback(block.data(), nullptr, 512, nullptr, 0), paContinue);
  EXPECT_EQ(st._cb_last_time.load(), 5000.0);
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
    st.write_pos = RING_FRAMES - 12;
  }
  clock.advance(0.25);
  engine::audio_callback(block.data(), nullptr, 512, nullptr, 0);
  EXPECT_EQ(st._cb_last_time.load(), 5000.25);
  std::lock_guard<std::mutex> lk(st.rb_lock);
  EXPECT_EQ(st.write_pos, 500u);
  EXPECT_EQ((*st.ring_buffer)[RING_FRAMES - 12], 1.0f);
  EXPECT_EQ((*st.ring_buffer)[499], 512.0f);
}

// One writer per ring: once a successor is chosen, a capture given up (its stream still being
// stopped elsewhere) neither writes nor counts nor refreshes the block time, whichever writer
// it is; the successor writes at its own pace alone.
TEST_F(StartCapture, OnlyTheCaptureChosenLastWritesTheRing) {
  auto& st = engine::state();
  common::ManualClock clock(100.0);
  clock.install();
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
    st.write_pos = 0;
  }
  st._capture_frames.store(0);
  const std::vector<float> block = iota_block(512, 1.0f);
  const std::uint64_t old_writer = engine::capture_owner().choose();
  EXPECT_TRUE(engine::write_capture_block(old_writer, block.data(), 512));
  const std::uint64_t successor = engine::capture_owner().choose();
  clock.advance(1.0);
  // The given-up stream's callback and a given-up loopback worker's write alike.
  EXPECT_EQ(engine::audio_callback(old_writer, block.data(), nullptr, 512, nullptr, paInputOverflow), paContinue);
  EXPECT_FALSE(engine::write_capture_block(old_writer, block.data(), 512));
  EXPECT_EQ(st._cb_last_time.load(), 0.0);
  EXPECT_EQ(st._capture_frames.load(), 512u);
  EXPECT_EQ(st.overflow_count.load(), 0);
  engine::audio_callback(successor, block.data(), nullptr, 512, nullptr, 0);
  EXPECT_EQ(st._cb_last_time.load(), 101.0);
  EXPECT_EQ(st._capture_frames.load(), 1024u);
  std::lock_guard<std::mutex> lk(st.rb_lock);
  EXPECT_EQ(st.write_pos, 1024u);
}

// The same rule for the streams of the other roles: a given-up output plays silence and its
// callback (the clip queue's reader, the microphone feed's writer) is not called.
TEST(StreamOwnerRule, AGivenUpStreamPlaysSilenceAndTouchesNothing) {
  engine::StreamOwner owner;
  int calls = 0;
  auto body = [&](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags) {
    ++calls;
    std::fill(out, out + frames, 0.5f);
    return static_cast<int>(paContinue);
  };
  vorlix::pa::Callback first = engine::owned_callback(owner, 1, body);
  std::vector<float> out(8, 9.0f);
  first(nullptr, out.data(), 8, nullptr, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out, std::vector<float>(8, 0.5f));
  vorlix::pa::Callback second = engine::owned_callback(owner, 1, body);
  out.assign(8, 9.0f);
  EXPECT_EQ(first(nullptr, out.data(), 8, nullptr, 0), paContinue);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
  second(nullptr, out.data(), 8, nullptr, 0);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vorlix::test
