// The trim editor's clip helpers and offline effects on clips of any layout and rate.
#include "editor/trim_editor_effects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorlix::trim_editor;
using vorlix::vorlix_engine_embeddable::SystemRandom;

namespace {

EditorClip<float> stereo(std::size_t n, float left, float right) {
  std::vector<float> d(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    d[2 * i] = left;
    d[2 * i + 1] = right;
  }
  return frames_clip(std::move(d), 2);
}

float peak(const EditorClip<float>& c) {
  float p = 0;
  for (float v : c.data) p = std::max(p, std::fabs(v));
  return p;
}

}  // namespace

TEST(MatchChannels, Table) {
  const auto flat = flat_clip<float>({1, 2, 3});
  EXPECT_EQ(match_channels(flat, 1), flat);
  EXPECT_EQ(match_channels(frames_clip<float>({1, 3, 2, 4}, 2), 1), flat_clip<float>({2, 3}));
  EXPECT_EQ(match_channels(frames_clip<float>({5, 6}, 1), 1), flat_clip<float>({5, 6}));
  EXPECT_EQ(match_channels(flat, 2), frames_clip<float>({1, 1, 2, 2, 3, 3}, 2));
  const auto two = frames_clip<float>({1, 2, 3, 4}, 2);
  EXPECT_EQ(match_channels(two, 2), two);
  EXPECT_EQ(match_channels(frames_clip<float>({1, 2, 3, 4, 5, 6}, 3), 2), frames_clip<float>({1, 2, 4, 5}, 2));
  EXPECT_EQ(match_channels(two, 3), frames_clip<float>({1, 1, 1, 3, 3, 3}, 3));
  EXPECT_EQ(match_channels(frames_clip<double>({0.5, 0.25}, 2), 1), flat_clip<double>({0.375}));
  EXPECT_THROW(match_channels(flat, 0), std::invalid_argument);
}

TEST(ResampleAudio, LengthsAndEnds) {
  EditorClip<double> c = flat_clip(std::vector<double>(1000));
  for (std::size_t i = 0; i < 1000; ++i) c.data[i] = static_cast<double>(i);
  EXPECT_EQ(resample_audio(c, 48000, 48000), c);
  EXPECT_EQ(resample_audio(flat_clip<double>({}), 44100, 48000).frames(), 0u);
  const auto up = resample_audio(c, 44100, 48000);
  EXPECT_EQ(up.frames(), 1088u);
  EXPECT_EQ(up.data.front(), 0.0);
  EXPECT_EQ(up.data.back(), 999.0);
  EXPECT_EQ(resample_audio(c, 48000, 44100).frames(), 918u);
  EXPECT_EQ(resample_audio(flat_clip<double>({0.5}), 44100, 48000).data, std::vector<double>{0.5});
  const auto st = resample_audio(stereo(1000, 0.5f, -0.5f), 44100, 48000);
  EXPECT_EQ(st.frames(), 1088u);
  EXPECT_EQ(st.channels, 2u);
  EXPECT_FALSE(st.flat);
  EXPECT_EQ(st.data[2 * 500 + 1], -0.5f);
}

TEST(InterpChannels, InsideAndOutside) {
  const auto out = _interp_channels(flat_clip<float>({0, 1}), {0, 0.5, 1, -3, 7});
  EXPECT_EQ(out.data, (std::vector<float>{0, 0.5f, 1, 0, 1}));
  const auto st = _interp_channels(frames_clip<double>({0, 10, 1, 20}, 2), {0.25});
  EXPECT_EQ(st.data, (std::vector<float>{0.25f, 12.5f}));
}

TEST(ApplyEffect, InputComesBackForNoneUnknownAndOneFrame) {
  const auto c = flat_clip<float>({0.1f, 0.2f, 0.3f});
  EXPECT_EQ(apply_effect(c, 48000, "none"), c);
  EXPECT_EQ(apply_effect(c, 48000, "flanger"), c);
  EXPECT_EQ(apply_effect(flat_clip<float>({0.4f}), 48000, "echo"), flat_clip<float>({0.4f}));
  EXPECT_EQ(apply_effect(flat_clip<double>({0.5, 0.25, 0.125}), 48000, "none"), flat_clip<float>({0.5f, 0.25f, 0.125f}));
  EXPECT_EQ(EFFECTS.size(), 9u);
  EXPECT_EQ(EFFECTS.front().second, "No Effect");
  EXPECT_EQ(EFFECT_NAMES.at("pitch_down"), "Pitch Down");
}

