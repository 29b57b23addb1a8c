// The microphone test's level widgets: the scale and zone helpers, the scope's history, and
// a few pixels of each painted widget at the window's width (544 px).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include "dialogs/mic_test/mic_test_dialog_widgets.h"
#include "kit/popup_kit.h"

namespace mt = vorlix::mic_test_dialog;

namespace {

constexpr int kWidth = 544;

QFont font_of(double pt, bool bold) {
  QFont f(QString::fromLatin1(vorlix::popup_kit::FONT));
  f.setPointSizeF(pt);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

// The widget at 544 px wide, painted over a transparent picture.
QImage paint(QWidget& w) {
  w.resize(kWidth, w.height());
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

bool greyish_text(QRgb c) {
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  return qAlpha(c) > 100 && r > 90 && std::abs(r - g) < 14 && std::abs(g - b) < 14;
}

// First and last column in rows [y0, y1) and columns [x0, x1) where `hit` holds.
template <class Hit>
std::optional<std::pair<int, int>> span(const QImage& img, int x0, int x1, int y0, int y1, Hit hit) {
  std::optional<std::pair<int, int>> s;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (!hit(img.pixel(x, y))) continue;
      if (!s) s = std::make_pair(x, x);
      s->first = std::min(s->first, x);
      s->second = std::max(s->second, x);
    }
  return s;
}

bool painted(QRgb c) { return qAlpha(c) > 40; }

}  // namespace

TEST(MicTestScales, NormAndZoneColourAtTheirEdges) {
  const std::pair<double, double> norms[] = {{-75, 0}, {-60, 0}, {-30, 0.5}, {0, 1}, {3, 1}, {-12, 0.8}};
  for (auto [db, n] : norms) EXPECT_DOUBLE_EQ(mt::_norm(db), n) << db;

  const std::pair<double, const char*> zones[] = {{5.0, mt::RED},       {-12.0, mt::RED},     {-12.01, mt::GREEN},
                                                  {-42.0, mt::GREEN},   {-42.01, mt::AMBER},  {-90.0, mt::AMBER}};
  for (auto [db, colour] : zones) EXPECT_EQ(mt::_zone_color(db), QColor(QLatin1String(colour))) << db;
  // A new colour each time: a caller's alpha change stays with the caller.
  QColor c = mt::_zone_color(-20);
  c.setAlpha(28);
  EXPECT_EQ(mt::_zone_color(-20).alpha(), 255);
}

TEST(MicTestScope, PushKeepsTheNewest150UnclampedAndLast) {
  mt::LevelScope scope;
  ASSERT_EQ(scope.values.size(), 150u);
  for (double v : scope.values) EXPECT_EQ(v, mt::DB_FLOOR);
  for (int i = 0; i < 400; ++i) scope.push(i);
  scope.push(7.5);
  scope.push(-99.0);
  ASSERT_EQ(scope.values.size(), 150u);
  EXPECT_EQ(scope.values.back(), -99.0);
  EXPECT_EQ(scope.values[148], 7.5);
  EXPECT_EQ(scope.values[0], 252.0);
}

TEST(MicTestScope, MeterSegmentsLitUpToTheLevel) {
  // Segment i's centre, geometry of a 544 x 236 scope: graph 18..200, meter from x 510.
  const double gh = 182, gap = 2, seg_h = (gh - gap * 29) / 30;
  auto lit_segments = [&](const QImage& img) {
    std::vector<int> lit;
    for (int i = 0; i < 30; ++i) {
      const int y = static_cast<int>(18 + gh - (i + 0.5) * seg_h - i * gap);
      const QColor c = img.pixelColor(518, y);
      if (std::max({c.red(), c.green(), c.blue()}) > 150) lit.push_back(i);
    }
    return lit;
  };
  struct Case {
    double level;
    bool active;
    int lit;
  };
  for (const Case& k : {Case{-30, true, 15}, Case{-12, true, 24}, Case{-30, false, 0}, Case{5, true, 30}}) {
    mt::LevelScope scope;
    scope.level = k.level;
    scope.peak_hold = k.level;
    scope.active = k.active;
    const auto lit = lit_segments(paint(scope));
    ASSERT_EQ(static_cast<int>(lit.size()), k.lit) << k.level;
    for (int i = 0; i < k.lit; ++i) EXPECT_EQ(lit[i], i);  // from the bottom, no gaps
  }
  // At -30 dB: 9 amber, then 6 green.
  mt::LevelScope scope;
  scope.level = -30;
  scope.active = true;
  const QImage img = paint(scope);
  const int y_amber = static_cast<int>(18 + gh - 8.5 * seg_h - 8 * gap);
  const int y_green = static_cast<int>(18 + gh - 9.5 * seg_h - 9 * gap);
  EXPECT_GT(img.pixelColor(518, y_amber).red(), 240);
  EXPECT_LT(img.pixelColor(518, y_amber).blue(), 110);
  EXPECT_LT(img.pixelColor(518, y_green).red(), 100);
  EXPECT_GT(img.pixelColor(518, y_green).green(), 240);
}

TEST(MicTestScope, MessageByActiveAndError) {
  const QFontMetrics fm(font_of(10, false));
  struct Case {
    bool active, error;
    const char* message;  // null: none drawn
  };
  for (const Case& k : {Case{false, false, "Start talking to see your level"},
                        Case{false, true, "Couldn't read from the device"}, Case{true, true, nullptr}}) {
    mt::LevelScope scope;
    scope.active = k.active;
    scope.error = k.error;
    // The message row: centred in the graph (18..200 high, 18..494 wide).
    const auto s = span(paint(scope), 18, 494, 100, 118, greyish_text);
    if (!k.message) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    const int expected = fm.horizontalAdvance(QString::fromLatin1(k.message));
    EXPECT_NEAR(s->second - s->first + 1, expected, 4) << k.message;
    EXPECT_NEAR((s->first + s->second) / 2.0, 18 + 476 / 2.0, 3) << k.message;
  }
}

TEST(MicTestStrip, LevelTextKeepsTheSignAndDropsDecimals) {
  const std::pair<double, const char*> cases[] = {{-0.4, "-0"}, {-23.4, "-23"}, {-23.6, "-24"}, {-60, "-60"}, {0, "0"}};
  for (auto [db, text] : cases) EXPECT_EQ(mt::detail::level_text(db), QLatin1String(text)) << db;
}

TEST(MicTestStrip, NumberOnlyWhenLiveAndAdviceStopsBeforeTheReservedBand) {
  const QFontMetrics number_fm(font_of(26, true));
  const int unit_w = QFontMetrics(font_of(10, true)).horizontalAdvance(QStringLiteral("dB"));
  const int reserved = unit_w + 6 + number_fm.horizontalAdvance(QStringLiteral("-60")) + 20;
  const QString long_error(300, QLatin1Char('x'));

  struct Case {
    const char* state;
    double level;
    QString error_text;
    bool number;
  };
  for (const Case& k : {Case{"idle", -20, {}, false}, Case{"error", -20, long_error, false},
                        Case{"good", -0.4, {}, true}, Case{"loud", -23.4, long_error, true}}) {
    mt::StatusStrip strip;
    strip.state = QLatin1String(k.state);
    strip.level = k.level;
    strip.error_text = k.error_text;
    const QImage img = paint(strip);
    // Number and unit: rows 10..42 right of the advice's band.
    const auto number = span(img, kWidth - reserved + 4, kWidth, 10, 42, painted);
    EXPECT_EQ(number.has_value(), k.number) << k.state;
    if (number) {
      const QString text = mt::detail::level_text(k.level);
      const int left = static_cast<int>(kWidth - unit_w - 6 - number_fm.horizontalAdvance(text));
      EXPECT_NEAR(number->first, left, 3) << k.state;  // the minus of "-0" is drawn
      EXPECT_GE(number->second, kWidth - 4);             // the unit ends at the right edge
    }
    // The advice (drawn from x 2, baseline 50) never reaches into the band, however long.
    const auto advice = span(img, 0, kWidth, 44, 56, painted);
    ASSERT_TRUE(advice);
    EXPECT_LE(advice->second, kWidth - reserved + 2) << k.state;
  }
}

TEST(MicTestStrip, EmptyErrorTextGivesTheFixedAdvice) {
  mt::StatusStrip strip;
  strip.state = QStringLiteral("error");
  const auto s = span(paint(strip), 0, kWidth, 44, 56, greyish_text);
  ASSERT_TRUE(s);
  const QFontMetrics fm(font_of(10, false));
  EXPECT_NEAR(s->second - s->first + 1,
              fm.horizontalAdvance(QStringLiteral("Check the device is connected and not in use by another app.")), 4);
  EXPECT_EQ(QLatin1String(mt::state_text(QStringLiteral("error")).label), QLatin1String("DEVICE ERROR"));
  EXPECT_EQ(QLatin1String(mt::state_text(QStringLiteral("nonsense")).key), QLatin1String("idle"));
}

TEST(MicTestDetailRow, LongDeviceNameStaysWithin62PercentAndTheSecondChipFollows) {
  struct Case {
    QString source;
    bool passthrough;
  };
  for (const Case& k : {Case{QString(400, QLatin1Char('W')), true}, Case{QStringLiteral("CABLE Output"), false},
                        Case{QString(), false}}) {
    mt::DetailRow row;
    row.source = k.source;
    row.passthrough = k.passthrough;
    const QImage img = paint(row);
    // The chips along the row's middle line: painted runs separated by the 10-px gap.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < kWidth; ++x) {
      if (!painted(img.pixel(x, 18))) continue;
      if (runs.empty() || x > runs.back().second + 1) runs.emplace_back(x, x);
      runs.back().second = x;
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_LE(runs[0].second, 0.62 * kWidth);
    EXPECT_NEAR(runs[1].first - runs[0].second, 10, 1.5);
    if (k.source.isEmpty()) {
      const int key_w = QFontMetrics(font_of(9, false)).horizontalAdvance(QStringLiteral("Listening on"));
      EXPECT_NEAR(runs[0].second - runs[0].first + 1, key_w + 52, 2);
    }
    // The pass-through dot: green when on, dark grey when off.
    const QColor dot = img.pixelColor(runs[1].first + 16, 18);
    EXPECT_EQ(dot.green() > 200, k.passthrough);
  }
}

TEST(MicTestDetailRow, APassthroughWithoutItsMicrophoneReadsAsLostInAmber) {
  mt::DetailRow row;
  row.source = QStringLiteral("CABLE Output");
  row.passthrough = true;
  const auto second_chip = [&](const QImage& img) {
    int x = 0;
    while (x < kWidth && painted(img.pixel(x, 18))) ++x;  // the first chip
    while (x < kWidth && !painted(img.pixel(x, 18))) ++x;  // the gap
    return x;
  };
  const QImage on = paint(row);
  row.lost = true;
  const QImage lost = paint(row);
  const int x = second_chip(lost);
  ASSERT_EQ(x, second_chip(on));
  const auto amber = [](const QColor& c) { return c.red() > 230 && c.green() > 150 && c.green() < 210 && c.blue() < 110; };
  EXPECT_TRUE(amber(lost.pixelColor(x + 16, 18))) << lost.pixelColor(x + 16, 18).name().toStdString();
  EXPECT_FALSE(amber(on.pixelColor(x + 16, 18)));
  // The chip is wider: it says more than "On".
  const auto right_end = [&](const QImage& img) {
    int r = kWidth - 1;
    while (r > 0 && !painted(img.pixel(r, 18))) --r;
    return r;
  };
  EXPECT_GT(right_end(lost), right_end(on) + 40);
  // The setting off wins: a lost microphone changes nothing of "Off".
  row.passthrough = false;
  const QImage off = paint(row);
  row.lost = false;
  EXPECT_EQ(off, paint(row));
}

// The measured device away: its chip has no green dot (amber) and says it is not connected.
TEST(MicTestDetailRow, AMeasuredDeviceThatIsAwayLosesItsGreenDot) {
  mt::DetailRow row;
  row.source = QStringLiteral("CABLE Output");
  const auto first_chip = [](const QImage& img) {
    int x = 0;
    while (x < kWidth && !painted(img.pixel(x, 18))) ++x;
    int end = x;
    while (end < kWidth && painted(img.pixel(end, 18))) ++end;
    return std::make_pair(x, end);
  };
  const QImage there = paint(row);
  row.source_away = true;
  const QImage away = paint(row);
  const auto [x, end_there] = first_chip(there);
  const QColor dot_there = there.pixelColor(x + 16, 18), dot_away = away.pixelColor(first_chip(away).first + 16, 18);
  EXPECT_GT(dot_there.green(), 240);
  EXPECT_LT(dot_there.red(), 100);
  EXPECT_GT(dot_away.red(), 230) << dot_away.name().toStdString();
  EXPECT_LT(dot_away.green(), 210) << dot_away.name().toStdString();
  // " (not connected)" makes the chip wider.
  EXPECT_GT(first_chip(away).second, end_there + 40);
}
