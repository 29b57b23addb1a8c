// The welcome screen on the offscreen platform: its easing and frame values on a clock the
// test moves, the banner's and the roadmap's painting at a given time, the cards' staggered
// reveal, and the flag file that records the screen was shown however it was left.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/palette.h"
#include "app/resources.h"
#include "common/clock.h"
#include "dialogs/support/welcome_at.h"
#include "dialogs/first_run/welcome_dialog.h"
#include "dialogs/first_run/welcome_dialog_feature_card.h"
#include "dialogs/first_run/welcome_dialog_hero.h"
#include "dialogs/first_run/welcome_dialog_stepper.h"

using namespace vorlix::welcome_dialog;
using namespace vorlix::welcome_dialog::detail;
namespace fs = std::filesystem;

namespace {

// Sets the welcome screen's time by hand and then reads its fields or painted pixels, so that few
// checks depend on real waiting. ShownDialog installs a manual clock and shows the dialog at
// START; tests move the clock and call _tick() or at(), and the elapsed time is the clock less
// START. The banner, stepper and card tests build one widget alone, set its time or progress and
// paint it into a transparent image. The tests near the end run the modal call itself with a key
// press queued beforehand, and look at the flag file it leaves.
constexpr double START = 500.0;

// DrawChildren alone leaves out the window background, so pixels that no widget paints keep alpha
// 0. Several tests read alpha from these images, which an opaque fill would hide.
QImage paint(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

std::string flag_bytes(const fs::path& appdir) {
  std::ifstream in(appdir / ".welcome_shown", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Judges the hue and not the strength, so a faint glow counts: (57, 255, 20) passes because 255 is
// more than 2 * 57. White and grey fail.
bool greenish(QColor c) { return c.alpha() > 0 && c.green() > 2 * c.red() && c.green() > 2 * c.blue(); }

// A data folder of its own for each test.
class WelcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    appdir = tmp.path().toStdString();
  }
  QTemporaryDir tmp;
  fs::path appdir;
};

// A shown dialog on a clock that the test moves.
class ShownDialog : public WelcomeTest {
 protected:
  void SetUp() override {
    WelcomeTest::SetUp();
    // The clock must be in place before the dialog is built and shown, so that its time zero is
    // START.
    clock.install();
    dlg = std::make_unique<WelcomeDialog>(appdir);
    dlg->show();
  }
  void at(double t) { vorlix::testing::welcome_at(*dlg, clock, START, t); }

  // Declared before dlg so that the dialog is destroyed first, while the clock still exists.
  vorlix::common::ManualClock clock{START};
  std::unique_ptr<WelcomeDialog> dlg;
};

}  // namespace

TEST(WelcomeEase, ClampsAndEasesOut) {
  EXPECT_EQ(_ease(-1.0), 0.0);
  // A cubic ease-out: 1 - (1 - 0.5)^3 is 0.875. Input outside 0 to 1 is clamped.
  EXPECT_DOUBLE_EQ(_ease(0.5), 0.875);
  EXPECT_EQ(_ease(2.0), 1.0);
  EXPECT_EQ(_ease(1.0), 1.0);
}

TEST_F(WelcomeTest, BuildsTheSheetWithBannerCardsAndButton) {
  WelcomeDialog dlg(appdir);
  EXPECT_EQ(dlg.windowTitle(), "Welcome to Vorlix");
  EXPECT_EQ(dlg.minimumWidth(), 760);
  EXPECT_EQ(dlg.maximumWidth(), 760);
  EXPECT_TRUE(dlg._head->isHidden());
  EXPECT_EQ(dlg.layout()->itemAt(0)->widget(), dlg.hero);
  EXPECT_EQ(dlg.hero->height(), 210);
  ASSERT_EQ(dlg.cards.size(), 4u);
  auto* grid = qobject_cast<QGridLayout*>(dlg.body->itemAt(0)->layout());
  ASSERT_NE(grid, nullptr);
  for (int i = 0; i < 4; ++i) {
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(dlg.cards[static_cast<size_t>(i)]), &row, &col, &rs, &cs);
    EXPECT_EQ(row, i / 2);
    EXPECT_EQ(col, i % 2);
    EXPECT_EQ(dlg.cards[static_cast<size_t>(i)]->_title_lbl->text(), FEATURES[static_cast<size_t>(i)].title);
  }
  // The stepper has no parent and stays hidden, yet each tick still updates its progress, which
  // the clock test reads.
  EXPECT_EQ(dlg.stepper->parent(), nullptr);
  EXPECT_TRUE(dlg.stepper->isHidden());
  EXPECT_EQ(dlg.stepper->steps.size(), 5);
  EXPECT_EQ(dlg.go->text(), "Get Started");
  EXPECT_EQ(dlg.go->minimumWidth(), 170);
  EXPECT_EQ(dlg.go->height(), 40);
  EXPECT_TRUE(dlg.go->isDefault());
  EXPECT_EQ(dlg.glow->blurRadius(), 10);
  EXPECT_EQ(dlg.glow->color(), QColor(57, 255, 20));
  EXPECT_FALSE(dlg._timer->isActive());
}

