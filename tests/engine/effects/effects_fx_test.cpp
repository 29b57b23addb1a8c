// Wobble, echo, robot, stutter and the effect table.
#include "engine/effects/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

float peak(const Clip& c) {
  float p = 0;
  for (float v : c) p = std::max(p, std::fabs(v));
  return p;
}

Clip sine(std::size_t n, double freq, double amp) {
  Clip c(n);
  for (std::size_t i = 0; i < n; ++i) c[i] = static_cast<float>(amp * std::sin(2 * M_PI * freq * i / SAMPLE_RATE));
  return c;
}

// A data folder of its own for each test, with the wobble settings file written as given.
class WobbleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorlix_fx_XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("APPDATA", root_.c_str(), 1);
    fs::create_directories(root_ / "Vorlix");
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& text) { std::ofstream(root_ / "Vorlix" / "wobble_settings.json") << text; }
  fs::path root_;
};

}  // namespace

// Each value is held to the dialog's slider as the dialog holds it: a number beyond it takes
// its end, anything else the default, so the dialog shows what plays.
TEST_F(WobbleFile, SettingsAreHeldToTheDialogsSliders) {
  struct Case {
    const char* file;  // nullptr: no file
    double rate, depth;
  };
  const Case cases[] = {
      {nullptr, 5.0, 4.5},
      {R"({"wobble_rate_hz": "fast", "wobble_depth": 6})", 5.0, 6.0},
      {R"({"wobble_depth": 2})", 5.0, 2.0},
      {R"({"wobble_rate_hz": 7.5, "wobble_depth": 3})", 7.5, 3.0},
      {R"({"wobble_rate_hz": "8", "wobble_depth": true})", 5.0, 4.5},  // text and truth values are no numbers
      {R"({"wobble_rate_hz": null})", 5.0, 4.5},
      {R"([1, 2])", 5.0, 4.5},
      {R"({"wobble_rate_hz": 3)", 5.0, 4.5},  // torn write
      {"\xEF\xBB\xBF{\"wobble_depth\": 2}", 5.0, 4.5},
      {R"({"wobble_rate_hz": 500, "wobble_depth": 100})", 12.0, 12.0},
      {R"({"wobble_rate_hz": 0, "wobble_depth": -3})", 1.0, 0.5},
  };
  for (const Case& c : cases) {
    fs::remove(root_ / "Vorlix" / "wobble_settings.json");
    if (c.file) write(c.file);
    WobbleSettings s = read_wobble_settings();
    EXPECT_DOUBLE_EQ(s.rate_hz, c.rate) << (c.file ? c.file : "no file");
    EXPECT_DOUBLE_EQ(s.depth, c.depth) << (c.file ? c.file : "no file");
  }
}

TEST(Wobble, WithoutDataFolderUsesDefaults) {
  unsetenv("APPDATA");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/nonexistent-home-for-test", 1);
  WobbleSettings s = read_wobble_settings();
  EXPECT_DOUBLE_EQ(s.rate_hz, 5.0);
  EXPECT_DOUBLE_EQ(s.depth, 4.5);
}

TEST(Wobble, PiecesFollowTheSineAndThePeakIsSetTo095) {
  const WobbleSettings ws{5.0, 4.5};
  Clip in = sine(48000, 500.0, 0.2);
  Clip out = wobble_with(in, SAMPLE_RATE, ws);
  // Each 40-ms piece becomes about 1920 * target / 48000 frames.
  double expect = 0;
  for (std::size_t pos = 0; pos < in.size(); pos += 1920) {
    const double s = 4.5 * std::sin(2 * M_PI * 5.0 * (pos / 48000.0));
    expect += 1920.0 * std::trunc(48000.0 * std::pow(2.0, s / 12.0)) / 48000.0;
  }
  EXPECT_NEAR(static_cast<double>(out.size()), expect, 25 * 2.0);
  EXPECT_NEAR(peak(out), 0.95f, 1e-6);

  // The first piece keeps its pitch and length (s = 0 at t = 0); a 2-frame rest is appended as it is.
  Clip short_in = sine(1922, 500.0, 0.95);
  short_in[1920] = 0.5f;
  short_in[1921] = -0.25f;
  Clip short_out = wobble_with(short_in, SAMPLE_RATE, ws);
  ASSERT_EQ(short_out.size(), 1922u);
  const float g = short_out[1920] / 0.5f;
  EXPECT_NEAR(short_out[1921], -0.25f * g, 1e-6);
  EXPECT_GT(wobble_with(sine(1924, 500.0, 0.5), SAMPLE_RATE, ws).size(), 1924u);  // two resampled pieces

  Clip silent(4000, 0.0f);
  EXPECT_EQ(peak(wobble_with(silent, SAMPLE_RATE, ws)), 0.0f);
  EXPECT_THROW(wobble_with(Clip{}, SAMPLE_RATE, ws), std::invalid_argument);
}

