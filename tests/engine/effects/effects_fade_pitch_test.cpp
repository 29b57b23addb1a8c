// Fades, speed change and pitch shift of engine clips.
#include "engine/effects/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace vorlix::vorlix_engine_embeddable;

namespace {

ClipPtr make_clip(std::size_t n, float value = 0.5f) { return std::make_shared<const Clip>(n, value); }

ClipPtr sine_clip(std::size_t n, double freq, double amp) {
  auto c = std::make_shared<Clip>(n);
  for (std::size_t i = 0; i < n; ++i) (*c)[i] = static_cast<float>(amp * std::sin(2 * M_PI * freq * i / SAMPLE_RATE));
  return c;
}

float peak(const Clip& c) {
  float p = 0;
  for (float v : c) p = std::max(p, std::fabs(v));
  return p;
}

// Dominant frequency by counting rising zero crossings.
double zero_cross_freq(const Clip& c, int sr) {
  int crossings = 0;
  // A sample of exactly 0 counts as risen, so a crossing that lands on it is counted once. Silence
  // gives 0 Hz.
  for (std::size_t i = 1; i < c.size(); ++i)
    if (c[i - 1] < 0 && c[i] >= 0) ++crossings;
  return crossings * static_cast<double>(sr) / static_cast<double>(c.size());
}

}  // namespace

TEST(ApplyFade, NullEmptyAndTooShortComeBackAsTheSameObject) {
  EXPECT_EQ(apply_fade(nullptr), nullptr);
  struct Case {
    std::size_t n;
    double ms;
    int sr;
  };
  // 12 ms at 48000 Hz is 576 frames, so two fades fill 1152. A clip of just that length still
  // comes back unfaded; it takes one frame more.
  for (const Case& c : {Case{0, 12, 48000}, Case{1152, 12, 48000}, Case{5000, 0, 48000},
                        Case{5000, 0.04, 48000},  // 1.92 frames: k = 1
                        Case{5000, 12, 100}}) {   // 1.2 frames
    ClipPtr in = make_clip(c.n);
    EXPECT_EQ(apply_fade(in, c.ms, c.sr).get(), in.get()) << c.n << " " << c.ms << " " << c.sr;
  }
}

TEST(ApplyFade, FadesBothEndsOfACopy) {
  ClipPtr in = make_clip(1153, 0.5f);
  ClipPtr out = apply_fade(in);
  ASSERT_NE(out.get(), in.get());
  ASSERT_EQ(out->size(), 1153u);
  // With 1153 frames the fade-in covers 0 to 575, frame 576 lies between the fades, and the
  // fade-out covers 577 to 1152. Gain is i / 575, so it reaches both 0 and 1 exactly.
  EXPECT_EQ((*out)[0], 0.0f);
  EXPECT_EQ((*out)[1152], 0.0f);
  EXPECT_EQ((*out)[575], 0.5f);  // last fade-in frame: gain exactly 1
  EXPECT_EQ((*out)[576], 0.5f);
  EXPECT_EQ((*out)[577], 0.5f);  // first fade-out frame: gain exactly 1
  EXPECT_NEAR((*out)[288], 0.5f * 288.0f / 575.0f, 1e-6);
  EXPECT_NEAR((*out)[1152 - 288], 0.5f * 288.0f / 575.0f, 1e-6);
  for (float v : *in) EXPECT_EQ(v, 0.5f);  // the input is untouched
}

TEST(ApplyFade, KeepsSampleTypeAndRampsEveryChannel) {
  std::vector<double> stereo(2 * 2000);
  for (std::size_t i = 0; i < 2000; ++i) {
    stereo[2 * i] = 0.25;
    stereo[2 * i + 1] = -0.75;
  }
  std::vector<double> out = apply_fade_frames(stereo, 2);
  static_assert(std::is_same_v<decltype(out)::value_type, double>);
  EXPECT_EQ(out[0], 0.0);
  // -0.0 and 0.0 compare equal, so the sign of the silenced sample does not matter here.
  EXPECT_EQ(out[1], -0.0);
  EXPECT_EQ(out[2 * 1999], 0.0);
  // Dividing by the original level leaves the gain alone, which must match in both channels of a
  // frame even though their levels and signs differ.
  for (std::size_t i = 1; i < 576; ++i) EXPECT_DOUBLE_EQ(out[2 * i] / 0.25, out[2 * i + 1] / -0.75) << i;
  EXPECT_EQ(out[2 * 1000], 0.25);
}

