/*
 * Paints titles, ornaments and headers from the kit and checks them by measuring and by reading
 * pixels. Font and wrapping come first, since the height checks build on them: a block's height is
 * its wrapped line count times the font's line height plus a constant. Painted headers are
 * rendered without being shown and probed in bands of rows, while built headers are checked
 * through the items of their layouts. TITLE_FONT is shared by the whole process, so the test that
 * changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <QVBoxLayout>

#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;
using vorlix::testing::render;

namespace {

// A 400 x 200 widget whose only painting is paint_header. Title and accent are fixed, so pictures
// of two instances differ by the kicker alone.
class Header : public QWidget {
 public:
  explicit Header(QString kicker) : kicker_(std::move(kicker)) { resize(400, 200); }

 protected:
  void paintEvent(QPaintEvent*) override { paint_header(this, kicker_, QStringLiteral("Audio setup"), QStringLiteral("amber")); }

 private:
  QString kicker_;
};

// Rows of `img` holding a pixel close to the opaque amber accent.
std::pair<int, int> accent_rows(const QImage& img) {
  // Rows count from the top of the image passed in; a caller that crops has to add its offset
  // back. {-1, -1} means no row matched.
  int first = -1, last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The alpha bound leaves out translucent glow, and the low blue bound leaves out white and
      // grey text.
      if (c.alpha() > 200 && c.red() > 200 && c.green() > 120 && c.green() < 220 && c.blue() < 60) {
        if (first < 0) first = y;
        last = y;
        // One matching pixel settles the row; this leaves the inner loop only, and the scan goes
        // on with the next row.
        break;
      }
    }
  return {first, last};
}

}  // namespace

TEST(PopupKitTitle, TitleFontReadsTheFamilyAtEachCall) {
  EXPECT_EQ(_title_font().family(), QStringLiteral("Segoe UI"));
  EXPECT_EQ(_title_font().pointSize(), 14);
  EXPECT_EQ(_title_font().letterSpacingType(), QFont::AbsoluteSpacing);
  // QFont keeps the spacing in sixty-fourths of a pixel, so 1.4 can't be stored exactly: its
  // neighbours are 89/64 = 1.390625 and 90/64 = 1.40625, both within the tolerance.
  EXPECT_NEAR(_title_font().letterSpacing(), 1.4, 1.0 / 64);
  // The check between change and restore is an EXPECT, not an ASSERT, so a failure still reaches
  // the line that restores the family.
  const QString before = TITLE_FONT;
  TITLE_FONT = QStringLiteral("DejaVu Serif");
  EXPECT_EQ(_title_font().family(), QStringLiteral("DejaVu Serif"));
  TITLE_FONT = before;
}

TEST(PopupKitTitle, WrapLines) {
  const QFontMetrics fm(_title_font());
  const int fit = fm.horizontalAdvance(QStringLiteral("AB CD"));
  EXPECT_EQ(_wrap_lines(fm, QStringLiteral("AB CD"), fit), QStringList{QStringLiteral("AB CD")});  // exact fit
  EXPECT_EQ(_wrap_lines(fm, QStringLiteral("AB CD"), fit - 1), (QStringList{QStringLiteral("AB"), QStringLiteral("CD")}));
  // Runs of spaces, tabs and newlines count as one space, and those at either end are dropped.
  EXPECT_EQ(_wrap_lines(fm, QStringLiteral("  AB \n\t CD  "), 1000), QStringList{QStringLiteral("AB CD")});
  // A word wider than the limit is not split: it gets a line of its own that overruns the width.
  EXPECT_EQ(_wrap_lines(fm, QStringLiteral("I SUPERCALIFRAGILISTIC A"), 40),
            (QStringList{QStringLiteral("I"), QStringLiteral("SUPERCALIFRAGILISTIC"), QStringLiteral("A")}));
  // Blank text gives one empty line rather than an empty list, so a block is never less than one
  // line high.
  EXPECT_EQ(_wrap_lines(fm, QStringLiteral("   "), 100), QStringList{QString()});
  EXPECT_EQ(_wrap_lines(fm, QString(), 100), QStringList{QString()});

  TitleBlock block(QStringLiteral("save the clip"));
  EXPECT_EQ(block._lines(10), block._lines(40));  // below 40 the block wraps as if 40 wide
  EXPECT_EQ(block._lines(1000), QStringList{QStringLiteral("SAVE THE CLIP")});
}

TEST(PopupKitTitle, HeightForWidthAndSizeHint) {
  const int lh = QFontMetrics(_title_font()).height();
  TitleBlock empty{QString()};
  EXPECT_TRUE(empty.hasHeightForWidth());
  // The empty title still counts as one line: 1 * lh + 25.
  EXPECT_EQ(empty.heightForWidth(300), lh + 25);
  TitleBlock longer(QStringLiteral("the quick brown fox jumps over the lazy dog again and again"));
  for (int w : {60, 150, 300, 2000}) {
    const auto n = static_cast<int>(longer._lines(w).size());
    EXPECT_EQ(longer.heightForWidth(w), n * lh + 25) << w;
  }
  // Makes sure the loop above met a title that really wraps; with one line at every width it would
  // not test the multiplication.
  EXPECT_GT(longer._lines(150).size(), 1);
  EXPECT_EQ(longer.sizeHint(), QSize(300, longer.heightForWidth(300)));
  EXPECT_EQ(longer.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  EXPECT_TRUE(longer.sizePolicy().hasHeightForWidth());
}

TEST(PopupKitTitle, OrnamentSpan) {
  // The rule runs min(w - 20, 190) wide, centred, or from x when left-aligned.
  struct Row {
    int w;
    bool left;
    double x0, x1;
  };
  // For w = 300 the rule is min(280, 190) = 190 wide and starts at (300 - 190) / 2 = 55. At 210
  // both limits give 190, and at 100 the width decides: 80, from 10 to 90.
  for (const Row& r : {Row{300, false, 55, 245}, Row{210, false, 10, 200}, Row{100, false, 10, 90},
                       Row{300, true, 0, 190}}) {
    QImage img(r.w, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    _draw_ornament(p, 0, 10, r.w, QStringLiteral("green"), r.left);
    p.end();
    const int mid = static_cast<int>((r.x0 + r.x1) / 2);
    EXPECT_EQ(img.pixelColor(mid, 8).green(), 255) << r.w;  // the diamond above the rule
    EXPECT_GT(img.pixelColor(static_cast<int>(r.x0) + 8, 10).alpha(), 0) << r.w;
    EXPECT_GT(img.pixelColor(static_cast<int>(r.x1) - 9, 10).alpha(), 0) << r.w;
    // The left-aligned rule starts at 0, where a probe two pixels further left would fall outside
    // the image.
    if (r.x0 >= 3) {
      EXPECT_EQ(img.pixelColor(static_cast<int>(r.x0) - 2, 10).alpha(), 0) << r.w;
    }
    if (r.x1 + 2 < r.w) {
      EXPECT_EQ(img.pixelColor(static_cast<int>(r.x1) + 2, 10).alpha(), 0) << r.w;
    }
  }
}

TEST(PopupKitTitle, PaintedHeaderPlacesTheKickerAndKeepsOneTimer) {
  Header with(QStringLiteral("step two"));
  const QImage img = render(&with);
  // The crop starts at y = 97, hence the 97 added to both rows below.
  const auto [first, last] = accent_rows(img.copy(0, 97, 400, 24));  // below the halo, above the title
  ASSERT_GE(first, 0);
  EXPECT_GE(97 + first, 102);
  EXPECT_LE(97 + last, 118);
  // The first paint starts the timer as a child of the widget; later paints have to find and reuse
  // it, or each repaint would add another.
  for (int i = 0; i < 5; ++i) render(&with);
  EXPECT_EQ(with.findChildren<QTimer*>().size(), 1);
  EXPECT_EQ(with.findChildren<QTimer*>()[0]->interval(), 40);
  EXPECT_TRUE(with.findChildren<QTimer*>()[0]->isActive());

  // Without a kicker the band stays empty and the title begins at 112.
  Header without{QString()};
  const QImage plain = render(&without);
  EXPECT_EQ(accent_rows(plain.copy(0, 97, 400, 14)).first, -1);
  bool title_row = false;
  // Asking for high blue as well as high red keeps amber pixels from passing as the title.
  for (int x = 0; x < 400 && !title_row; ++x)
    for (int y = 112; y < 130 && !title_row; ++y) title_row = plain.pixelColor(x, y).red() > 200 && plain.pixelColor(x, y).blue() > 180;
  EXPECT_TRUE(title_row);
  // Faint glow below alpha 40 is allowed here. ASSERT stops at the first bad pixel instead of
  // reporting up to 400 x 13 of them.
  for (int x = 0; x < 400; ++x)
    for (int y = 97; y < 110; ++y) ASSERT_LT(plain.pixelColor(x, y).alpha(), 40) << x << "," << y;
}

TEST(PopupKitTitle, BuiltHeaders) {
  std::unique_ptr<QWidget> bare(sheet_header(QStringLiteral("Settings")));
  auto* lay = qobject_cast<QVBoxLayout*>(bare->layout());
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(lay->contentsMargins(), QMargins(32, 6, 32, 16));
  // Without kicker and subtitle no placeholder items are left in the layout.
  ASSERT_EQ(lay->count(), 2);
  EXPECT_NE(qobject_cast<detail::LogoBadge*>(lay->itemAt(0)->widget()), nullptr);
  EXPECT_NE(qobject_cast<TitleBlock*>(lay->itemAt(1)->widget()), nullptr);

  std::unique_ptr<QWidget> full(sheet_header(
      QStringLiteral("Settings"),
      {.subtitle = QStringLiteral("<b>Bold</b> words"), .kicker = QStringLiteral("Step 1"), .accent = QStringLiteral("red"), .left = true}));
  auto* fl = full->layout();
  // Kicker and subtitle bring two items each, 2 + 4 = 6, which moves the title from index 1 to 3.
  ASSERT_EQ(fl->count(), 6);
  auto* kicker = qobject_cast<QLabel*>(fl->itemAt(1)->widget());
  ASSERT_NE(kicker, nullptr);
  EXPECT_EQ(kicker->text(), QStringLiteral("STEP 1"));
  EXPECT_EQ(kicker->alignment(), Qt::AlignLeft | Qt::AlignTop);
  EXPECT_TRUE(kicker->styleSheet().startsWith(QStringLiteral("color: rgb(255,85,85);")));
  auto* title = qobject_cast<TitleBlock*>(fl->itemAt(3)->widget());
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->_left);
  auto* subtitle = qobject_cast<QLabel*>(fl->itemAt(5)->widget());
  ASSERT_NE(subtitle, nullptr);
  // The subtitle is read as markup, so a literal "<" in it has to be escaped by the caller.
  EXPECT_EQ(subtitle->textFormat(), Qt::RichText);
  EXPECT_TRUE(subtitle->wordWrap());

  std::unique_ptr<QWidget> lt(logo_title(QStringLiteral("Trim")));
  EXPECT_EQ(lt->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  // The widget is never shown, so nothing lays it out by itself: it needs a size first, with the
  // height that follows from the width, and then an explicit activate() before geometries can be
  // read.
  lt->resize(300, lt->layout()->totalHeightForWidth(300));
  lt->layout()->activate();
  EXPECT_EQ(lt->layout()->itemAt(0)->widget()->geometry().top(), 0);
}
