#include <gtest/gtest.h>

#include <QFontMetrics>

#include "kit/onboarding_ui.h"
#include "kit/support/kit_support.h"

using namespace vorlix::onboarding_ui;
using vorlix::testing::render;

namespace {

// The title at its own height and the given width.
void size_to(MarkTitle& t, int width) { t.resize(width, t.height()); }

// Columns holding the text colour at full strength: where the title is drawn.
int rightmost_text_column(const QImage& img) {
  int right = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == QColor(QStringLiteral("#ecefec"))) right = std::max(right, x);
  return right;
}

}  // namespace

TEST(OnboardingMarkTitle, MeasuresRoundHalfToEvenWithFloors) {
  struct Row {
    int cap;
    detail::MarkMeasures m;
  };
  const Row rows[] = {
      {5, {7, 3, 3, 6, 15}},   {10, {10, 3, 4, 6, 16}},  {12, {13, 4, 5, 8, 20}},
      {14, {15, 4, 6, 9, 22}}, {24, {25, 8, 10, 15, 36}}, {0, {7, 3, 3, 6, 15}},
  };
  for (const Row& r : rows) {
    const detail::MarkMeasures m = detail::mark_measures(r.cap);
    EXPECT_EQ(m.mark_h, r.m.mark_h) << r.cap;
    EXPECT_EQ(m.mark_w, r.m.mark_w) << r.cap;
    EXPECT_EQ(m.lean, r.m.lean) << r.cap;
    EXPECT_EQ(m.gap, r.m.gap) << r.cap;
    EXPECT_EQ(m.text_x, r.m.text_x) << r.cap;
  }
}

TEST(OnboardingMarkTitle, FontHeightAndCapitals) {
  MarkTitle t(QStringLiteral("Audio setup"));
  EXPECT_EQ(t._text, QStringLiteral("AUDIO SETUP"));
  EXPECT_EQ(t._pt, 12);
  EXPECT_EQ(t._rgb, accent("green").rgb);
  const QFont f = MarkTitle::_make_font(11.5);
  EXPECT_EQ(f.family(), title_family());
  EXPECT_DOUBLE_EQ(f.pointSizeF(), 11.5);
  EXPECT_EQ(f.weight(), QFont::ExtraBold);
  EXPECT_EQ(f.letterSpacing(), 0);
  EXPECT_EQ(f.capitalization(), QFont::MixedCase);

  const int h = QFontMetrics(MarkTitle::_make_font(12)).height() + 8;
  EXPECT_EQ(t.minimumHeight(), h);
  EXPECT_EQ(t.maximumHeight(), h);
  t.setText(QStringLiteral("mIxed case that is far longer than before"));
  EXPECT_EQ(t._text, QStringLiteral("MIXED CASE THAT IS FAR LONGER THAN BEFORE"));
  t.set_accent(QStringLiteral("red"));
  EXPECT_EQ(t._rgb, accent("red").rgb);
  t.set_accent(QStringLiteral("violet"));
  EXPECT_EQ(t._rgb, accent("green").rgb);
  EXPECT_EQ(t.maximumHeight(), h);
  EXPECT_EQ(t.minimumHeight(), h);
}