TEST(ApplySpeed, LengthsAndEnds) {
  // Sample i holds i + 1, so each output value tells which source position it was read from.
  ClipPtr ramp = [] {
    auto c = std::make_shared<Clip>(1000);
    std::iota(c->begin(), c->end(), 1.0f);
    return c;
  }();
  EXPECT_EQ(apply_speed(ramp, 1.0).get(), ramp.get());
  EXPECT_EQ(apply_speed(nullptr, 2.0), nullptr);
  ClipPtr empty = make_clip(0);
  EXPECT_EQ(apply_speed(empty, 2.0).get(), empty.get());

  ClipPtr fast = apply_speed(ramp, 2.0);
  // 1000 / 2 gives 500 frames, spread so that the first and last source samples are both kept. The
  // step is therefore 999 / 499 rather than 2, and frame 250 reads about 501.5.
  ASSERT_EQ(fast->size(), 500u);
  EXPECT_EQ(fast->front(), 1.0f);
  EXPECT_EQ(fast->back(), 1000.0f);
  // Linear interpolation at evenly spaced positions 0 .. 999.
  EXPECT_NEAR((*fast)[250], 1.0 + 250.0 * 999.0 / 499.0, 1e-3);

  ClipPtr slow = apply_speed(ramp, 0.5);
  ASSERT_EQ(slow->size(), 2000u);
  EXPECT_EQ(slow->back(), 1000.0f);

  // 1000 / 5000 is below one frame, yet a clip that had samples keeps at least one, its first.
  ClipPtr one = apply_speed(ramp, 5000.0);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0], 1.0f);
}

TEST(ApplySpeed, RejectsMultipliersThatAreNotAboveZero) {
  ClipPtr c = make_clip(100);
  EXPECT_THROW(apply_speed(c, 0.0), std::invalid_argument);
  EXPECT_THROW(apply_speed(c, -1.0), std::invalid_argument);
  // NaN fails every ordered comparison, so a check for "at or below zero" would let it through;
  // the test has to be "not above zero".
  EXPECT_THROW(apply_speed(c, std::nan("")), std::invalid_argument);
}

TEST(ResamplePitch, ZeroSemitonesNullAndEmptyAreReturnedAsTheyAre) {
  ClipPtr c = make_clip(100);
  EXPECT_EQ(resample_pitch(c, 0).get(), c.get());
  EXPECT_EQ(resample_pitch(nullptr, 4), nullptr);
  ClipPtr empty = make_clip(0);
  EXPECT_EQ(resample_pitch(empty, 4).get(), empty.get());
}

TEST(ResamplePitch, LengthPitchAndPeak) {
  struct Case {
    int semitones;
    double factor;
  };
  ClipPtr tone = sine_clip(48000, 440.0, 0.1);  // quiet: the result is raised to 0.95
  // The factor is the target rate over 48000, with the target cut to a whole number: 4 semitones
  // up gives 48000 / 2^(4/12), about 38097.6, hence 38097.
  for (const Case& c : {Case{12, 0.5}, Case{-12, 2.0}, Case{4, 38097.0 / 48000}, Case{-4, 60476.0 / 48000}}) {
    ClipPtr out = resample_pitch(tone, c.semitones);
    ASSERT_NE(out.get(), tone.get());
    EXPECT_NEAR(static_cast<double>(out->size()), 48000 * c.factor, 2.0) << c.semitones;
    EXPECT_NEAR(peak(*out), 0.95f, 1e-6) << c.semitones;
    // The result is still played at SAMPLE_RATE, so shortening raises the pitch: factor 0.5 turns
    // 440 Hz into 880 Hz.
    EXPECT_NEAR(zero_cross_freq(*out, SAMPLE_RATE), 440.0 / c.factor, 440.0 / c.factor * 0.01) << c.semitones;
  }
  // Silence has no peak to raise to 0.95, so it must change length and stay at 0 rather than turn
  // into NaN from a division by zero.
  ClipPtr silent = make_clip(48000, 0.0f);
  ClipPtr out = resample_pitch(silent, 12);
  EXPECT_NEAR(static_cast<double>(out->size()), 24000, 2.0);
  EXPECT_EQ(peak(*out), 0.0f);
}

TEST(ResamplePitch, FailureWritesOneLineAndReturnsTheInput) {
  ClipPtr c = sine_clip(4800, 440.0, 0.5);
  testing::internal::CaptureStdout();
  // 400 semitones divide 48000 by about 1.08e10, leaving far less than 1 Hz.
  ClipPtr out = resample_pitch(c, 400);  // a target rate below 1 Hz cannot be converted to
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.get(), c.get());
  // rfind with start 0 can match only at the beginning, so this checks the prefix while leaving
  // the reason after it open.
  EXPECT_EQ(printed.rfind("[ERROR] Pitch shift failed: ", 0), 0u) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);

  testing::internal::CaptureStdout();
  // The overload taking a plain Clip has no shared object to hand back, so its failure result is
  // compared by content.
  Clip flat(*c);
  Clip same = resample_pitch(flat, 400);
  printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(same, flat);
  EXPECT_EQ(printed.rfind("[ERROR] Pitch shift failed: ", 0), 0u);
}