TEST_F(ShownDialog, GlowPulsesAndTheRoadmapFollowsTheClock) {
  EXPECT_TRUE(dlg->_timer->isActive());
  EXPECT_EQ(dlg->_timer->interval(), 33);
  const double pi = std::numbers::pi;
  struct Case {
    double t, radius, prog;
  };
  // The radius is 12 + 22 * (0.5 + 0.5 * sin(2.6 t)): 23 at the start, 34 at its peak where 2.6 t
  // is pi / 2, and 12 at 3 pi / 2. The progress waits one second, then eases over 1.8 s: at 1.9 s
  // it is _ease(0.9 / 1.8), or 0.875, and at 2.8 s it is full.
  for (const Case& c : {Case{0.0, 23, 0}, Case{pi / 5.2, 34, 0}, Case{1.0, 12 + 22 * (0.5 + 0.5 * std::sin(2.6)), 0},
                        Case{3 * pi / 5.2, 12, _ease((3 * pi / 5.2 - 1) / 1.8)}, Case{1.9, 12 + 22 * (0.5 + 0.5 * std::sin(2.6 * 1.9)), 0.875},
                        Case{2.8, 12 + 22 * (0.5 + 0.5 * std::sin(2.6 * 2.8)), 1}}) {
    clock.set(START + c.t);
    dlg->_tick();
    EXPECT_NEAR(dlg->glow->blurRadius(), c.radius, 0.02) << c.t;  // the clock counts whole ms
    EXPECT_NEAR(dlg->stepper->prog, c.prog, 2e-3) << c.t;
    EXPECT_NEAR(dlg->hero->t, c.t, 1e-3) << c.t;
  }
  clock.set(START + 9.0);
  dlg->_tick();
  EXPECT_EQ(dlg->stepper->prog, 1.0);
}

TEST_F(ShownDialog, ASecondShowStartsNothingAgainAndClosingStopsTheTimer) {
  clock.set(START + 0.2);
  dlg->hide();
  clock.set(START + 0.4);
  dlg->show();
  dlg->_tick();
  // 0.4 counts from the first show; a restart at the second would give 0. One timer in each card
  // means that no second reveal was scheduled.
  EXPECT_DOUBLE_EQ(dlg->hero->t, 0.4);
  for (auto* card : dlg->cards) EXPECT_EQ(card->findChildren<QTimer*>().size(), 1);
  dlg->accept();
  EXPECT_FALSE(dlg->_timer->isActive());
}

TEST(WelcomeHero, IntroFollowsItsTable) {
  struct Row {
    double t, intro, ta, slide, underline;
  };
  // The parts ease over different spans: intro at 0.45 s fits _ease(0.45 / 0.9) and ta at 0.55 s
  // fits _ease(0.4 / 0.8), both 0.875. slide is 26 * (1 - ta), so 3.25 at 0.55 s. The underline is
  // still 0 at 0.45 s and ends at 230.
  for (const Row& r : {Row{0.0, 0, 0, 26, 0}, Row{0.45, 0.875, 0.756, 6.35, 0}, Row{0.55, 0.941, 0.875, 3.25, 45.8},
                       Row{0.9, 1, 0.9998, 0.006, 211.9}, Row{1.2, 1, 1, 0, 230}, Row{7.0, 1, 1, 0, 230}}) {
    const Intro s = intro_at(r.t);
    EXPECT_NEAR(s.intro, r.intro, 1e-3) << r.t;
    EXPECT_NEAR(s.ta, r.ta, 1e-3) << r.t;
    EXPECT_NEAR(s.slide, r.slide, 0.01) << r.t;
    EXPECT_NEAR(s.underline, r.underline, 0.05) << r.t;
  }
}

