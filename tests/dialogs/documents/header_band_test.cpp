// The painted header bands and the slogan line, probed at a few pixels: the dot grid's
// extent, the icon's place, where the texts start, the title gradient's end, and the
// slogan's overrun on a narrow line.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "dialogs/documents/about_dialog.h"
#include "dialogs/documents/header_band.h"
#include "dialogs/support/program_folders.h"

namespace vorlix {
namespace {

QImage render(QWidget& w, int width) {
  w.resize(width, w.height());
  QImage img(w.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// A text pixel: the dot grid and the glow never come near this green.
bool bright(QRgb c) { return qGreen(c) > 150; }

// The leftmost and rightmost columns holding a bright pixel in rows y0 .. y1 (-1 when none).
std::pair<int, int> bright_span(const QImage& img, int y0, int y1) {
  int lo = -1, hi = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = y0; y <= y1; ++y)
      if (bright(img.pixel(x, y))) {
        if (lo < 0) lo = x;
        hi = x;
      }
  return {lo, hi};
}

// The reddest of the brightest pixels of column x (the gradient's colour where fully covered).
int red_at(const QImage& img, int x, int y0, int y1) {
  int best_g = -1, red = -1;
  for (int y = y0; y <= y1; ++y) {
    const QRgb c = img.pixel(x, y);
    if (qGreen(c) > best_g) best_g = qGreen(c), red = qRed(c);
  }
  return red;
}

TEST(HeaderBand, DotGridStartsAtTheCornerAndRunsPastBothEdges) {
  QImage img(160, 130, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    header_band::paint(p, 100, 90, {QStringLiteral("T"), 24, false, QColor(QStringLiteral("#1e1e1e"))});
  }
  // A quarter of the corner dot lies inside: the corner pixel is greener than its neighbour.
  EXPECT_GT(qGreen(img.pixel(0, 0)), qGreen(img.pixel(1, 1)) + 4);
  // Below the band only the grid paints: rows to y 100, columns to x 100.
  for (int x : {0, 20, 100}) EXPECT_GT(qAlpha(img.pixel(x, 100)), 0) << x;
  EXPECT_EQ(qAlpha(img.pixel(10, 100)), 0);
  EXPECT_EQ(qAlpha(img.pixel(120, 100)), 0);
  EXPECT_EQ(qAlpha(img.pixel(20, 120)), 0);
  // The bottom rule, antialiased about the band's last row, is lighter than the band.
  EXPECT_GT(qRed(img.pixel(50, 89)), qRed(img.pixel(50, 70)) + 4);
}

class DocumentHeaderTest : public testing::ProgramFoldersTest {};

TEST_F(DocumentHeaderTest, WithoutIconTheTextsStillStartAt74) {
  eula_dialog::EulaHeader band;
  EXPECT_EQ(band.height(), 90);
  const QImage img = render(band, 600);
  const auto [lo, hi] = bright_span(img, 0, 89);
  EXPECT_GE(lo, 74);
  EXPECT_LE(lo, 80);
  EXPECT_GT(hi, 300);
}

TEST_F(DocumentHeaderTest, WideIconFitsIn40By40WithItsTopAt25) {
  std::filesystem::create_directories(res / "images");
  QImage wide(80, 20, QImage::Format_RGB32);
  wide.fill(QColor(255, 0, 0));
  ASSERT_TRUE(wide.save(QString::fromStdString((res / "images" / "icon.png").string())));
  privacy_policy_dialog::PrivacyHeader band;
  const QImage img = render(band, 500);
  auto red = [&](int x, int y) { return qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 60; };
  EXPECT_TRUE(red(24, 25));
  EXPECT_TRUE(red(63, 34));
  EXPECT_FALSE(red(24, 24));
  EXPECT_FALSE(red(40, 35));
  EXPECT_FALSE(red(64, 30));
  EXPECT_FALSE(red(23, 30));
}

TEST(HeaderBand, TitleGradientEndsOnTheTextWhateverTheWidth) {
  for (int width : {300, 800}) {
    credits_dialog::CreditsHeader band;
    const QImage img = render(band, width);
    // The title's rows: below the kicker's baseline.
    const auto [lo, hi] = bright_span(img, 30, 88);
    ASSERT_GE(lo, 24) << width;
    EXPECT_LT(lo, 30) << width;
    EXPECT_LT(hi, 200) << width;
    EXPECT_LT(red_at(img, lo + 1, 30, 88), 70) << width;   // "#1aff00" at the start
    EXPECT_GT(red_at(img, hi - 1, 30, 88), 110) << width;  // "#8fff6a" at the end
  }
}

TEST(Tagline, CentredAndRunningPastBothEdgesWhenNarrow) {
  about_dialog::Tagline line;
  EXPECT_EQ(line.height(), 34);
  EXPECT_TRUE(line.testAttribute(Qt::WA_TranslucentBackground));
  const QPointF wide = about_dialog::detail::tagline_origin(600, 34);
  const QPointF narrow = about_dialog::detail::tagline_origin(60, 34);
  EXPECT_GT(wide.x(), 0);
  EXPECT_LT(narrow.x(), 0);
  EXPECT_DOUBLE_EQ(wide.x() - narrow.x(), 270.0);
  EXPECT_DOUBLE_EQ(wide.y(), narrow.y());

  const QImage img = render(line, 60);
  auto painted_column = [&](int x) {
    for (int y = 0; y < img.height(); ++y)
      if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
  };
  EXPECT_TRUE(painted_column(0));
  EXPECT_TRUE(painted_column(59));
  // Nothing fills the background.
  EXPECT_EQ(qAlpha(img.pixel(30, 0)), 0);
}

}  // namespace
}  // namespace vorlix
