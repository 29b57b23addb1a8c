/*
 * Pins the look of the onboarding buttons, links, notes and scroll panels. The factory functions
 * return widgets without a parent, so each test holds the result in a unique_ptr. Style sheets are
 * compared as whole strings, which means that a changed space or rule order fails too, and a
 * separate test paints buttons and samples a pixel to see that the rules take effect.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kit/onboarding_ui.h"
#include "kit/support/kit_support.h"

using namespace vorlix::onboarding_ui;
using vorlix::testing::render;

namespace {

// Expected for a secondary button whatever the accent: the green and the red row below both use
// it.
const QString kSecondary = QStringLiteral(
    "QPushButton { background: #1a1a1a; color: #e8e8e8; border: 1px solid #2a2a2a; border-radius: 6px; "
    "font-size: 12px; font-weight: normal; padding: 0px 20px; }\n"
    "QPushButton:hover { background: #2a2a2a; border-color: #666; }\n"
    "QPushButton:pressed { background: #151515; }\n"
    "QPushButton:disabled { background: rgba(255,255,255,6); color: rgba(255,255,255,50); "
    "border: 1px solid rgba(255,255,255,12); }");

// Only the three fills vary with the accent; the text colour, the padding and the disabled look
// are shared by all filled buttons. The three-string arg() replaces %1 to %3 in a single pass.
QString primary(const char* base, const char* hover, const char* pressed) {
  return QStringLiteral("QPushButton { background: %1; color: #000; border: none; border-radius: 5px; "
                        "font-size: 11px; font-weight: bold; padding: 0px 20px; }\n"
                        "QPushButton:hover { background: %2; }\n"
                        "QPushButton:pressed { background: %3; }\n"
                        "QPushButton:disabled { background: rgba(255,255,255,10); color: rgba(255,255,255,70); }")
      .arg(QLatin1String(base), QLatin1String(hover), QLatin1String(pressed));
}

// QColor's comparison includes alpha, so the painted pixel is rebuilt as an opaque colour before
// it is compared with a row's fill.
QColor rgb_of(const QColor& c) { return QColor(c.red(), c.green(), c.blue()); }

}  // namespace

TEST(OnboardingButtons, StyleSheetsBySortAndAccent) {
  struct Row {
    bool primary;
    const char* accent;
    QString qss;
  };
  // "blue" has no fills of its own and falls back to the green ones, so its row expects #39FF14
  // rather than an error or an empty colour.
  const Row rows[] = {
      {false, "green", kSecondary},
      {false, "red", kSecondary},
      {true, "green", primary("#39FF14", "#50ff30", "#28cc0e")},
      {true, "amber", primary("#FFB800", "#ffc933", "#cc9300")},
      {true, "red", primary("#ff5555", "#ff7070", "#cc4444")},
      {true, "blue", primary("#39FF14", "#50ff30", "#28cc0e")},
  };
  for (const Row& r : rows) {
    std::unique_ptr<QPushButton> b(button(QStringLiteral("Next"), r.primary, QLatin1String(r.accent)));
    EXPECT_EQ(b->styleSheet(), r.qss) << r.primary << " " << r.accent;
  }
  // The same fallback seen in the lookup itself, without a button in between.
  EXPECT_STREQ(detail::flat_fills("blue").base, "#39FF14");
  EXPECT_STREQ(detail::flat_fills("amber").pressed, "#cc9300");
}

TEST(OnboardingButtons, ButtonAndLinkSizesAndCursor) {
  std::unique_ptr<QPushButton> plain(button(QStringLiteral("Back")));
  EXPECT_EQ(plain->parent(), nullptr);
  EXPECT_EQ(plain->text(), QStringLiteral("Back"));
  EXPECT_EQ(plain->styleSheet(), kSecondary);
  EXPECT_EQ(plain->cursor().shape(), Qt::ArrowCursor);
  // Equal minimum and maximum fix the height at 36, while the width has only a lower bound of 100,
  // so a long caption can still widen the button.
  EXPECT_EQ(plain->minimumHeight(), 36);
  EXPECT_EQ(plain->maximumHeight(), 36);
  EXPECT_EQ(plain->minimumWidth(), 100);

  // The last two arguments are height and minimum width: 44 becomes both height limits, 160 the
  // lower bound of the width.
  std::unique_ptr<QPushButton> sized(button(QStringLiteral("Go"), true, QStringLiteral("amber"), 44, 160));
  EXPECT_EQ(sized->maximumHeight(), 44);
  EXPECT_EQ(sized->minimumHeight(), 44);
  EXPECT_EQ(sized->minimumWidth(), 160);

  std::unique_ptr<QPushButton> link(link_button(QStringLiteral("Skip the tour")));
  EXPECT_EQ(link->parent(), nullptr);
  EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(link->minimumHeight(), 34);
  EXPECT_EQ(link->maximumHeight(), 34);
  // Unlike the buttons, a link has no minimum width, so a short caption is not padded out to 100.
  EXPECT_EQ(link->minimumWidth(), 0);
  EXPECT_EQ(link->styleSheet(),
            QStringLiteral("QPushButton { background: transparent; color: #7d817d; border: none; "
                           "font-size: 12px; font-weight: 600; padding: 0px 4px; }\n"
                           "QPushButton:hover { color: #e8e8e8; }\n"
                           "QPushButton:pressed { color: #9a9e9a; }"));
}

// A rule can stand in the sheet and still lose to another or fail to parse, which comparing
// strings would not reveal. These rows look at the painted result.
TEST(OnboardingButtons, FillsAsPainted) {
  struct Row {
    bool primary;
    const char* accent;
    bool down;
    bool enabled;
    QColor fill;
  };
  // The pressed rows must show the :pressed fill, so amber goes from #FFB800 to #cc9300. A
  // secondary button ignores its accent here as well and turns #151515.
  const Row rows[] = {
      {true, "amber", false, true, QColor("#FFB800")},
      {true, "amber", true, true, QColor("#cc9300")},
      {true, "blue", false, true, QColor("#39FF14")},
      {false, "amber", false, true, QColor("#1a1a1a")},
      {false, "red", true, true, QColor("#151515")},
  };
  for (const Row& r : rows) {
    std::unique_ptr<QPushButton> b(button(QStringLiteral("Go"), r.primary, QLatin1String(r.accent)));
    // Makes the sampled point (10, 18) valid: half way down, clear of the rounded corners, and
    // inside the 20 px side padding, so the caption cannot cover it.
    b->resize(120, 36);
    // Puts the button in the pressed state without a click or a visible window.
    b->setDown(r.down);
    b->setEnabled(r.enabled);
    EXPECT_EQ(rgb_of(render(b.get()).pixelColor(10, 18)), r.fill) << r.primary << " " << r.accent << " " << r.down;
  }
}

TEST(OnboardingButtons, NoteLabel) {
  std::unique_ptr<QLabel> note(note_label(QStringLiteral("<b>Tip</b> a long line")));
  EXPECT_EQ(note->parent(), nullptr);
  EXPECT_TRUE(note->wordWrap());
  EXPECT_EQ(note->textFormat(), Qt::RichText);
  EXPECT_EQ(note->styleSheet(), QStringLiteral("color: #6e726e; font-size: 11px;"));
  // The second argument replaces the colour only; the 11px size stays.
  std::unique_ptr<QLabel> coloured(note_label(QStringLiteral("x"), QStringLiteral("#a8aca8")));
  EXPECT_EQ(coloured->styleSheet(), QStringLiteral("color: #a8aca8; font-size: 11px;"));
}

TEST(OnboardingButtons, ScrollPanelHeightLimitAndTransparency) {
  // The child selectors reach through the viewport to the content, so neither layer paints over
  // what lies behind the panel.
  const QString area_qss = QStringLiteral(
      "QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget { background: "
      "transparent; }");
  struct Row {
    std::optional<int> max_height;
    int expected;
  };
  // No value and 0 both mean no limit, which Qt expresses as QWIDGETSIZE_MAX. Only a positive
  // value such as 240 becomes the maximum height.
  for (const Row& r : {Row{std::nullopt, QWIDGETSIZE_MAX}, Row{0, QWIDGETSIZE_MAX}, Row{240, 240}}) {
    // Not held in a unique_ptr, because the scroll area takes ownership of its widget and deletes
    // it.
    auto* content = new QWidget;
    std::unique_ptr<QScrollArea> area(scroll_panel(content, r.max_height));
    EXPECT_EQ(area->parent(), nullptr);
    EXPECT_EQ(area->widget(), content);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->styleSheet(), area_qss + vorlix::popup_kit::SCROLL_QSS);
    EXPECT_EQ(area->maximumHeight(), r.expected);
    // The rule is appended to the content's own sheet with a space in front, so an empty sheet
    // leaves that leading space.
    EXPECT_EQ(content->styleSheet(), QStringLiteral(" background: transparent;"));
  }
  EXPECT_FALSE(SCROLLBAR_QSS.isEmpty());

  auto* styled = new QLabel(QStringLiteral("x"));
  // A sheet set beforehand must survive: "color: red;" stays in front and the transparent
  // background follows it.
  styled->setStyleSheet(QStringLiteral("color: red;"));
  std::unique_ptr<QScrollArea> area(scroll_panel(styled));
  EXPECT_EQ(styled->styleSheet(), QStringLiteral("color: red; background: transparent;"));
}