TEST(WelcomeHero, BarsStandOnTheFootLineWithinTheirBand) {
  for (double t : {0.3, 1.2, 2.7, 13.1}) {
    const double intro = intro_at(t).intro;
    for (int i : {0, 55}) {
      const Bar end = bar_at(i, t, 760, 210);
      EXPECT_NEAR(end.rect.height(), 4 * intro, 1e-6) << i << " " << t;
      EXPECT_EQ(end.alpha, 26) << i << " " << t;
    }
    for (int i = 0; i < 56; ++i) {
      const Bar b = bar_at(i, t, 760, 210);
      // Bars grow upward from y 196, 14 px above the lower edge, and stay in the 26 px band that
      // begins at 170. The outer two keep 26 px to the sides, as 760 - 26 is 734.
      EXPECT_NEAR(b.rect.bottom(), 196, 1e-9);
      EXPECT_GE(b.rect.top(), 170 - 1e-9);
      EXPECT_GE(b.alpha, 26);
      EXPECT_LE(b.alpha, 86);
    }
    EXPECT_NEAR(bar_at(55, t, 760, 210).rect.right(), 734, 1e-9);
    EXPECT_NEAR(bar_at(0, t, 760, 210).rect.left(), 26, 1e-9);
  }
}

TEST(WelcomeHero, ShimmerRepeatsEveryFiveSeconds) {
  for (double t : {0.0, 0.77, 3.3, 11.9}) EXPECT_EQ(shimmer_stops(t), shimmer_stops(t + 5)) << t;
  // Stops that never moved would pass the loop above, so two times within one period must differ.
  EXPECT_NE(shimmer_stops(0.0), shimmer_stops(1.0));
}

TEST(WelcomeHero, StartsEmptyAndWithoutALogoStillDrawsGlowTextAndBars) {
  QTemporaryDir empty;
  // The folder matters only while Hero is built, because the logo is loaded there. It is put back
  // at once so that with_logo below finds its picture.
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(empty.path());
  Hero bare;
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
  EXPECT_FALSE(bare._logo.has_value());
  bare.resize(760, 210);

  const QImage start = paint(bare);
  for (int y = 0; y < 210; ++y)
    for (int x = 0; x < 760; ++x) ASSERT_EQ(qAlpha(start.pixel(x, y)), 0) << x << "," << y;

  bare.t = 2.0;
  const QImage later = paint(bare);
  EXPECT_TRUE(greenish(later.pixelColor(150, 98)));              // the glow, where the logo would be
  EXPECT_NEAR(later.pixelColor(150, 98).alpha(), 47, 3);
  EXPECT_TRUE(greenish(later.pixelColor(386, 190)));             // bar 28
  EXPECT_TRUE(greenish(later.pixelColor(300, 162)));             // the underline
  int ink = 0;  // the title
  for (int x = 292; x < 500; ++x) ink += greenish(later.pixelColor(x, 100));
  EXPECT_GT(ink, 20);

  Hero with_logo;
  ASSERT_TRUE(with_logo._logo.has_value());
  EXPECT_EQ(with_logo._logo->height(), 132);
}

TEST(WelcomeHero, TheShimmerSpansTheTitleInTheFallbackFamily) {
  const QString saved = vorlix::vorlix_gui_qt::TITLE_FONT;
  // An empty TITLE_FONT makes the title fall back to Segoe UI. The variable is shared, so it is
  // restored before the last checks.
  vorlix::vorlix_gui_qt::TITLE_FONT.clear();
  QFont segoe(QStringLiteral("Segoe UI"));
  segoe.setPixelSize(40);
  segoe.setWeight(QFont::Bold);
  EXPECT_EQ(Hero::_title_font().family(), "Segoe UI");
  const double total = QFontMetricsF(segoe).horizontalAdvance(QStringLiteral("VORLIX"));
  EXPECT_DOUBLE_EQ(Hero::_title_advance(), total);

  Hero hero;
  hero.resize(760, 210);
  hero.t = 3.0;
  const QImage img = paint(hero);
  // Finds the rightmost strongly painted column of the title, which starts at x 292. At 3 s the
  // slide is over, so that column must lie between 80 % of the measured advance and its end plus
  // one pixel.
  int right = -1;
  for (int y = 76; y < 112; ++y)
    for (int x = 292; x < 760; ++x)
      if (qAlpha(img.pixel(x, y)) > 128) right = std::max(right, x);
  vorlix::vorlix_gui_qt::TITLE_FONT = saved;
  EXPECT_GT(right, 292 + total * 0.8);
  EXPECT_LE(right, 292 + total + 1);
}

