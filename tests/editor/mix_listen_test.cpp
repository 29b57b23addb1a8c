// The mix assembly's joins, the whole-mix position lookup and the Play in Chat reset time.
#include "editor/mix_listen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vorlix::trim_editor;

namespace {

EditorClip<float> constant(std::size_t frames, float v, std::size_t channels = 1) {
  if (channels == 1) return flat_clip(std::vector<float>(frames, v));
  return frames_clip(std::vector<float>(frames * channels, v), channels);
}

std::optional<EditorClip<float>> assemble(const std::vector<EditorClip<float>>& pieces, int rate = 48000) {
  std::vector<const EditorClip<float>*> r;
  for (const auto& p : pieces) r.push_back(&p);
  return assemble_mix(r, rate);
}

}  // namespace

TEST(MixAssembly, JoinFadesAndEdgeCases) {
  // One piece: its rendering, unfaded, clipped.
  {
    const auto mix = assemble({constant(1000, 0.5f)});
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->data, constant(1000, 0.5f).data);
    EXPECT_TRUE(mix->flat);
  }
  // Two pieces of 1 s at 48 kHz: 192-frame fades on both sides of the join, ends untouched.
  {
    const auto mix = assemble({constant(48000, 1.0f), constant(48000, 1.0f)});
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->frames(), 96000u);
    EXPECT_EQ(mix->data[0], 1.0f);
    EXPECT_EQ(mix->data[95999], 1.0f);
    EXPECT_EQ(mix->data[47807], 1.0f);
    EXPECT_EQ(mix->data[47808], 1.0f);  // the ramp's top, reversed
    EXPECT_FLOAT_EQ(mix->data[47808 + 96], static_cast<float>(95.0 / 191.0));
    EXPECT_EQ(mix->data[47999], 0.0f);
    EXPECT_EQ(mix->data[48000], 0.0f);
    EXPECT_FLOAT_EQ(mix->data[48001], static_cast<float>(1.0 / 191.0));
    EXPECT_EQ(mix->data[48191], 1.0f);
    EXPECT_EQ(mix->data[48192], 1.0f);
    for (std::size_t k = 47808; k < 47999; ++k) EXPECT_GT(mix->data[k], mix->data[k + 1]) << k;
    for (std::size_t k = 48000; k < 48191; ++k) EXPECT_LT(mix->data[k], mix->data[k + 1]) << k;
  }
  // Middle pieces of 100, 3 and 1 frames: n = 50, 1 and 0 on their own sides.
  {
    const auto mix = assemble({constant(400, 1.0f), constant(100, 1.0f), constant(3, 1.0f), constant(1, 1.0f),
                               constant(400, 1.0f)});
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->frames(), 904u);
    const float* hundred = mix->data.data() + 400;
    EXPECT_EQ(hundred[0], 0.0f);
    EXPECT_EQ(hundred[49], 1.0f);
    EXPECT_EQ(hundred[50], 1.0f);
    EXPECT_EQ(hundred[99], 0.0f);
    EXPECT_FLOAT_EQ(hundred[1], static_cast<float>(1.0 / 49.0));
    const float* three = mix->data.data() + 500;
    EXPECT_EQ(three[0], 0.0f);
    EXPECT_EQ(three[1], 1.0f);
    EXPECT_EQ(three[2], 0.0f);
    EXPECT_EQ(mix->data[503], 1.0f);  // the single frame
  }
  // An empty first piece still makes the first piece heard fade in; nothing fades at the
  // list's end.
  {
    const auto mix = assemble({EditorClip<float>{}, constant(1000, 1.0f)});
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->frames(), 1000u);
    EXPECT_EQ(mix->data[0], 0.0f);
    EXPECT_EQ(mix->data[191], 1.0f);
    EXPECT_EQ(mix->data[999], 1.0f);
  }
  // 200 % beyond full scale is held at +-1; a stereo fade scales both channels of a frame.
  {
    EditorClip<float> loud = frames_clip(std::vector<float>{1.8f, -2.4f, 1.8f, -2.4f, 1.8f, -2.4f, 1.8f, -2.4f}, 2);
    const auto mix = assemble({loud, constant(4, 0.5f, 2)});
    ASSERT_TRUE(mix);
    EXPECT_FALSE(mix->flat);
    EXPECT_EQ(mix->channels, 2u);
    EXPECT_EQ(mix->data[0], 1.0f);
    EXPECT_EQ(mix->data[1], -1.0f);
    EXPECT_EQ(mix->data[6], 0.0f);  // last frame of the loud piece, both channels
    EXPECT_EQ(mix->data[7], 0.0f);
    EXPECT_EQ(mix->data[8], 0.0f);  // first frame of the next
    EXPECT_EQ(mix->data[9], 0.0f);
    EXPECT_EQ(mix->data[15], 0.5f);
  }
  // Nothing to assemble.
  EXPECT_FALSE(assemble({}));
  EXPECT_FALSE(assemble({EditorClip<float>{}, EditorClip<float>{}}));
}

TEST(MixAssembly, LeavesTheRenderingsAlone) {
  const EditorClip<float> a = constant(1000, 2.0f), b = constant(1000, 1.0f);
  const EditorClip<float> a0 = a, b0 = b;
  ASSERT_TRUE(assemble({a, b}));
  std::vector<const EditorClip<float>*> r{&a, &b};
  ASSERT_TRUE(assemble_mix(r, 48000));
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
  EXPECT_EQ(mix_fade_frames(44100), 176u);
  EXPECT_EQ(mix_fade_frames(48000), 192u);
}

TEST(MixPosition, BoundsAndTexts) {
  const std::vector<double> bounds{1.0, 1.0, 2.5, 7.8};  // piece 1 has no frames
  const struct {
    double pos;
    int idx;
  } cases[] = {{0.0, 0}, {0.99, 0}, {1.0, 2}, {2.49, 2}, {2.5, 3}, {7.8, 3}, {9.0, 3}};
  for (const auto& c : cases) EXPECT_EQ(mix_bound_index(bounds, c.pos), c.idx) << c.pos;
  EXPECT_EQ(mix_bound_index({}, 1.0), -1);
  EXPECT_EQ(mix_position_text(2.349, {1.0, 7.8}).toStdString(), "2.35s / 7.80s");
  EXPECT_EQ(mix_position_text(0.0, {}).toStdString(), "0.00s / 0.00s");
}

TEST(MixLive, ResetTimeIsTheWholeMillisecondsPlus400) {
  EXPECT_EQ(live_reset_ms(120000, 48000), 2900);
  EXPECT_EQ(live_reset_ms(48019, 48000), 1400);
  EXPECT_EQ(live_reset_ms(44100, 44100), 1400);
  EXPECT_EQ(live_reset_ms(1, 48000), 400);
}
