// The gradient label: when it draws, its picture's size and margins, and its colours.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "dialogs/documents/eula_dialog.h"
#include "dialogs/documents/privacy_policy_dialog.h"

namespace vorlix {
namespace {

using eula_dialog::GradientLabel;

// The size is in pixels, so the measured text does not depend on the screen's DPI. Tests build the
// same font again to work out the size they expect.
QFont font_px(int px) {
  QFont f(QStringLiteral("Segoe UI"));
  f.setPixelSize(px);
  f.setBold(true);
  return f;
}

TEST(GradientLabel, NothingWithoutFontOrText) {
  GradientLabel no_font(QStringLiteral("Title"));
  EXPECT_TRUE(no_font.pixmap().isNull());
  EXPECT_TRUE(no_font.text().isEmpty());
  privacy_policy_dialog::GradientLabel empty(QString{});
  empty.setFont(font_px(20));
  EXPECT_TRUE(empty.pixmap().isNull());
}

TEST(GradientLabel, MarginsAndSize) {
  // The pairs fit a quarter of the height, rounded down, but at least 3: 8 gives 3 rather than 2,
  // and 21 gives 5.
  for (auto [h, m] : {std::pair{8, 3}, {12, 3}, {13, 3}, {16, 4}, {21, 5}, {40, 10}})
    EXPECT_EQ(GradientLabel::vertical_margin(h), m) << h;
  GradientLabel label(QStringLiteral("License"));
  label.setFont(font_px(14));
  const QFontMetrics small(font_px(14));
  // A copy, so the 14 px picture's size is still there to compare after the label draws again.
  const QPixmap first = label.pixmap();
  EXPECT_EQ(first.devicePixelRatio(), 1.0);
  EXPECT_EQ(first.size(), QSize(small.horizontalAdvance("License") + 17,
                                small.height() + 2 * GradientLabel::vertical_margin(small.height())));
  label.setFont(font_px(30));  // a second font draws again, larger, with the same text
  const QFontMetrics big(font_px(30));
  EXPECT_EQ(label.pixmap().width(), big.horizontalAdvance("License") + 17);
  EXPECT_GT(label.pixmap().height(), first.height());
}

TEST(GradientLabel, BandAloneForBlanksAndGreenGlyphsFromDarkToLight) {
  // Spaces count as text, so a picture is made, but they leave no glyph pixels over the band.
  GradientLabel blanks(QStringLiteral("     "));
  blanks.setFont(font_px(20));
  const QImage band = blanks.pixmap().toImage();
  ASSERT_FALSE(band.isNull());
  const int y = band.height() / 2;
  EXPECT_NEAR(qAlpha(band.pixel(0, y)), 80, 3);
  EXPECT_LE(qAlpha(band.pixel(band.width() - 1, y)), 3);
  for (int x = 0; x < band.width(); ++x) EXPECT_EQ(qGreen(band.pixel(x, y)), 0) << x;

  GradientLabel text(QStringLiteral("IIIIIIIIIIIIIIII"));
  text.setFont(font_px(40));
  const QImage img = text.pixmap().toImage();
  // The greenest opaque pixels in the first and the last glyph columns.
  auto greenest = [&](int x0, int x1) {
    // Starting from zero green, a range without opaque glyph pixels returns 0 and fails the green
    // checks below.
    QRgb best = 0;
    for (int x = x0; x < x1; ++x)
      for (int yy = 0; yy < img.height(); ++yy) {
        const QRgb p = img.pixel(x, yy);
        // Half-transparent edge pixels are skipped because their colour is mixed with the band's.
        if (qAlpha(p) == 255 && qGreen(p) > qGreen(best)) best = p;
      }
    return best;
  };
  const int text_w = QFontMetrics(font_px(40)).horizontalAdvance(QStringLiteral("IIIIIIIIIIIIIIII"));
  // Sixteen equal letters make text_w / 16 one letter's width. With text_w 176, the ranges are 2
  // to 12 and 167 to 177.
  const QRgb left = greenest(2, 2 + text_w / 16);
  const QRgb right = greenest(2 + text_w - text_w / 16, 2 + text_w);
  EXPECT_NEAR(qRed(left), 20, 20);
  EXPECT_NEAR(qGreen(left), 140, 25);
  EXPECT_NEAR(qRed(right), 90, 20);
  EXPECT_GE(qGreen(right), 235);
  EXPECT_LT(qBlue(right), 100);
}

}  // namespace
}  // namespace vorlix
