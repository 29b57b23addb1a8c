// Sound splitting on synthetic bursts and gaps, and the scramble by its invariants.
#include "engine/effects/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vorlix::vorlix_engine_embeddable;

namespace {

constexpr std::size_t FR = 480;  // one 10-ms analysis frame at 48000 Hz

// A clip of runs of 10-ms frames: positive counts are sound at `level`, negative ones silence.
Clip bursts(std::initializer_list<int> runs, float level = 0.5f) {
  Clip c;
  for (int r : runs) c.insert(c.end(), static_cast<std::size_t>(std::abs(r)) * FR, r > 0 ? level : 0.0f);
  return c;
}

std::vector<Piece> frames(std::initializer_list<std::pair<std::size_t, std::size_t>> f) {
  std::vector<Piece> out;
  for (auto [a, b] : f) out.emplace_back(a * FR, b * FR);
  return out;
}

// A source that always draws the same number.
struct ConstantRandom : RandomSource {
  explicit ConstantRandom(double v) : v(v) {}
  double random() override { return v; }
  double v;
};

}  // namespace

TEST(ScrambleSplit, NothingUsable) {
  EXPECT_TRUE(_scramble_split(Clip(19199, 0.5f), SAMPLE_RATE).empty());  // under 40 frames
  EXPECT_TRUE(_scramble_split(Clip(48000, 0.0f), SAMPLE_RATE).empty());
  EXPECT_TRUE(_scramble_split(Clip(48000, 0.0000005f), SAMPLE_RATE).empty());
  EXPECT_TRUE(_scramble_split(bursts({-20, 4, -20, 4, -52}), SAMPLE_RATE).empty());  // stretches under 5 frames
}

TEST(ScrambleSplit, SilenceLengthsAndWidening) {
  struct Case {
    const char* what;
    Clip clip;
    std::vector<Piece> expect;
  };
  const Case cases[] = {
      {"three words 200 ms apart", bursts({-10, 30, -20, 30, -20, 30, -10}),
       frames({{7, 43}, {57, 93}, {107, 143}})},
      {"two words 100 ms apart: found by the 80-ms try", bursts({-10, 30, -10, 30, -20}),
       frames({{7, 43}, {47, 83}})},
      // 15 silent frames split in the first try, which already finds 3 sounds: C and D stay one.
      {"gap of 15 frames", bursts({-10, 30, -15, 30, -15, 30, -10, 30, -10}),
       frames({{7, 43}, {52, 88}, {97, 173}})},
      // 14 frames do not: the first try finds 2, the 80-ms try finds all 4.
      {"gap of 14 frames", bursts({-10, 30, -14, 30, -15, 30, -10, 30, -10}),
       frames({{7, 43}, {51, 87}, {96, 132}, {136, 172}})},
  };
  for (const Case& c : cases) EXPECT_EQ(_scramble_split(c.clip, SAMPLE_RATE), c.expect) << c.what;
}

TEST(ScrambleSplit, LongSoundsAreCutAtTheirDips) {
  // Widened to exactly 50 frames (the limit for one or two sounds): one piece.
  EXPECT_EQ(_scramble_split(bursts({-20, 44, -36}), SAMPLE_RATE), frames({{17, 67}}));
  // 51 frames: two pieces, cut at the quietest frame 20..31 frames after the start.
  Clip c = bursts({-20, 45, -35});
  std::fill_n(c.begin() + (17 + 26) * FR, 3 * FR, 0.2f);  // a dip centred 27 frames in
  EXPECT_EQ(_scramble_split(c, SAMPLE_RATE), frames({{17, 17 + 27}, {17 + 27, 68}}));
  // Without a dip the first frame of the window wins.
  EXPECT_EQ(_scramble_split(bursts({-20, 45, -35}), SAMPLE_RATE), frames({{17, 37}, {37, 68}}));
  // 150 frames: 2.5 rounds to 2 pieces, not 3.
  EXPECT_EQ(_scramble_split(bursts({-20, 144, -20}), SAMPLE_RATE).size(), 2u);
  // The "short" row: a sound of 31 frames has no window for a cut.
  EXPECT_EQ(_scramble_split(bursts({-20, 25, -20}), SAMPLE_RATE, 30.0, 80, 30, 12), frames({{17, 48}}));
}

TEST(ScrambleSplit, PiecesOfALongNoisySoundTouchAndAreAtLeast20Frames) {
  SystemRandom rng(7);
  Clip c = bursts({-20, 300, -20});
  for (std::size_t f = 20; f < 320; ++f) {
    const float lvl = static_cast<float>(0.2 + 0.8 * rng.random());
    std::fill_n(c.begin() + f * FR, FR, lvl);
  }
  const std::vector<Piece> p = _scramble_split(c, SAMPLE_RATE);
  // 306 / 60 = 5.1: five parts, one fewer when two dips lie under 20 frames apart.
  ASSERT_GE(p.size(), 4u);
  ASSERT_LE(p.size(), 5u);
  EXPECT_EQ(p.front().first, 17 * FR);
  EXPECT_EQ(p.back().second, 323 * FR);
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_GE(p[i].second - p[i].first, 20 * FR);
    if (i) {
      EXPECT_EQ(p[i].first, p[i - 1].second);
    }
  }
}

