// The overlay state record and the texts of its times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "overlay/overlay_state.h"

namespace ov = vorlix::overlay_ui;

namespace {

// Local time in a fixed zone while the test runs.
class FixedZone {
 public:
  // An unset TZ leaves old_ empty, and the destructor takes empty as the sign to unset the
  // variable again. Setting the variable is not enough on its own: tzset() makes the C library
  // take up the new zone.
  explicit FixedZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~FixedZone() {
    if (old_.empty()) ::unsetenv("TZ");
    else ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }

 private:
  std::string old_;
};

}  // namespace

TEST(OverlayState, EmptyStateValuesAndDistinctSlotLists) {
  ov::OverlayState a = ov::empty_state();
  const ov::OverlayState b = ov::empty_state();
  EXPECT_FALSE(a.running);
  EXPECT_EQ(std::get<QString>(a.profile), "-");
  EXPECT_FALSE(a.cap_time || a.cap_slot || a.play_time || a.play_slot);
  EXPECT_TRUE(a.play_effect.isEmpty());
  EXPECT_EQ(a.uptime, 0);
  EXPECT_EQ(a.slots_, std::vector<bool>(10, false));
  EXPECT_EQ(a.volume, 100);
  // std::get throws unless the variant holds that very alternative, so this checks that the
  // default is a real number as well as its value.
  EXPECT_EQ(std::get<double>(a.buffer), 3.0);
  EXPECT_EQ(a.tick, 0);
  // Writing to one state must not show in the other: each call hands out its own list.
  a.slots_[3] = true;
  EXPECT_FALSE(b.slots_[3]);
  EXPECT_NE(a, b);
}

TEST(OverlayState, ValueEquality) {
  ov::OverlayState a = ov::empty_state(), b = ov::empty_state();
  EXPECT_EQ(a, b);
  b.tick = 1;
  EXPECT_NE(a, b);
  b = a;
  // Swaps the text "-" for an integer, so equality has to cover which alternative is held.
  b.profile = 1LL;
  EXPECT_NE(a, b);
  a.profile = 1LL;
  EXPECT_EQ(a, b);
  b.buffer = 3LL;  // an integer 3 is not the real 3.0
  EXPECT_NE(a, b);
  b = a;
  b.slots_.pop_back();
  EXPECT_NE(a, b);
}

TEST(OverlayTimes, ClockInBothForms) {
  FixedZone zone("UTC0");
  const double day = 1765843200.0;  // a midnight UTC
  const struct {
    int h, m, s;
    const char* h24;
    const char* h12;
  } cases[] = {
      {21, 5, 3, "21:05:03", "9:05:03 PM"},
      {0, 30, 0, "00:30:00", "12:30:00 AM"},
      {9, 5, 3, "09:05:03", "9:05:03 AM"},
      {10, 15, 0, "10:15:00", "10:15:00 AM"},
      {12, 0, 0, "12:00:00", "12:00:00 PM"},
  };
  for (const auto& c : cases) {
    const double ts = day + c.h * 3600 + c.m * 60 + c.s + 0.75;  // the fraction is dropped
    EXPECT_EQ(ov::fmt_clock(ts, true), c.h24);
    EXPECT_EQ(ov::fmt_clock(ts, false), c.h12);
  }
  // Nested zones unwind in reverse order: this one restores UTC0, then the outer one restores what
  // the process started with.
  FixedZone east("XYZ-2");  // two hours ahead of UTC
  // 303 seconds are 5 min 3 s, so 21:05:03 UTC reads 23:05:03 here.
  EXPECT_EQ(ov::fmt_clock(day + 21 * 3600 + 303, true), "23:05:03");
}

TEST(OverlayTimes, AgoTable) {
  const double now = 1765843200.0;
  const struct {
    double ago;
    const char* text;
  } cases[] = {
      {0, "just now"}, {1.9, "just now"}, {2, "2s ago"},      {59.9, "59s ago"}, {60, "1m ago"},
      {119, "1m ago"}, {3599, "59m ago"}, {3600, "1h ago"},   {26 * 3600 + 5, "26h ago"}, {-5, "just now"},
  };
  // Units round down and stop at hours: 26 h 5 s stays "26h ago". A negative age is a time ahead
  // of now and reads "just now".
  for (const auto& c : cases) EXPECT_EQ(ov::detail::fmt_ago_at(now - c.ago, now), c.text) << c.ago;
  EXPECT_EQ(ov::fmt_ago(1.0), QStringLiteral("%1h ago").arg((static_cast<long long>(std::time(nullptr)) - 1) / 3600));
}

TEST(OverlayTimes, UptimeTable) {
  const struct {
    double sec;
    const char* text;
  } cases[] = {
      {0, "00:00:00"}, {59.9, "00:00:59"}, {3725, "01:02:05"}, {-5, "00:00:00"}, {360000, "100:00:00"},
      {std::nan(""), "00:00:00"},
  };
  // Hours do not wrap into days: 360000 s is "100:00:00". Negative and NaN input both read as
  // zero.
  for (const auto& c : cases) EXPECT_EQ(ov::fmt_uptime(c.sec), c.text) << c.sec;
}

TEST(OverlayTimes, ProfileAndClipLengthTexts) {
  EXPECT_EQ(ov::profile_text(3LL), "3");
  EXPECT_EQ(ov::profile_text(QStringLiteral("-")), "-");
  EXPECT_EQ(ov::buffer_text(3.0), "3s");
  EXPECT_EQ(ov::buffer_text(2.5), "2.5s");
  EXPECT_EQ(ov::buffer_text(3LL), "3s");
  // The sum is slightly more than 0.3 as a double, and the text must not show the stray digits.
  EXPECT_EQ(ov::buffer_text(0.1 + 0.2), "0.3s");
}