TEST(WelcomeStepper, NodesLightWhereTheProgressLineReaches) {
  QStringList steps;
  for (const char* s : SETUP_STEPS) steps << s;
  Stepper st(steps);
  st.resize(760, 58);
  EXPECT_EQ(st.height(), 58);
  // The centres run from 62 to 698 in steps of 636 / 4 = 159, so progress 0.5 reaches 62 + 318 =
  // 380, exactly the third node.
  const std::vector<double> xs = st._centres(760);
  EXPECT_EQ(xs, (std::vector<double>{62, 221, 380, 539, 698}));

  auto lit_nodes = [&] {
    const QImage img = paint(st);
    std::vector<bool> lit;
    for (double x : xs) lit.push_back(greenish(img.pixelColor(static_cast<int>(x) + 6, 16)));
    return lit;
  };
  st.prog = 0.0;
  EXPECT_EQ(lit_nodes(), (std::vector<bool>{true, false, false, false, false}));
  st.prog = 0.5;
  EXPECT_EQ(lit_nodes(), (std::vector<bool>{true, true, true, false, false}));
  st.prog = 1.0;
  EXPECT_EQ(lit_nodes(), (std::vector<bool>(5, true)));
  // One pixel short of node 4 lights it; a little more does not.
  st.prog = (539.0 - 1 - 62) / 636;
  EXPECT_EQ(lit_nodes()[3], true);
  st.prog = (539.0 - 1.5 - 62) / 636;
  EXPECT_EQ(lit_nodes()[3], false);
}

TEST_F(ShownDialog, CardsStayInvisibleUntilTheirDelayThenFadeInTurn) {
  for (size_t i = 0; i < 4; ++i) {
    FeatureCard* card = dlg->cards[i];
    ASSERT_NE(card->_pending, nullptr);
    EXPECT_TRUE(card->_pending->isSingleShot());
    EXPECT_TRUE(card->_pending->isActive());
    EXPECT_EQ(card->_pending->interval(), 350 + 130 * static_cast<int>(i));
    EXPECT_GE(card->height(), 92);
  }
  // Hovered before its reveal, a card still shows nothing.
  FeatureCard* first = dlg->cards[0];
  QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
  QApplication::sendEvent(first, &enter);
  EXPECT_TRUE(first->_hover);
  const QImage before = paint(*dlg);
  // The sheet without the card must equal the one with it, which shows that the hovered card adds
  // no pixel.
  const QImage again = [&] {
    first->hide();  // the same sheet without the card
    QImage img = paint(*dlg);
    first->show();
    return img;
  }();
  EXPECT_EQ(before, again);

  at(0.35 + 0.3);
  // The first card's delay ended 0.3 s ago: its bar is halfway through 0.6 s, and _ease(0.5) is
  // 0.875, while the fade has done 300 of its 520 ms. The last card waits until 0.74 s, so it has
  // no fade yet.
  EXPECT_DOUBLE_EQ(first->_bar, 0.875);
  EXPECT_NEAR(first->fx->opacity(), QEasingCurve(QEasingCurve::OutCubic).valueForProgress(300.0 / 520), 1e-6);
  EXPECT_TRUE(first->_grow->isActive());
  EXPECT_EQ(dlg->cards[3]->_fade, nullptr);

  // The last card starts at 0.74 s and its bar takes 0.6 s, so the reveal ends at 1.34 s; one
  // millisecond earlier it still grows.
  at(1.339);
  EXPECT_LT(dlg->cards[3]->_bar, 1.0);
  EXPECT_TRUE(dlg->cards[3]->_grow->isActive());
  at(1.34);
  for (auto* card : dlg->cards) {
    EXPECT_EQ(card->_bar, 1.0);
    EXPECT_FALSE(card->_grow->isActive());
    EXPECT_EQ(card->fx->opacity(), 1.0);
  }
}

