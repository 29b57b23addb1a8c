#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/palette.h"
#include "app/resources.h"
#include "kit/onboarding_ui.h"
#include "kit/support/kit_support.h"

using namespace vorlix::onboarding_ui;
using vorlix::testing::render;

namespace {

std::vector<QPointF> points_of(const QPainterPath& path) {
  std::vector<QPointF> pts;
  for (int i = 0; i < path.elementCount(); ++i) pts.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return pts;
}

class Sheet : public QWidget {
 public:
  Sheet(int w, int h, std::optional<double> hairline_y, int alpha) : hairline_y_(hairline_y), alpha_(alpha) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(w, h);
  }

 protected:
  void paintEvent(QPaintEvent*) override { paint_sheet(this, accent("green").rgb, hairline_y_, CARD_CUT, alpha_); }

 private:
  std::optional<double> hairline_y_;
  int alpha_;
};

QImage sheet(std::optional<double> hairline_y = std::nullopt, int alpha = 255, int w = 501, int h = 200) {
  Sheet s(w, h, hairline_y, alpha);
  return render(&s);
}

// Green clearly above red: the accent, not white or grey.
bool greenish(const QColor& c) { return c.alpha() > 0 && c.green() > c.red() + 60; }

}  // namespace

TEST(OnboardingPalette, AccentByExactNameElseTheSharedGreenEntry) {
  EXPECT_EQ(&accent("green"), &ACCENTS[0]);
  EXPECT_EQ(&accent("amber"), &ACCENTS[1]);
  EXPECT_EQ(&accent("red"), &ACCENTS[2]);
  for (const char* other : {"Green", "", "blue", "Red", "AMBER"}) EXPECT_EQ(&accent(other), &ACCENTS[0]) << other;

  const Palette& red = accent("red");
  EXPECT_EQ(red.rgb, (Rgb{255, 68, 68}));
  EXPECT_STREQ(red.hex, "#FF5555");
  EXPECT_STREQ(red.ink, "#1a0404");
  const Palette& amber = accent("amber");
  EXPECT_EQ(amber.rgb, (Rgb{255, 184, 0}));
  EXPECT_STREQ(amber.hex, "#FFB800");
  EXPECT_STREQ(amber.hover_bottom, "#f0b000");
  EXPECT_EQ(accent("green").rgb, (Rgb{57, 255, 20}));
  EXPECT_STREQ(accent("green").pressed, "#27b30c");
}

TEST(OnboardingPalette, ResourcesComeFromTheShellsFolder) {
  const QString rel = QStringLiteral("images/vorlix.ico");
  EXPECT_EQ(resource_path(rel), vorlix::vorlix_gui_qt::resource_path(rel));
  EXPECT_TRUE(std::filesystem::path(resource_path(rel).toStdString()).is_absolute());
  // Not the working folder: changing it changes nothing.
  const auto before = resource_path(rel);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path("/");
  EXPECT_EQ(resource_path(rel), before);
  std::filesystem::current_path(cwd);
}

TEST(OnboardingPalette, TitleFamilyIsReadAtEveryCall) {
  QString& shell = vorlix::vorlix_gui_qt::TITLE_FONT;
  const QString saved = shell;
  EXPECT_EQ(title_family(), QStringLiteral("Segoe UI"));
  shell = QStringLiteral("Orbitron");
  EXPECT_EQ(title_family(), QStringLiteral("Orbitron"));
  EXPECT_EQ(kicker_font().family(), QStringLiteral("Orbitron"));
  shell.clear();
  EXPECT_EQ(title_family(), QStringLiteral("Segoe UI"));
  shell = saved;
}