TEST_F(WobbleFile, ReadsTheFileAtEveryCall) {
  Clip in = sine(48000, 500.0, 0.5);
  write(R"({"wobble_rate_hz": 5.0, "wobble_depth": 0.5})");
  const std::size_t shallow = _apply_wobble(in, SAMPLE_RATE).size();
  write(R"({"wobble_rate_hz": 1.0, "wobble_depth": 12.0})");
  const std::size_t deep = _apply_wobble(in, SAMPLE_RATE).size();
  // A swing of 12 semitones stretches the lowered half more than it shortens the raised one:
  // over one period the clip grows by about 12 % (the mean of 2^sin).
  EXPECT_NEAR(static_cast<double>(shallow), 48000, 200);
  EXPECT_GT(deep, 52000u);
  // A runaway depth is clamped: at most an octave, so at most twice as long.
  write(R"({"wobble_rate_hz": 1.0, "wobble_depth": 1000})");
  EXPECT_LE(_apply_wobble(in, SAMPLE_RATE).size(), 2u * 48000u + 100u);
}

TEST(Echo, RepeatsLengthsAndLevelRule) {
  EXPECT_EQ(_apply_echo(Clip{}, SAMPLE_RATE), Clip{});
  EXPECT_EQ(_apply_echo(Clip{0.7f}, SAMPLE_RATE), Clip{0.7f});
  EXPECT_EQ(_apply_echo(Clip{0.1f, 0.2f}, SAMPLE_RATE).size(), 25922u);

  Clip impulse(10, 0.0f);
  impulse[0] = 1.0f;
  Clip out = _apply_echo(impulse, SAMPLE_RATE);
  ASSERT_EQ(out.size(), 10u + 25920u);
  EXPECT_FLOAT_EQ(out[0], 0.95f);
  EXPECT_FLOAT_EQ(out[8640], 0.475f);
  EXPECT_FLOAT_EQ(out[17280], 0.266f);
  EXPECT_FLOAT_EQ(out[25920], 0.133f);
  float rest = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (i % 8640 != 0) rest = std::max(rest, std::fabs(out[i]));
  EXPECT_EQ(rest, 0.0f);

  impulse[0] = 0.5f;  // sums to 0.5 at most: returned at its own level
  EXPECT_FLOAT_EQ(_apply_echo(impulse, SAMPLE_RATE)[8640], 0.25f);
}

TEST(Robot, KeepsLengthAndStartsAtThirtyPercent) {
  EXPECT_EQ(_apply_robot(Clip{}, SAMPLE_RATE), Clip{});
  EXPECT_EQ(_apply_robot(Clip{0.9f}, SAMPLE_RATE), Clip{0.9f});
  Clip quiet(4800, 0.5f);
  Clip out = _apply_robot(quiet, SAMPLE_RATE);
  ASSERT_EQ(out.size(), 4800u);
  EXPECT_FLOAT_EQ(out[0], 0.15f);
  // A quarter period of 55 Hz in: carrier at its top, gain 1.0.
  EXPECT_NEAR(out[static_cast<std::size_t>(48000 / 220.0)], 0.5f, 1e-3);
  EXPECT_NEAR(peak(out), 0.5f, 1e-3);  // at or below 0.95: not scaled
}

TEST(Stutter, BlockTable) {
  struct Case {
    std::size_t n;
    std::size_t expect;
  };
  const Case cases[] = {
      {0, 0},
      {9599, 9599},                         // under half a block: unchanged
      {9600, 9600 + 8640},                  // one block, stuttered
      {19200 + 5760, 19200 + 5760 + 8640},  // last block not longer than two heads
      {19200 + 5761, 19200 + 5761 + 2 * 8640},
  };
  for (const Case& c : cases) {
    Clip in(c.n, 0.5f);
    EXPECT_EQ(_apply_stutter(in, SAMPLE_RATE).size(), c.expect) << c.n;
  }
  Clip in(9600);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.25f + 0.5f * static_cast<float>(i) / 9600.0f;
  Clip out = _apply_stutter(in, SAMPLE_RATE);
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(out[r * 2880], 0.0f);
    EXPECT_EQ(out[r * 2880 + 2879], 0.0f);
    EXPECT_EQ(out[r * 2880 + 1000], in[1000]);
  }
  EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin() + 8640));  // the block itself, unfaded
}

TEST(EffectLevels, LoudResultsAreLimitedTo095QuietOnesKeepTheirLevel) {
  for (const char* name : {"echo", "robot", "stutter"}) {
    detail::FxFunc fn = detail::fx_func(name);
    ASSERT_NE(fn, nullptr);
    EXPECT_NEAR(peak(fn(sine(48000, 300.0, 1.0), SAMPLE_RATE)), 0.95f, 1e-6) << name;
    const float quiet = peak(fn(sine(48000, 300.0, 0.3), SAMPLE_RATE));
    EXPECT_LT(quiet, 0.6f) << name;
    EXPECT_GT(quiet, 0.25f) << name;
  }
}

TEST(EffectTable, NamesLabelsAndOrder) {
  std::vector<std::string> keys;
  for (const auto& [k, fn] : detail::FX_FUNCS) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"echo", "robot", "wobble", "stutter", "scramble"}));
  EXPECT_EQ(detail::fx_func("rap"), nullptr);
  EXPECT_EQ(detail::fx_func("wobble"), &_apply_wobble);
  EXPECT_EQ(detail::fx_label("rap"), "Beatloom");
  EXPECT_EQ(detail::fx_label("scramble"), "Scramble");
  EXPECT_EQ(detail::FX_LABELS.size(), 6u);
  EXPECT_EQ(detail::NEW_FX, (std::vector<std::string>{"echo", "robot", "stutter", "scramble"}));
}
