// The ring between the two halves of a stream that records and plays: it hands frames on once
// it holds two blocks, completes a block it cannot fill with silence and fills up again, and
// drops its oldest frames when it holds more than four blocks.
#include "engine/streams/two_way_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vorlix::test {
namespace {

constexpr int kChannels = 2;
constexpr unsigned long kBlock = 4;

// Frames numbered from `first`, the second channel of each the number plus a half.
std::vector<float> frames(int first, int n) {
  std::vector<float> out;
  for (int f = first; f < first + n; ++f) out.insert(out.end(), {float(f), float(f) + 0.5f});
  return out;
}

// The first channel of each frame pulled, `n` of them; -1 for silence.
std::vector<float> pull(pa::TwoWayRing& ring, std::size_t n) {
  std::vector<float> out(n * kChannels, 99.0f), firsts;
  ring.pull(out.data(), n);
  for (std::size_t f = 0; f < n; ++f) {
    EXPECT_EQ(out[f * kChannels + 1], out[f * kChannels] == 0.0f ? 0.0f : out[f * kChannels] + 0.5f) << f;
    firsts.push_back(out[f * kChannels] == 0.0f ? -1.0f : out[f * kChannels]);
  }
  return firsts;
}

TEST(TwoWayRing, HandsFramesOnFromTwoBlocksFillsAShortfallWithSilenceAndDropsASurplus) {
  {
    SCOPED_TRACE("filling to two blocks, then a shortfall");
    pa::TwoWayRing ring(kChannels, kBlock);
    ring.push(frames(1, 7).data(), 7);
    EXPECT_EQ(pull(ring, 4), (std::vector<float>{-1, -1, -1, -1}));  // 7 < 2 blocks: nothing yet
    ring.push(frames(8, 1).data(), 1);
    EXPECT_EQ(pull(ring, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(pull(ring, 3), (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(pull(ring, 4), (std::vector<float>{8, -1, -1, -1}));  // one left: played, then silence
    ring.push(frames(9, 4).data(), 4);
    EXPECT_EQ(pull(ring, 4), (std::vector<float>{-1, -1, -1, -1}));  // filling again
    ring.push(frames(13, 4).data(), 4);
    EXPECT_EQ(pull(ring, 4), (std::vector<float>{9, 10, 11, 12}));
  }
  {
    SCOPED_TRACE("more than four blocks: down to the newest two");
    pa::TwoWayRing ring(kChannels, kBlock);
    ring.push(frames(1, 17).data(), 17);
    EXPECT_EQ(pull(ring, 4), (std::vector<float>{10, 11, 12, 13}));
    EXPECT_EQ(ring.fill(), 4u);
  }
  {
    SCOPED_TRACE("a full ring drops what does not fit; a null block adds nothing");
    pa::TwoWayRing ring(kChannels, kBlock);
    ring.push(frames(1, 40).data(), 40);
    EXPECT_EQ(ring.fill(), 32u);  // eight blocks
    ring.push(nullptr, 4);
    EXPECT_EQ(ring.fill(), 32u);
    EXPECT_EQ(pull(ring, 2), (std::vector<float>{25, 26}));
  }
}

// The two threads at once, as the streams' audio threads run: every frame that comes out is
// whole (its two channels alike) and later than the one before.
TEST(TwoWayRing, FramesPassedBetweenTwoThreadsComeOutWholeAndInOrder) {
  pa::TwoWayRing ring(kChannels, kBlock);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int first = 1; first < 200000; first += static_cast<int>(kBlock)) {
      const std::vector<float> block = frames(first, static_cast<int>(kBlock));
      ring.push(block.data(), kBlock);
      if (first % 64 == 1) std::this_thread::yield();
    }
    done.store(true);
  });
  float last = 0;
  std::size_t seen = 0;
  bool in_order = true;
  while (!done.load() || ring.fill() > 0) {
    std::vector<float> out(kBlock * kChannels);
    ring.pull(out.data(), kBlock);
    for (std::size_t f = 0; f < kBlock; ++f) {
      const float v = out[f * kChannels];
      if (v == 0.0f) continue;
      in_order = in_order && v > last && out[f * kChannels + 1] == v + 0.5f;
      last = v;
      ++seen;
    }
    if (done.load() && ring.fill() < 2 * kBlock) break;
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_GT(seen, 0u);
}

TEST(TwoWayRing, OpeningAsksForBothDirections) {
  pa::StreamParams p;
  p.input_channels = 1;
  EXPECT_THROW(pa::open_two_way(p, nullptr), pa::Error);
}

}  // namespace
}  // namespace vorlix::test
