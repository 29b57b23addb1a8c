// The ring between the microphone's stream and the cable's, driven by a fake clock: two
// streams on clocks that differ, a microphone that delivers in bursts, a cable callback that
// stands still once. The microphone sends its frame numbers, so every frame that comes out
// tells how late it is.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/streams/mic_feed.h"
#include "engine/support/playback_support.h"

namespace vorlix::test {
namespace {

using engine::MicFeed;

constexpr double kRateHz = 48000.0;
constexpr std::size_t kBlock = 128;

struct FeedRun {
  std::vector<double> at;       // seconds, per cable block that carried the microphone
  std::vector<double> latency;  // ms from the newest frame sent to the block's last frame
  MicFeed::Stats stats;
  std::uint64_t shortfalls_after_start = 0;  // after the first second
  bool backwards = false;                    // a frame older than one already played came out
};

struct Sim {
  double mic_speed = 1.0;      // the microphone's clock against the cable's
  std::size_t burst = kBlock;  // frames the microphone delivers at once
  double stall_at = -1.0;      // s: the cable's callback stands still for stall_s from here
  double stall_s = 0.0;
  double mic_gap_s = 0.0;      // the microphone delivers nothing for this long before the stall
  double seconds = 60.0;
};

FeedRun simulate(const Sim& sim) {
  auto feed = std::make_unique<MicFeed>();
  FeedRun run;
  const double mic_period = static_cast<double>(sim.burst) / (kRateHz * sim.mic_speed);
  const double cable_period = static_cast<double>(kBlock) / kRateHz;
  double next_mic = 0.0007, next_cable = 0.0;
  std::uint64_t sent = 0;
  std::vector<float> in(sim.burst), out(kBlock);
  double newest_out = -1.0;
  std::uint64_t shortfalls_at_1s = 0;
  bool counted_1s = false;
  while (next_cable < sim.seconds) {
    if (next_mic <= next_cable) {
      if (sim.stall_at >= 0 && next_mic >= sim.stall_at - sim.mic_gap_s && next_mic < sim.stall_at) {
        next_mic += mic_period;
        continue;
      }
      for (std::size_t i = 0; i < sim.burst; ++i) in[i] = static_cast<float>(sent + i + 1);
      feed->push(in.data(), sim.burst);
      sent += sim.burst;
      next_mic += mic_period;
      continue;
    }
    const double t = next_cable;
    next_cable += cable_period;
    if (!counted_1s && t >= 1.0) {
      shortfalls_at_1s = feed->stats().shortfalls;
      counted_1s = true;
    }
    if (sim.stall_at >= 0 && t >= sim.stall_at && t < sim.stall_at + sim.stall_s) continue;
    const std::uint64_t shortfalls = feed->stats().shortfalls;
    feed->pull(out.data(), kBlock);
    // A shortfall's fade scales the frame numbers down: no frame of its block is compared.
    const bool faded = feed->stats().shortfalls != shortfalls;
    for (float v : out) {
      if (v == 0.0f || faded) continue;
      if (v < newest_out - 0.5) run.backwards = true;
      newest_out = std::max(newest_out, static_cast<double>(v));
    }
    if (out[kBlock - 1] > 0.0f) {
      run.at.push_back(t);
      run.latency.push_back((static_cast<double>(sent) - out[kBlock - 1]) / kRateHz * 1000.0);
    }
  }
  run.stats = feed->stats();
  run.shortfalls_after_start = run.stats.shortfalls - shortfalls_at_1s;
  return run;
}

// Lowest and highest latency over the blocks from `from` to `to` seconds.
std::pair<double, double> latency_range(const FeedRun& run, double from, double to) {
  double lo = 1e9, hi = -1e9;
  for (std::size_t i = 0; i < run.at.size(); ++i) {
    if (run.at[i] < from || run.at[i] >= to) continue;
    lo = std::min(lo, run.latency[i]);
    hi = std::max(hi, run.latency[i]);
  }
  return {lo, hi};
}

struct Case {
  const char* name;
  Sim sim;
  bool trims, pads;  // whether the run has to trim a surplus or pad a shortfall
};

TEST(MicFeed, HoldsALowSteadyLatencyWhateverTheClocksAndBursts) {
  const Case cases[] = {
      {"same clock, blocks of 128", {1.0, 128}, false, false},
      {"same clock, bursts of 900", {1.0, 900}, false, false},
      {"microphone 0.1 % faster, blocks", {1.001, 128}, true, false},
      {"microphone 0.1 % slower, blocks", {0.999, 128}, false, true},
      {"microphone 0.1 % faster, bursts", {1.001, 900}, true, false},
      {"microphone 0.1 % slower, bursts", {0.999, 900}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FeedRun run = simulate(c.sim);
    EXPECT_FALSE(run.backwards);
    EXPECT_EQ(run.shortfalls_after_start, 0u);  // no cascade, not even one gap
    EXPECT_EQ(run.stats.dropped, 0u);
    const auto start = latency_range(run, 2.0, 3.0);
    const auto whole = latency_range(run, 2.0, c.sim.seconds);
    // Within 10 ms of where it started, and, once what the start left above the band is
    // trimmed (at kRate that takes up to two seconds), never more than a burst and the band.
    EXPECT_LE(whole.second, start.second + 10.0);
    EXPECT_GE(whole.first, start.first - 10.0);
    const double cap_ms = static_cast<double>(c.sim.burst + MicFeed::kHigh + 2 * kBlock) / kRateHz * 1000.0;
    EXPECT_LE(latency_range(run, 5.0, c.sim.seconds).second, cap_ms);
    // A lasting difference of the clocks is made up by stretching, a frame or two per block.
    const double drift = std::fabs(1.0 - c.sim.mic_speed) * kRateHz * c.sim.seconds;
    if (c.trims) {
      EXPECT_NEAR(static_cast<double>(run.stats.trimmed), drift, drift * 0.2 + 1500);
    } else {
      EXPECT_LE(run.stats.trimmed, 1500u);
    }
    if (c.pads) {
      EXPECT_NEAR(static_cast<double>(run.stats.padded), drift, drift * 0.2 + 1500);
    } else {
      EXPECT_LE(run.stats.padded, 600u);
    }
  }
}

// The cable's callback stands still (a stall, or a cable stream rebuilt after its sink came
// back) while the microphone goes on and fills the ring, with or without a shortfall just
// before it: the microphone is back at once and at its old latency.
TEST(MicFeed, ASurplusLeftByAStalledCableIsTrimmedWithinASecond) {
  struct StallCase {
    double stall_s, mic_gap_s;
  };
  for (const StallCase c : {StallCase{0.030, 0.0}, {0.150, 0.0}, {0.500, 0.0}, {3.0, 0.0}, {3.0, 0.1}, {0.5, 0.1}}) {
    SCOPED_TRACE(::testing::Message() << "stall " << c.stall_s << " s, microphone gap before it " << c.mic_gap_s << " s");
    Sim sim;
    sim.burst = 900;
    sim.stall_at = 20.0;
    sim.stall_s = c.stall_s;
    sim.mic_gap_s = c.mic_gap_s;
    sim.seconds = 30.0;
    const FeedRun run = simulate(sim);
    EXPECT_FALSE(run.backwards);
    EXPECT_EQ(run.shortfalls_after_start, c.mic_gap_s > 0 ? 1u : 0u);
    const auto before = latency_range(run, 15.0, 19.0);
    const double resumed = 20.0 + c.stall_s;
    const auto back = std::find_if(run.at.begin(), run.at.end(), [&](double t) { return t >= resumed; });
    ASSERT_NE(back, run.at.end());
    EXPECT_LT(*back - resumed, 0.05);
    const auto after = latency_range(run, resumed + 1.0, 30.0);
    EXPECT_LE(after.second, before.second + 5.0);
    EXPECT_GE(after.first, before.first - 5.0);
  }
}

TEST(MicFeed, SilenceWhileNoMicrophoneDeliversAndAShortfallFadesOut) {
  auto feed = std::make_unique<MicFeed>();
  std::vector<float> out(kBlock, 1.0f);
  feed->pull(out.data(), kBlock);  // never delivered: silence
  for (float v : out) EXPECT_EQ(v, 0.0f);

  // The microphone starts: the first blocks wait until a little is there.
  std::vector<float> in(kBlock, 0.5f);
  int waited = 0;
  for (; waited < 8; ++waited) {
    feed->push(in.data(), kBlock);
    feed->pull(out.data(), kBlock);
    if (out[0] != 0.0f) break;
  }
  EXPECT_LE(waited, 3);
  for (float v : out) EXPECT_EQ(v, 0.5f);
  // The microphone goes away: what is left plays, then the block fades to silence.
  while (feed->fill() >= kBlock) feed->pull(out.data(), kBlock);
  feed->pull(out.data(), kBlock);
  EXPECT_EQ(feed->stats().shortfalls, 1u);
  EXPECT_EQ(out[kBlock - 1], 0.0f);
  for (std::size_t i = 1; i < kBlock; ++i) EXPECT_LE(out[i], out[i - 1]);
  feed->pull(out.data(), kBlock);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(feed->stats().shortfalls, 1u);  // waiting counts once
}

TEST(MicFeed, NeitherSideAllocates) {
  auto feed = std::make_unique<MicFeed>();
  std::vector<float> in(900, 0.25f), out(kBlock);
  AllocationCounter counting;
  (void)counting;
  AllocationCounter::enabled = true;
  for (int i = 0; i < 2000; ++i) {
    feed->push(in.data(), i % 7 == 0 ? 900 : 0);
    feed->pull(out.data(), kBlock);
  }
  AllocationCounter::enabled = false;
  EXPECT_EQ(AllocationCounter::allocations, 0);
  EXPECT_EQ(AllocationCounter::frees, 0);
}

}  // namespace
}  // namespace vorlix::test
