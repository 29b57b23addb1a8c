/*
 * Checks the info row, the tick and arrow badges and the key hint line. The row's parts are
 * reached by their place in the layout, marker first and text column second, so that order is
 * itself part of what is tested. Badges and hint are rendered to an image and sampled at points
 * worked out from the widget's size or from font metrics, which ties these tests to the painted
 * proportions. Sample points falling on fractions are cut down to the pixel that contains them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QLabel>
#include <QTest>

#include "kit/onboarding_ui.h"
#include "kit/support/kit_support.h"

using namespace vorlix::onboarding_ui;
using vorlix::testing::render;

namespace {

// Written out in numbers, so a change to the default accent shows up here as a failure.
const Rgb kGreen{57, 255, 20};

// Relies on the marker being the first layout item; an item holding a nested layout would give
// null.
QWidget* marker_of(InfoRow& row) { return row.layout()->itemAt(0)->widget(); }

// The numbered placeholders repeat, and each arg call fills all places of one number, so three
// calls complete both the rgb and the rgba values. The radius of 13 is half the 26-px marker,
// which makes the box a circle.
QString disc_qss(int r, int g, int b) {
  return QStringLiteral("color: rgb(%1,%2,%3); font-size: 12px; font-weight: 800; background: rgba(%1,%2,%3,22); "
                        "border: 1px solid rgba(%1,%2,%3,70); border-radius: 13px;")
      .arg(r)
      .arg(g)
      .arg(b);
}

// Suited to the green accent only. The alpha limit rejects the badge's faint fill of about 38, and
// the low red limit rejects white or grey strokes.
bool accent_at(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(static_cast<int>(x), static_cast<int>(y));
  return c.alpha() > 200 && c.green() > 200 && c.red() < 120;
}

}  // namespace

TEST(OnboardingInfoRow, MarkersAndTexts) {
  InfoRow number(1, QStringLiteral("Install"), QStringLiteral("Run the <b>setup</b>"));
  // The text "1" must give the same disc as the number 1, so both constructors are run through the
  // same checks.
  InfoRow text(QStringLiteral("1"), QStringLiteral("Install"), QStringLiteral("Run the <b>setup</b>"));
  for (InfoRow* row : {&number, &text}) {
    auto* disc = qobject_cast<QLabel*>(marker_of(*row));
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->text(), QStringLiteral("1"));
    EXPECT_EQ(disc->styleSheet(), disc_qss(57, 255, 20));
    EXPECT_EQ(disc->alignment(), Qt::AlignCenter);
  }
  // Any text that is neither the tick nor the arrow character becomes a disc, as these two samples
  // show; even an empty one keeps the marker in place.
  for (const QString& m : {QStringLiteral("!"), QString()}) {
    InfoRow row(m, QStringLiteral("Check"), QString(), QStringLiteral("amber"));
    auto* disc = qobject_cast<QLabel*>(marker_of(row));
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->text(), m);
    EXPECT_EQ(disc->styleSheet(), disc_qss(255, 184, 0));
  }
  InfoRow tick(QStringLiteral("\u2713"), QStringLiteral("Done"), QString());
  InfoRow arrow(QStringLiteral("\u2192"), QStringLiteral("Next"), QString(), QStringLiteral("red"));
  // The tick and arrow characters select painted badges rather than labels. dynamic_cast goes by
  // C++ type information and so works whether or not the badge classes carry Q_OBJECT.
  auto* tick_badge = dynamic_cast<detail::TickBadge*>(marker_of(tick));
  auto* arrow_badge = dynamic_cast<ArrowBadge*>(marker_of(arrow));
  ASSERT_NE(tick_badge, nullptr);
  ASSERT_NE(arrow_badge, nullptr);
  EXPECT_EQ(tick_badge->_rgb, kGreen);
  EXPECT_EQ(arrow_badge->_rgb, (Rgb{255, 68, 68}));
  for (InfoRow* row : {&number, &tick, &arrow}) {
    EXPECT_EQ(marker_of(*row)->minimumSize(), QSize(26, 26));
    EXPECT_EQ(marker_of(*row)->maximumSize(), QSize(26, 26));
    EXPECT_EQ(row->layout()->itemAt(0)->alignment(), Qt::AlignTop);
  }

  EXPECT_EQ(number.layout()->contentsMargins(), QMargins(12, 10, 14, 10));
  EXPECT_EQ(number.layout()->spacing(), 12);
  // QLabel derives from QFrame, so the first rule alone would also put a box round the labels
  // inside the row. The second rule removes it, while the disc keeps its own look because a
  // widget's own sheet wins over its parent's.
  EXPECT_EQ(number.styleSheet(),
            QStringLiteral("QFrame { background: rgba(255,255,255,8); border: 1px solid rgba(255,255,255,18); "
                           "border-radius: 8px; }\nQLabel { background: transparent; border: none; }"));
  auto* column = number.layout()->itemAt(1)->layout();
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->spacing(), 1);
  // Must hold before the two items are fetched, since itemAt gives null past the end.
  ASSERT_EQ(column->count(), 2);
  auto* title = qobject_cast<QLabel*>(column->itemAt(0)->widget());
  auto* body = qobject_cast<QLabel*>(column->itemAt(1)->widget());
  EXPECT_EQ(title->styleSheet(), QStringLiteral("color: #ecefec; font-size: 12px; font-weight: 700;"));
  EXPECT_FALSE(title->wordWrap());
  EXPECT_TRUE(body->wordWrap());
  EXPECT_EQ(body->textFormat(), Qt::RichText);
  EXPECT_EQ(body->styleSheet(), QStringLiteral("color: #a8aca8; font-size: 11px;"));
  // An empty body: the title alone.
  EXPECT_EQ(tick.layout()->itemAt(1)->layout()->count(), 1);
}

TEST(OnboardingInfoRow, WrappedBodyKeepsTheMarkerAtTheTop) {
  InfoRow row(2, QStringLiteral("Pick the cable"),
              QStringLiteral("Open the sound settings of the chat program and choose the virtual cable as its "
                             "microphone. Your voice and your clips reach the others through it from now on."));
  row.resize(300, row.layout()->totalHeightForWidth(300));
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  // Makes the position checks meaningful: in a row just over 70 px high a centred 26-px marker
  // would start near y 22, well away from 11.
  ASSERT_GT(row.height(), 70);
  // Level with the title at the top (10 px margin inside the 1-px border), not in the middle.
  const QWidget* title = row.layout()->itemAt(1)->layout()->itemAt(0)->widget();
  EXPECT_EQ(marker_of(row)->geometry().top(), 11);
  EXPECT_EQ(title->geometry().top(), 11);
}

TEST(OnboardingBadges, TickAndArrowAsPaintedAtTwoSizes) {
  // Two sizes show that the drawing scales: the tick's long stroke ends at 0.72 of the width,
  // which is pixel 18 at size 26 and pixel 28 at size 40.
  for (int size : {26, 40}) {
    SCOPED_TRACE(size);
    const double w = size;
    detail::TickBadge tick(kGreen, size);
    ArrowBadge arrow(kGreen, size);
    EXPECT_EQ(tick.size(), QSize(size, size));
    EXPECT_EQ(arrow.size(), QSize(size, size));
    const QImage t = render(&tick);
    const QImage a = render(&arrow);
    // The ring 1 px in: its pen at the left middle, the faint fill inside, nothing in the corners.
    for (const QImage* img : {&t, &a}) {
      EXPECT_GT(img->pixelColor(1, size / 2).alpha(), 100);
      EXPECT_EQ(img->pixelColor(0, 0).alpha(), 0);
      // A fifth of the way down lies between ring and symbol, at y 5 for size 26 and y 8 for size
      // 40, so only the fill is seen.
      EXPECT_NEAR(img->pixelColor(size / 2, static_cast<int>(w * 0.2)).alpha(), 38, 2);
    }
    // The tick's corner and its long stroke's end; the arrow's tip and shaft.
    EXPECT_TRUE(accent_at(t, 0.44 * w, 0.67 * w - 0.5));
    EXPECT_TRUE(accent_at(t, 0.72 * w, 0.36 * w));
    // Straight above the tick's corner, in the open angle between its two strokes.
    EXPECT_FALSE(accent_at(t, 0.44 * w, 0.35 * w));
    EXPECT_TRUE(accent_at(a, 0.76 * w, w / 2));
    EXPECT_TRUE(accent_at(a, 0.35 * w, w / 2));
    EXPECT_TRUE(accent_at(a, 0.56 * w, w / 2 - 0.18 * w));
    // The tip ends at 0.76, so nothing is drawn here. The next check, above the shaft's left part,
    // shows that the head sits only at the right end.
    EXPECT_FALSE(accent_at(a, 0.85 * w, w / 2));
    EXPECT_FALSE(accent_at(a, 0.35 * w, w / 2 - 0.18 * w));
  }
}

TEST(OnboardingKeyHint, CentredLineCapsAndItsOwnFont) {
  QWidget parent;
  QFont inherited(QStringLiteral("DejaVu Serif"));
  inherited.setPointSize(20);
  inherited.setWeight(QFont::Light);
  // Set before the hint is made, because the hint takes its family from the parent at construction
  // and replaces size and weight with its own.
  parent.setFont(inherited);
  auto* hint = new KeyHint(&parent);
  EXPECT_EQ(hint->_font.family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(hint->_font.pixelSize(), 12);
  EXPECT_EQ(hint->_font.weight(), QFont::DemiBold);
  EXPECT_EQ(hint->minimumHeight(), 28);
  EXPECT_EQ(hint->maximumHeight(), 28);
  EXPECT_EQ(hint->minimumWidth(), 250);

  // Wider than the line: equal free space on both sides (columns with any paint).
  auto painted_span = [](const QImage& img) {
    // These start values survive only if no column has paint, giving the image width and -1.
    int left = img.width(), right = -1;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y).alpha() > 0) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return std::pair{left, right};
  };
  hint->resize(600, 28);
  QImage img = render(hint);
  const auto [x0, total] = hint->_extent();
  const auto [left, right] = painted_span(img);
  EXPECT_NEAR(left, x0, 1);
  // The right value is a column index, so 599 minus it is the number of free columns beyond the
  // text.
  EXPECT_NEAR(left, 600 - 1 - right, 3);  // the text's last pixels end a little short of its advance
  // The caps from y 2 to 26 and nothing above or below.
  EXPECT_GT(img.pixelColor(static_cast<int>(x0) + 14, 2).alpha(), 0);
  EXPECT_EQ(img.pixelColor(static_cast<int>(x0) + 14, 0).alpha(), 0);
  EXPECT_EQ(img.pixelColor(static_cast<int>(x0) + 14, 27).alpha(), 0);
  // Arrow heads: the first points left (its tip 6.5 px left of the cap's centre), the second right.
  const double cy = 14;
  const double c1 = x0 + 14, c2 = x0 + 48;
  EXPECT_GT(img.pixelColor(static_cast<int>(c1 - 6.5), static_cast<int>(cy)).alpha(), 100);
  EXPECT_GT(img.pixelColor(static_cast<int>(c1 - 3), static_cast<int>(cy - 3)).alpha(), 60);
  EXPECT_LT(img.pixelColor(static_cast<int>(c1 + 3), static_cast<int>(cy - 3)).alpha(), 40);
  // Three pixels beside the centre and three up lies on a head only on the side it points to, so
  // the first cap is lit on the left and the second on the right.
  EXPECT_GT(img.pixelColor(static_cast<int>(c2 + 3), static_cast<int>(cy - 3)).alpha(), 60);

  // The Esc cap is 16 px wider than its label's advance.
  const QFontMetrics fm(hint->_font, hint);
  const int ew = fm.horizontalAdvance(QStringLiteral("Esc")) + 16;
  // The 70 px cover the two arrow caps and the space up to the first words. Were the text advances
  // 70, 3, 22 and 42, the sum would be 70 + 70 + 14 + 3 + 14 + 38 + 8 + 42 = 259, leaving about
  // 170 px free on each side at 600.
  EXPECT_EQ(total, 70 + fm.horizontalAdvance(QStringLiteral("to navigate")) + 14 +
                       fm.horizontalAdvance(QStringLiteral("\u00b7")) + 14 + ew + 8 +
                       fm.horizontalAdvance(QStringLiteral("to exit")));
  // Its outline: left and right edges lit at mid height, clear just outside the right one.
  const double esc_x = x0 + 70 + fm.horizontalAdvance(QStringLiteral("to navigate")) + 14 +
                       fm.horizontalAdvance(QStringLiteral("\u00b7")) + 14;
  EXPECT_GT(img.pixelColor(static_cast<int>(std::floor(esc_x)), 14).alpha(), 20);
  EXPECT_GT(img.pixelColor(static_cast<int>(std::floor(esc_x + ew - 0.5)), 14).alpha(), 20);
  // Two pixels past the cap is still inside the 8-px gap before the last words, so nothing may be
  // painted there.
  EXPECT_EQ(img.pixelColor(static_cast<int>(std::floor(esc_x + ew + 2)), 14).alpha(), 0);

  // At 250 px the line is cut equally at both ends.
  hint->resize(250, 28);
  // Without this overflow the start would not be negative and the cut would go untested. A line of
  // 259 px would lose about 4.5 px at each end.
  ASSERT_GT(total, 250);
  EXPECT_DOUBLE_EQ(hint->_extent().first, (250 - total) / 2);
  img = render(hint);
  EXPECT_GT(painted_span(img).first, -1);
  EXPECT_EQ(painted_span(img).first, 0);

  // A later font change does not reach it.
  hint->resize(600, 28);
  const QImage before = render(hint);
  QFont other(QStringLiteral("DejaVu Sans Mono"));
  other.setPixelSize(30);
  // Tries both ways a new font could arrive, from the parent and from the application. Comparing
  // whole images also covers the painting, not just the stored font.
  parent.setFont(other);
  QApplication::setFont(other);
  EXPECT_EQ(hint->_font.family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(render(hint), before);
}