TEST(ScrambleSplit, TailAndChannels) {
  // A last sound reaching the last whole frames takes in the samples after them.
  Clip c = bursts({-20, 30, -20, 30, -20, 30});
  c.insert(c.end(), 100, 0.5f);
  EXPECT_EQ(_scramble_split(c, SAMPLE_RATE).back().second, c.size());
  // A stereo clip is analysed by the louder channel of each frame.
  Clip mono = bursts({-10, 30, -20, 30, -20, 30, -10});
  std::vector<float> stereo(mono.size() * 2);
  for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i + 1] = -mono[i];
  EXPECT_EQ(_scramble_split(stereo.data(), mono.size(), 2, SAMPLE_RATE), _scramble_split(mono, SAMPLE_RATE));
}

namespace {

// The levels of the words of a scrambled clip, in playing order: each word of the
// test clip has its own level and is surrounded by silence.
std::vector<float> word_levels(const Clip& c) {
  std::vector<float> out;
  std::size_t i = 0;
  while (i < c.size()) {
    if (c[i] == 0.0f) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < c.size() && c[j] != 0.0f) ++j;
    out.push_back(c[(i + j) / 2]);
    i = j;
  }
  return out;
}

Clip four_words() {
  Clip c = bursts({-10, 30, -20, 30, -20, 30, -20, 30, -10});
  const float levels[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (std::size_t w = 0; w < 4; ++w)
    std::fill_n(c.begin() + (10 + 50 * w) * FR, 30 * FR, levels[w]);
  return c;
}

}  // namespace

TEST(Scramble, ClipsWithoutTwoPiecesComeBackUnchanged) {
  SystemRandom rng(1);
  for (const Clip& c : {Clip{}, Clip{0.5f}, Clip(48000, 0.0f), Clip(19000, 0.5f), bursts({-20, 40, -20})}) {
    EXPECT_EQ(_apply_scramble(c, SAMPLE_RATE, rng), c) << c.size();
  }
}

TEST(Scramble, ScriptedDrawsKeepOrderAndRepeatTheLastPiece) {
  // Drawing 0.99 every time: every shuffle keeps the order, the most repeats (2 for 4 pieces)
  // all go at the end as the last piece, each followed by the gap chosen at random.
  Clip in = four_words();
  ConstantRandom rng(0.99);
  Clip out = _apply_scramble(in, SAMPLE_RATE, rng);
  EXPECT_EQ(word_levels(out), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.4f, 0.4f}));
  // Each piece is a widened word (36 frames) and each gap 14 frames.
  EXPECT_EQ(out.size(), in.size() + 2 * (36 + 14) * FR);
}

TEST(Scramble, SeededRunsKeepTheInvariants) {
  Clip in = four_words();
  std::set<std::vector<float>> orders;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SystemRandom rng(seed);
    Clip out = _apply_scramble(in, SAMPLE_RATE, rng);
    const std::vector<float> words = word_levels(out);
    orders.insert(words);
    // Every word still plays; 1 or 2 repeats (max(2, int(0.7 * 4))); never more than 2 x cnt.
    ASSERT_GE(words.size(), 5u);
    ASSERT_LE(words.size(), 6u);
    for (float w : {0.1f, 0.2f, 0.3f, 0.4f}) EXPECT_NE(std::find(words.begin(), words.end(), w), words.end());
    // Every repeat adds one piece and one gap.
    EXPECT_EQ(out.size(), in.size() + (words.size() - 4) * (36 + 14) * FR);
    // Lead-in and tail stay where they are (silence here); pieces fade in and out from 0.
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 7 * FR, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(out.end() - 7 * FR, out.end(), [](float v) { return v == 0.0f; }));
  }
  EXPECT_GT(orders.size(), 5u);  // different seeds, different results
}

TEST(Scramble, LongPiecesAreFadedShortOnesAreNot) {
  // Two touching pieces of one sound (cut at a dip): the cut lands inside sound, so the
  // faded piece ends are visible as zeros in the output.
  Clip c = bursts({-20, 51, -29});
  SystemRandom rng(3);
  Clip out = _scramble_core(c, SAMPLE_RATE, rng);
  EXPECT_NE(out, c);
  std::size_t zeros_inside = 0;
  for (std::size_t i = 1; i + 1 < out.size(); ++i)
    if (out[i] == 0.0f && out[i - 1] != 0.0f) ++zeros_inside;
  EXPECT_GE(zeros_inside, 1u);
}
