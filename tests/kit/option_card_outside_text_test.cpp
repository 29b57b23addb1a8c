// A device's name from the sound server as an option card's title: drawn as the characters it
// is, tags and all, in both looks and with or without a tag, never as markup (no red from a
// <font color=red>, the literal text's whole width); the description stays rich text.
#include <gtest/gtest.h>

#include <memory>

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

#include "kit/option_card.h"
#include "kit/support/kit_support.h"

using vorlix::kit::OptionCard;
using vorlix::testing::render;

namespace {

const QString kSink = QStringLiteral("Auto: <b>BIG</b><font color=red>RED</font>");

// Pixels a red text colour leaves (the cards' own colours are white, greys and the green accent).
int red_pixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += c.red() > 140 && c.green() < 90 && c.blue() < 90;
    }
  return n;
}

// The width of what is drawn lighter than the dark background, in pixels.
int ink_width(const QImage& img) {
  int left = img.width(), right = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) > 90) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return right < left ? 0 : right - left + 1;
}

QLabel* label_showing(QWidget* w, const QString& text) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

}  // namespace

TEST(OptionCardOutsideText, AMarkedUpDeviceNameIsDrawnAsItsCharacters) {
  // The probe itself: a label left to guess draws the name as markup, in red and short.
  QLabel guessing(kSink);
  guessing.setStyleSheet(QStringLiteral("color: #ecefec; font-size: 12px; font-weight: 700;"));
  guessing.resize(guessing.sizeHint());
  ASSERT_GT(red_pixels(render(&guessing, QColor(16, 16, 16))), 20);

  struct Case {
    const char* name;
    OptionCard::Options options;
  };
  const Case cases[] = {
      {"compact card of the audio setup", {.compact = true}},
      {"rounded card with a marked-up tag", {.tag = QStringLiteral("<font color=red>NEW</font>")}},
      {"row of the selection pop-up", {.look = OptionCard::Look::flat}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionCard card(QString(), kSink, c.options);
    card.resize(700, card.sizeHint().height());
    card.ensurePolished();
    card.layout()->activate();
    EXPECT_EQ(red_pixels(render(&card, QColor(16, 16, 16))), 0);

    QLabel* title = label_showing(&card, kSink);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    const QImage drawn = render(title, QColor(16, 16, 16));
    const int literal = QFontMetrics(title->font()).horizontalAdvance(kSink);
    EXPECT_GT(ink_width(drawn), literal * 9 / 10) << "the tags are drawn as text";
    EXPECT_LE(ink_width(drawn), literal + 4);
  }
}

TEST(OptionCardOutsideText, ANameWithALineBreakStaysOneLineAndTheDescriptionStaysRichText) {
  OptionCard card(QStringLiteral("k"), QStringLiteral("Speakers\nFAKE LINE"),
                  {.desc = QStringLiteral("Works <b>straight</b> away")});
  EXPECT_NE(label_showing(&card, QStringLiteral("Speakers\\nFAKE LINE")), nullptr);
  QLabel* desc = label_showing(&card, QStringLiteral("Works <b>straight</b> away"));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->textFormat(), Qt::RichText);
}
