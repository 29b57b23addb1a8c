/*
 * Builds option cards from a key, a title and a struct of options, then checks them through their
 * layout, label style sheets, rendered pixels and clicked signal. Labels are looked up by their
 * text, so each text must be unique within a card. Tests that depend on real geometry lay the card
 * out and show it first, because the wrapped description makes its height depend on its width. The
 * state under test comes from setChecked and from hover or mouse events sent to the card.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "kit/option_card.h"
#include "kit/support/kit_support.h"

using vorlix::kit::OptionCard;
using vorlix::testing::render;

namespace {

// Compares the raw text, so a rich description must be given with its tags. Returns null when
// nothing matches, which a test also uses to learn that a label is missing.
QLabel* label_with(const QWidget& card, const QString& text) {
  for (QLabel* l : card.findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

QPixmap picture() {
  QPixmap pix(120, 40);
  pix.fill(Qt::darkCyan);
  return pix;
}

// Shown at a width, laid out to its height for that width.
void lay_out(QWidget& card, int width) {
  // The layout gives a positive height only if something in it wraps; a card without a description
  // takes its size hint instead.
  card.resize(width, card.layout()->totalHeightForWidth(width) > 0 ? card.layout()->totalHeightForWidth(width)
                                                                    : card.sizeHint().height());
  card.show();
  // ASSERT needs a void function and ends only this helper; the calling test carries on after a
  // failure.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
}

}  // namespace

TEST(OnboardingOptionCard, MarginsTitleSizeAndChipByMode) {
  struct Row {
    bool compact;
    bool image;
    QMargins margins;
    int title_px;
  };
  // With a picture the margins are the same whether compact or not, and compact then only takes
  // the title from 13 to 12 px.
  const Row rows[] = {
      {false, false, {52, 13, 16, 13}, 13},
      {true, false, {48, 10, 14, 10}, 12},
      {false, true, {18, 46, 18, 16}, 13},
      {true, true, {18, 46, 18, 16}, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.compact) + " " + std::to_string(r.image));
    OptionCard card(QStringLiteral("k"), QStringLiteral("Loopback"),
                    {.desc = QStringLiteral("What <b>plays</b>"),
                     .compact = r.compact,
                     .image = r.image ? std::optional(picture()) : std::nullopt});
    EXPECT_EQ(card.layout()->contentsMargins(), r.margins);
    EXPECT_EQ(card.layout()->spacing(), 3);
    EXPECT_EQ(card._image_mode, r.image);
    EXPECT_TRUE(card.testAttribute(Qt::WA_Hover));
    EXPECT_EQ(label_with(card, QStringLiteral("Loopback"))->styleSheet(),
              QStringLiteral("color: #e8e8e8; font-size: %1px; font-weight: 700;").arg(r.title_px));
    QLabel* desc = label_with(card, QStringLiteral("What <b>plays</b>"));
    ASSERT_NE(desc, nullptr);  // in every mode, compact included
    EXPECT_TRUE(desc->wordWrap());
    EXPECT_EQ(desc->textFormat(), Qt::RichText);
    EXPECT_EQ(desc->styleSheet(), QStringLiteral("color: #a8aca8; font-size: 11px;"));
    // Title and description make two, the picture's own label the third; no tag is given here, so
    // there is no chip.
    EXPECT_EQ(card.findChildren<QLabel*>().size(), r.image ? 3 : 2);
    for (QLabel* l : card.findChildren<QLabel*>()) EXPECT_TRUE(l->testAttribute(Qt::WA_TransparentForMouseEvents));
  }

  OptionCard tagged(QStringLiteral("k"), QStringLiteral("Loopback"),
                    {.tag = QStringLiteral("BEST"), .accent_name = QStringLiteral("amber")});
  QLabel* chip = label_with(tagged, QStringLiteral("BEST"));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->styleSheet(),
            QStringLiteral("color: rgb(255,184,0); font-size: 9px; font-weight: 800; letter-spacing: 1px; "
                           "background: rgba(255,184,0,26); border: 1px solid rgba(255,184,0,90); "
                           "border-radius: 3px; padding: 1px 6px;"));
  // Maximum lets the chip shrink but never grow past its size hint, so it hugs its text instead of
  // filling the row.
  EXPECT_EQ(chip->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
  EXPECT_EQ(chip->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  EXPECT_EQ(tagged.findChildren<QLabel*>().size(), 2);  // no description label
}

TEST(OnboardingOptionCard, LeftPressesReportTheKeyAndChangeNothing) {
  OptionCard card(QStringLiteral("wasapi"), QStringLiteral("Loopback"),
                  {.desc = QStringLiteral("Long description"), .tag = QStringLiteral("BEST"), .image = picture()});
  lay_out(card, 320);
  QSignalSpy clicked(&card, &OptionCard::clicked);

  // Checked beforehand, so a press that toggled the card would show up as unchecked below.
  card.setChecked(true);
  QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("wasapi"));
  EXPECT_TRUE(card.isChecked());
  QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);  // on the press, not the release

  QTest::mouseClick(&card, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseClick(&card, Qt::MiddleButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_TRUE(card.isChecked());

  // On each label the press reaches the card.
  for (const QString& text : {QStringLiteral("Loopback"), QStringLiteral("BEST"), QStringLiteral("Long description")}) {
    QLabel* l = label_with(card, text);
    QTest::mouseClick(&card, Qt::LeftButton, {}, l->mapTo(&card, l->rect().center()));
  }
  QLabel* pic = nullptr;
  // The picture's label has no text to search for, so it is found by its pixmap.
  for (QLabel* l : card.findChildren<QLabel*>())
    if (!l->pixmap().isNull()) pic = l;
  ASSERT_NE(pic, nullptr);
  QTest::mouseClick(&card, Qt::LeftButton, {}, pic->mapTo(&card, pic->rect().center()));
  // One from the first press, three from the text labels and one from the picture; the right and
  // middle clicks added none.
  EXPECT_EQ(clicked.count(), 5);
  EXPECT_TRUE(card.isChecked());
}

TEST(OnboardingOptionCard, OutlineAndRingByState) {
  OptionCard card(QStringLiteral("k"), QStringLiteral("Device"), {.accent_name = QStringLiteral("red"), .compact = true});
  card.resize(300, 40);
  QSignalSpy clicked(&card, &OptionCard::clicked);
  struct Row {
    bool checked;
    bool hover;
    QColor fill;  // inside, away from the ring and the text
    QColor ring;  // on the ring's circle, left of the centre
    bool dot;
  };
  // Hover lifts the fill only while unchecked, from alpha 8 to 14. Once checked, the accent fill
  // of 22 stays the same with or without it.
  const Row rows[] = {
      {false, false, QColor(255, 255, 255, 8), QColor(255, 255, 255, 90), false},
      {false, true, QColor(255, 255, 255, 14), QColor(255, 255, 255, 90), false},
      {true, false, QColor(255, 68, 68, 22), QColor(255, 68, 68, 255), true},
      {true, true, QColor(255, 68, 68, 22), QColor(255, 68, 68, 255), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.checked) + " " + std::to_string(r.hover));
    // One card serves all rows, so each row sets both states and inherits nothing from the row
    // before.
    card.setChecked(r.checked);
    if (r.hover) {
      // Sent by hand because the card is not shown yet and no real pointer can enter it.
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(&card, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(&card, &leave);
    }
    EXPECT_EQ(card._hover, r.hover);
    const QImage img = render(&card);
    const QColor fill = img.pixelColor(290, 20);
    EXPECT_NEAR(fill.alpha(), r.fill.alpha(), 1);
    if (r.checked) {
      EXPECT_NEAR(fill.red(), 255, 3);
    }
    const QColor ring = img.pixelColor(18, 20);  // the circle of radius 8 round (26, 20)
    // Half the expected alpha is enough, 45 for the plain ring and 127 for the checked one, as
    // antialiasing spreads the pen over neighbouring pixels.
    EXPECT_GT(ring.alpha(), r.ring.alpha() / 2);
    EXPECT_EQ(img.pixelColor(26, 20) == QColor(255, 68, 68), r.dot);
  }
  EXPECT_EQ(clicked.count(), 0);

  // The same value again still repaints, and emits nothing.
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  // Lets the paints caused by showing the card pass before the counter is installed, so that it
  // counts only later ones.
  QCoreApplication::processEvents();
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      // False passes the event on, so the card still paints while being counted.
      return false;
    }
  } counter;
  card.installEventFilter(&counter);
  // The last row above left the card checked, so this sets the value it already has.
  card.setChecked(true);
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  EXPECT_EQ(clicked.count(), 0);
}

TEST(OnboardingOptionCard, RingAtHalfTheHeightOrTheImageCorner) {
  const QString long_desc = QStringLiteral(
      "The loopback records whatever your computer plays, so your clips hold the game and the voices of the chat. "
      "It needs no extra device and works with every program that plays through the default output.");
  OptionCard card(QStringLiteral("k"), QStringLiteral("Loopback"), {.desc = long_desc});
  lay_out(card, 300);
  // Above 80 px the middle lies below y 40, so a ring of radius 8 there stays clear of the pixel
  // at y 24 that is checked further down.
  ASSERT_GT(card.height(), 80);
  card.setChecked(true);
  const QImage img = render(&card);
  const int mid = static_cast<int>(card.height() / 2.0);
  EXPECT_EQ(card._ring_centre(), QPointF(26, card.height() / 2.0));
  EXPECT_EQ(img.pixelColor(26, mid), QColor(57, 255, 20));
  EXPECT_NE(img.pixelColor(26, 24), QColor(57, 255, 20));  // not level with the title

  OptionCard pic(QStringLiteral("k"), QStringLiteral("German"), {.desc = long_desc, .image = picture()});
  lay_out(pic, 300);
  pic.setChecked(true);
  // The same long text makes this card tall too, yet the ring stays in the corner and does not
  // follow the height.
  EXPECT_EQ(pic._ring_centre(), QPointF(24, 24));
  EXPECT_EQ(render(&pic).pixelColor(24, 24), QColor(57, 255, 20));
}