TEST(OnboardingMarkTitle, ShrinksInHalfPointsDownTo8) {
  const QString title = QStringLiteral("CHOOSE YOUR MICROPHONE");
  MarkTitle t(title);

  // Room to spare: the size asked for, the text at text_x.
  size_to(t, 600);
  MarkTitle::Layout l = t._layout();
  EXPECT_EQ(l.pt, 12);
  EXPECT_EQ(l.m.text_x, detail::mark_measures(QFontMetrics(MarkTitle::_make_font(12)).capHeight()).text_x);

  // Just too narrow for 12 pt: the first half point that fits, and every larger one did not.
  const int w12 = QFontMetrics(MarkTitle::_make_font(12)).horizontalAdvance(title);
  size_to(t, l.m.text_x + 4 + w12 - 1);
  l = t._layout();
  EXPECT_LT(l.pt, 12);
  EXPECT_GE(l.pt, 8);
  EXPECT_DOUBLE_EQ(l.pt * 2, std::round(l.pt * 2));
  EXPECT_EQ(l.font.pointSizeF(), l.pt);
  const QFontMetrics fm(l.font);
  EXPECT_EQ(l.m.text_x, detail::mark_measures(fm.capHeight()).text_x);
  EXPECT_LE(fm.horizontalAdvance(title), t.width() - l.m.text_x - 4);
  const QFontMetrics larger(MarkTitle::_make_font(l.pt + 0.5));
  EXPECT_GT(larger.horizontalAdvance(title),
            t.width() - detail::mark_measures(larger.capHeight()).text_x - 4);

  // Too wide even at 8 pt, and any title in 19 px: 8 pt, never less.
  size_to(t, 60);
  EXPECT_EQ(t._layout().pt, 8);
  t.setText(QStringLiteral("i"));
  size_to(t, 19);
  EXPECT_EQ(t._layout().pt, 8);

  // An empty title is never shrunk, nor one asked for at 8 pt or less.
  t.setText(QString());
  size_to(t, 40);
  EXPECT_EQ(t._layout().pt, 12);
  MarkTitle small(QStringLiteral("TOO LONG FOR THIS"), 7);
  size_to(small, 30);
  EXPECT_EQ(small._layout().pt, 7);
}

TEST(OnboardingMarkTitle, BaselineAtAscentPlus5) {
  MarkTitle t(QStringLiteral("Ready"));
  size_to(t, 400);
  const QFontMetrics fm(MarkTitle::_make_font(12));
  const MarkTitle::Layout l = t._layout();
  EXPECT_EQ(l.baseline, fm.ascent() + 5);
  EXPECT_EQ(l.top, l.baseline - l.m.mark_h);

  // Odd sums round down.
  t.setFixedHeight(t.height() + 1);
  EXPECT_EQ(t._layout().baseline, (t.height() + fm.ascent() - fm.descent()) / 2 + 1);
}

TEST(OnboardingMarkTitle, MarkBodyHaloAndTitleAsPainted) {
  MarkTitle t(QStringLiteral("Ready"), 12, QStringLiteral("amber"));
  size_to(t, 400);
  const MarkTitle::Layout l = t._layout();
  const int mid_y = (l.top + l.baseline) / 2;
  // Mark centre: 3 + lean / 2 + mark_w / 2 at mid height.
  const int mid_x = 3 + l.m.lean / 2 + l.m.mark_w / 2;
  QImage img = render(&t);
  EXPECT_EQ(img.pixelColor(mid_x, mid_y), QColor(255, 184, 0));
  // Just outside the lower-left corner only the faint halo.
  const QColor halo = img.pixelColor(2, l.baseline - 1);
  EXPECT_GT(halo.alpha(), 0);
  EXPECT_LT(halo.alpha(), 56);
  // Nothing behind the mark and the title.
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(img.pixelColor(399, 0).alpha(), 0);
  // The title begins at text_x and is cut off at the right edge without an ellipsis.
  const int right = rightmost_text_column(img);
  EXPECT_GT(right, l.m.text_x);
  EXPECT_LT(right, l.m.text_x + QFontMetrics(l.font).horizontalAdvance(t._text));

  t.set_accent(QStringLiteral("red"));
  img = render(&t);
  EXPECT_EQ(img.pixelColor(mid_x, mid_y), QColor(255, 68, 68));

  // An empty title: the mark only.
  t.setText(QString());
  img = render(&t);
  EXPECT_EQ(rightmost_text_column(img), -1);
  EXPECT_EQ(img.pixelColor(mid_x, mid_y), QColor(255, 68, 68));

  // Too wide at 8 pt: drawn from text_x to the right edge.
  t.setText(QStringLiteral("A TITLE FAR TOO LONG FOR THE ROOM IT IS GIVEN"));
  size_to(t, 120);
  img = render(&t);
  EXPECT_EQ(t._layout().pt, 8);
  EXPECT_GE(rightmost_text_column(img), 112);
}
