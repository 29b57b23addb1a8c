#include "common/pyformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorlix::common;

TEST(FloatRepr, MatchesShortestRoundTripText) {
  struct Case { double v; const char* text; };
  const Case cases[] = {
      {1.0, "1.0"},       {0.25, "0.25"},   {-2.5, "-2.5"},    {0.1, "0.1"},
      {1e-05, "1e-05"},   {0.0001, "0.0001"}, {1e16, "1e+16"},  {1234567890123456.0, "1234567890123456.0"},
      {1.5e-07, "1.5e-07"}, {0.0, "0.0"},    {-0.0, "-0.0"},    {100.0, "100.0"},
      {3.14159, "3.14159"}, {1e300, "1e+300"}, {48000.0, "48000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_repr(c.v), c.text) << c.text;
  EXPECT_EQ(float_repr(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(float_repr(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(float_repr(std::nan("")), "nan");
}

TEST(FloorArithmetic, SignFollowsDivisor) {
  struct Case { long long a, b, q, r; };
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {6, 3, 2, 0}, {-6, 3, -2, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(floordiv(c.a, c.b), c.q) << c.a << "//" << c.b;
    EXPECT_EQ(floormod(c.a, c.b), c.r) << c.a << "%" << c.b;
  }
  EXPECT_DOUBLE_EQ(floormod(-1.5, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(floordiv(-1.5, 1.0), -2.0);
  EXPECT_THROW(floordiv(1LL, 0LL), std::domain_error);
  EXPECT_THROW(floormod(1.0, 0.0), std::domain_error);
}

TEST(Rounding, HalfToEven) {
  EXPECT_EQ(round_half_even(0.5), 0.0);
  EXPECT_EQ(round_half_even(1.5), 2.0);
  EXPECT_EQ(round_half_even(2.5), 2.0);
  EXPECT_EQ(round_half_even(-2.5), -2.0);
  EXPECT_EQ(round_half_even(2.6), 3.0);
  EXPECT_DOUBLE_EQ(round_half_even(2.675, 2), 2.67);  // 2.675 is really 2.67499...
  EXPECT_DOUBLE_EQ(round_half_even(0.125, 2), 0.12);
  EXPECT_DOUBLE_EQ(round_half_even(1234.5, -1), 1230.0);
}

TEST(Parsing, IntegersLikeIntOfText) {
  struct Case { const char* text; std::optional<long long> v; };
  const Case cases[] = {
      {"12", 12}, {"  7\n", 7}, {"-3", -3}, {"+4", 4}, {"1_000", 1000}, {"", std::nullopt},
      {"1.5", std::nullopt}, {"abc", std::nullopt}, {"1__0", std::nullopt}, {"_1", std::nullopt},
      {"12a", std::nullopt}, {"99999999999999999999", std::nullopt}, {"-", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_int(c.text), c.v) << '"' << c.text << '"';
}

TEST(Parsing, FloatsLikeFloatOfText) {
  EXPECT_EQ(parse_float(" 1.5 "), 1.5);
  EXPECT_EQ(parse_float("-2e3"), -2000.0);
  EXPECT_EQ(parse_float(".5"), 0.5);
  EXPECT_EQ(parse_float("5."), 5.0);
  EXPECT_TRUE(std::isinf(*parse_float("-Infinity")));
  EXPECT_TRUE(std::isnan(*parse_float("nan")));
  EXPECT_TRUE(std::isinf(*parse_float("1e999")));
  for (const char* bad : {"", "x", "1.2.3", "1e", "--1", "1 2"}) EXPECT_FALSE(parse_float(bad)) << bad;
}

TEST(Truncation, TowardZeroWithinRange) {
  EXPECT_EQ(trunc_to_int(2.9), 2);
  EXPECT_EQ(trunc_to_int(-2.9), -2);
  EXPECT_FALSE(trunc_to_int(std::nan("")));
  EXPECT_FALSE(trunc_to_int(1e30));
  EXPECT_FALSE(trunc_to_int(std::numeric_limits<double>::infinity()));
}