TEST(OnboardingPalette, KickerFont) {
  for (int pt : {8, 10}) {
    const QFont f = pt == 8 ? kicker_font() : kicker_font(pt);
    EXPECT_EQ(f.family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(f.pointSize(), pt);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(f.letterSpacing(), 2.4, 1.0 / 64);  // kept in 1/64 px
  }
}

TEST(OnboardingPalette, CutPathPoints) {
  const std::vector<QPointF> cut{{14.5, 0.5}, {86.5, 0.5}, {100.5, 14.5}, {100.5, 36.5}, {86.5, 50.5},
                                 {14.5, 50.5}, {0.5, 36.5}, {0.5, 14.5},  {14.5, 0.5}};
  EXPECT_EQ(points_of(cut_path(100, 50)), cut);

  // With cut 0 the chamfer points fall on the corners (the toolkit keeps one of each).
  const std::vector<QPointF> rect{{0.5, 0.5}, {100.5, 0.5}, {100.5, 50.5}, {0.5, 50.5}, {0.5, 0.5}};
  EXPECT_EQ(points_of(cut_path(100, 50, 0)), rect);

  const auto moved = points_of(cut_path(20, 10, 2, 3, 4));
  EXPECT_EQ(moved.front(), QPointF(5, 4));
  EXPECT_EQ(moved[3], QPointF(23, 12));
}

TEST(OnboardingPalette, SheetAlphaOnlyOnTheFill) {
  const QImage solid = sheet();
  const QImage clear = sheet(std::nullopt, 0);
  // Far from the corner glow the fill alone is seen.
  EXPECT_EQ(solid.pixelColor(400, 150).alpha(), 255);
  EXPECT_LE(solid.pixelColor(400, 150).red(), 24);
  EXPECT_EQ(clear.pixelColor(400, 150).alpha(), 0);
  // Glow near the top-left corner, border along the bottom and the neon line at the top stay.
  EXPECT_TRUE(greenish(clear.pixelColor(40, 40)));
  EXPECT_NEAR(clear.pixelColor(40, 40).alpha(), 30 * (1 - 56.6 / 375), 3);
  EXPECT_EQ(clear.pixelColor(250, 199), QColor(255, 255, 255, 40));
  EXPECT_TRUE(greenish(clear.pixelColor(20, 1)));
  EXPECT_GT(clear.pixelColor(20, 1).alpha(), 200);
  // Outside the cut corner nothing is painted.
  EXPECT_EQ(solid.pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(solid.pixelColor(499, 198).alpha(), 0);
}

TEST(OnboardingPalette, NeonLineFromThe15thPixelFadingOutAt70Percent) {
  const QImage img = sheet(std::nullopt, 0);
  // Left of the chamfer only the white border shows; right of it the line is at full strength.
  EXPECT_FALSE(greenish(img.pixelColor(12, 1)));
  EXPECT_TRUE(greenish(img.pixelColor(16, 1)));
  // A straight fade from 230 at x 14 to 0 at x 350 (plus the faint glow).
  const double t = (200.5 - 14) / (350 - 14);
  EXPECT_NEAR(img.pixelColor(200, 1).alpha(), 230 * (1 - t), 8);
  EXPECT_LE(img.pixelColor(349, 1).alpha(), 4);
  EXPECT_EQ(img.pixelColor(380, 1), img.pixelColor(380, 5));
}

TEST(OnboardingPalette, HairlineAtAnyGivenYBetween24AndWidthLess24) {
  const QImage none = sheet();
  auto differs = [&](const QImage& img, int x, int y) { return img.pixelColor(x, y) != none.pixelColor(x, y); };

  const QImage at40 = sheet(40.0);
  EXPECT_TRUE(differs(at40, 30, 40));
  EXPECT_TRUE(differs(at40, 470, 40));
  EXPECT_FALSE(differs(at40, 21, 40));
  EXPECT_FALSE(differs(at40, 479, 40));
  EXPECT_FALSE(differs(at40, 100, 41));
  EXPECT_FALSE(differs(at40, 100, 39));
  EXPECT_GT(at40.pixelColor(100, 40).red(), none.pixelColor(100, 40).red());

  // 0 is a position like any other: the line lies at y 0.5, inside the clip's top half pixel.
  const QImage at0 = sheet(0.0);
  EXPECT_TRUE(differs(at0, 400, 0));
  EXPECT_FALSE(differs(at0, 400, 1));
}