TEST(ApplyEffect, ReversePitchAndWobble) {
  EXPECT_EQ(apply_effect(flat_clip<float>({1, 2, 3}), 48000, "reverse"), flat_clip<float>({3, 2, 1}));
  EXPECT_EQ(apply_effect(frames_clip<float>({1, 10, 2, 20}, 2), 48000, "reverse"),
            frames_clip<float>({2, 20, 1, 10}, 2));

  EditorClip<float> ramp = flat_clip(std::vector<float>(48000));
  for (std::size_t i = 0; i < 48000; ++i) ramp.data[i] = static_cast<float>(i) / 48000.0f;
  const auto up = apply_effect(ramp, 48000, "pitch_up");
  const auto down = apply_effect(ramp, 48000, "pitch_down");
  EXPECT_EQ(up.frames(), 32036u);
  EXPECT_EQ(down.frames(), 71918u);
  EXPECT_EQ(up.data.front(), ramp.data.front());
  EXPECT_EQ(up.data.back(), ramp.data.back());
  EXPECT_EQ(down.data.back(), ramp.data.back());

  const auto wob = apply_effect(ramp, 48000, "wobble");
  EXPECT_EQ(wob.frames(), 48000u);
  EXPECT_EQ(wob.data[0], ramp.data[0]);
  // A quarter period of 5.5 Hz in, the read position runs 168 frames ahead.
  const std::size_t q = static_cast<std::size_t>(48000 / 22.0);
  EXPECT_NEAR(wob.data[q], ramp.data[q + 168], 2.0f / 48000);
}

TEST(ApplyEffect, EchoRobotStutterLevelRules) {
  EXPECT_EQ(apply_effect(flat_clip<float>({0.1f, 0.1f}), 48000, "echo").frames(), 25922u);
  EXPECT_EQ(apply_effect(flat_clip<float>({0.1f, 0.1f}), 44100, "echo").frames(), 23816u);
  EditorClip<float> loud = flat_clip(std::vector<float>(10, 0.0f));
  loud.data[0] = 1.2f;
  const auto e = apply_effect(loud, 48000, "echo");
  EXPECT_EQ(peak(e), 1.0f);
  loud.data[0] = 0.9f;
  EXPECT_EQ(peak(apply_effect(loud, 48000, "echo")), 0.9f);
  // Stereo echo: both channels repeat.
  const auto se = apply_effect(stereo(4, 0.2f, -0.4f), 48000, "echo");
  EXPECT_EQ(se.channels, 2u);
  EXPECT_FLOAT_EQ(se.data[2 * 8640 + 1], -0.2f);

  const auto r = apply_effect(stereo(4800, 1.0f, 0.5f), 48000, "robot");
  EXPECT_EQ(r.data[0], 0.3f);
  EXPECT_EQ(r.data[1], 0.15f);
  EXPECT_NEAR(peak(r), 1.0f, 1e-3);  // no level limit

  struct Case {
    int sr;
    std::size_t n, expect;
  };
  for (const Case& c : {Case{44100, 8819, 8819}, Case{44100, 8820, 8820 + 3 * 2646}, Case{48000, 9600, 9600 + 8640},
                        Case{44100, 17640 + 5293, 17640 + 5293 + 6 * 2646}}) {
    const auto out = apply_effect(flat_clip(std::vector<float>(c.n, 0.5f)), c.sr, "stutter");
    EXPECT_EQ(out.frames(), c.expect) << c.sr << " " << c.n;
  }
  // Fades of 176 frames at 44100 Hz: the head starts at 0 and reaches full level after 176 frames.
  const auto s = apply_effect(flat_clip(std::vector<float>(8820, 0.5f)), 44100, "stutter");
  EXPECT_EQ(s.data[0], 0.0f);
  EXPECT_EQ(s.data[175], 0.5f);
  EXPECT_EQ(s.data[2645], 0.0f);
  const auto s2 = apply_effect(stereo(8820, 0.9f, 1.5f), 44100, "stutter");
  EXPECT_FLOAT_EQ(peak(s2), 1.0f);
  EXPECT_FLOAT_EQ(s2.data.back(), 1.0f);
  EXPECT_FLOAT_EQ(s2.data[s2.data.size() - 2], 0.6f);
}

TEST(EditorScramble, StereoPiecesMoveWithBothChannels) {
  // Four words of their own level in the right channel, half of it in the left, 200 ms apart.
  const std::size_t fr = 441;  // 10 ms at 44100 Hz
  const int runs[] = {-10, 30, -20, 30, -20, 30, -20, 30, -10};
  std::vector<float> d;
  int word = 0;
  for (int r : runs) {
    const float level = r > 0 ? 0.1f * static_cast<float>(++word) : 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::abs(r)) * fr; ++i) {
      d.push_back(level * 0.5f);
      d.push_back(level);
    }
  }
  const auto in = frames_clip(d, 2);
  SystemRandom rng(11);
  const auto out = _scramble_core(in, 44100, rng);
  EXPECT_EQ(out.channels, 2u);
  EXPECT_FALSE(out.flat);
  EXPECT_GT(out.frames(), in.frames());
  EXPECT_EQ((out.frames() - in.frames()) % ((36 + 14) * fr), 0u);
  for (std::size_t i = 0; i < out.frames(); ++i) ASSERT_FLOAT_EQ(out.data[2 * i] * 2.0f, out.data[2 * i + 1]) << i;

  // Silent, too short and single-sound clips come back as they are.
  for (const auto& c : {stereo(44100, 0.0f, 0.0f), stereo(17639, 0.5f, 0.5f), stereo(20000, 0.5f, 0.2f)}) {
    EXPECT_EQ(_scramble_core(c, 44100, rng), c);
  }
}