TEST(WelcomeCard, IconSitsTruncatedInTheMiddleOfItsTile) {
  EXPECT_EQ(FeatureCard::_icon_pos(92, QSize(34, 34)), QPoint(24, 29));
  // (92 - 17) / 2 is 37.5, cut to 37; the square icon above gives (92 - 34) / 2 = 29.
  EXPECT_EQ(FeatureCard::_icon_pos(92, QSize(34, 17)), QPoint(24, 37));

  FeatureCard card(QStringLiteral("no_such_icon.png"), QStringLiteral("T"), QStringLiteral("B"));
  EXPECT_TRUE(card._img.isNull());
  QPixmap wide(68, 34);
  wide.fill(Qt::red);
  card._img = wide;
  card.fx->setEnabled(false);  // the painting alone
  card.resize(340, 92);
  const QImage img = paint(card);
  // The 68 by 34 picture is drawn at half size, 34 by 17, from (24, 37) to (57, 53). These two
  // probes take opposite corner pixels, and the three after them lie one pixel outside.
  EXPECT_EQ(img.pixelColor(24, 37).red(), 255);
  EXPECT_EQ(img.pixelColor(57, 53).red(), 255);
  EXPECT_LT(img.pixelColor(24, 36).red(), 128);
  EXPECT_LT(img.pixelColor(24, 54).red(), 128);
  EXPECT_LT(img.pixelColor(23, 40).red(), 128);
}

TEST(WelcomeCard, HoverBrightensThePanelAndGreensTheOutline) {
  FeatureCard card(QStringLiteral("icon_playback.png"), QStringLiteral("T"), QStringLiteral("B"));
  EXPECT_FALSE(card._img.isNull());
  card.fx->setEnabled(false);  // the painting alone
  card.resize(340, 92);
  const QImage still = paint(card);
  QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
  QApplication::sendEvent(&card, &enter);
  const QImage hovered = paint(card);
  EXPECT_FALSE(greenish(still.pixelColor(200, 0)));
  EXPECT_TRUE(greenish(hovered.pixelColor(200, 0)));
  EXPECT_GT(hovered.pixelColor(5, 46).alpha(), still.pixelColor(5, 46).alpha());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&card, &leave);
  EXPECT_EQ(paint(card), still);
}

TEST_F(WelcomeTest, EnterAtOnceAcceptsAndThePendingRevealsAreDropped) {
  // Queued before the call because show_welcome_dialog does not return until the dialog closes;
  // its event loop runs this, and the key press ends it.
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Return);
  });
  show_welcome_dialog(appdir);
  EXPECT_TRUE(check_welcome_shown(appdir));
  // The reveals' delays pass with the dialog and its cards gone.
  QTest::qWait(900);
  // The 900 ms wait is longer than the last card's delay of 350 + 3 * 130 = 740 ms, so a reveal
  // still scheduled for a destroyed card would have fired by now.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<WelcomeDialog*>(w), nullptr);
}

TEST_F(WelcomeTest, EscapeWritesTheFlagLikeGetStarted) {
  for (int key : {Qt::Key_Escape, Qt::Key_Enter}) {
    // Removed in each round, or the flag left by the Escape round would satisfy the check for
    // Enter.
    fs::remove(appdir / ".welcome_shown");
    QTimer::singleShot(0, [key] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key(key)); });
    show_welcome_dialog(appdir);
    EXPECT_TRUE(check_welcome_shown(appdir)) << key;
  }
  EXPECT_EQ(flag_bytes(appdir), "shown");
}

TEST_F(WelcomeTest, AnyEntryOfTheNameCounts) {
  EXPECT_FALSE(check_welcome_shown(appdir));
  EXPECT_FALSE(check_welcome_shown(appdir / "missing"));
  // Existence decides, not content: an empty file counts, and so does a folder of that name
  // further down.
  std::ofstream(appdir / ".welcome_shown").close();
  EXPECT_TRUE(check_welcome_shown(appdir));
  fs::remove(appdir / ".welcome_shown");
  fs::create_directory(appdir / ".welcome_shown");
  EXPECT_TRUE(check_welcome_shown(appdir));
}

TEST_F(WelcomeTest, AFailedWriteLeavesNoFileAndReportsIt) {
  const fs::path missing = appdir / "gone";
  ::testing::internal::CaptureStdout();
  mark_welcome_shown(missing);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with position 0 matches only at the start, so the output must begin with this text.
  EXPECT_EQ(out.rfind("[WELCOME] Could not write flag: ", 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(check_welcome_shown(missing));  // so the screen comes back at the next start
  EXPECT_TRUE(fs::is_empty(appdir));

  // A previous flag is replaced whole.
  std::ofstream(appdir / ".welcome_shown") << "something longer";
  mark_welcome_shown(appdir);
  EXPECT_EQ(flag_bytes(appdir), "shown");
  EXPECT_EQ(std::distance(fs::directory_iterator(appdir), fs::directory_iterator()), 1);
}
