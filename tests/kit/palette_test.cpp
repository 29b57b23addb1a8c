/*
 * Checks the pop-up kit's shared look helpers: accent lookup, the clock-driven glow phase, the
 * glow timer of a widget, the label factory and the style text. Phase and pulse are read under a
 * ManualClock, so they can be compared with exact numbers without waiting. The reduce-motion
 * switch outlives a test, so a test that turns it on has to turn it off again before later ones
 * read a phase.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QFontInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "common/clock.h"
#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;
using vorlix::common::ManualClock;

namespace {

// Turns reduced motion off however the scope is left. A leftover true would hold the phase at 0
// for tests that run later in the same process.
struct ReduceMotionGuard {
  ~ReduceMotionGuard() { set_reduce_motion(false); }
};

}  // namespace

TEST(PopupKitPalette, AccentLookupsFallBackToGreen) {
  // Addresses are compared below, not values: the lookup hands out the table's own entry, and a
  // miss lands on entry 0. "Green" misses too, since the match is case-sensitive.
  const Accent& green = ACCENTS[0];
  for (const QString& name : {QStringLiteral("purple"), QStringLiteral(""), QString(), QStringLiteral("Green")})
    EXPECT_EQ(&_acc(name), &green) << name.toStdString();
  EXPECT_EQ(&_acc(QStringLiteral("amber")), &_acc(QStringLiteral("amber")));
  EXPECT_STREQ(_acc(QStringLiteral("amber")).name, "amber");
  EXPECT_EQ(_acc_rgb(QStringLiteral("red")), (std::array<int, 3>{255, 85, 85}));
  EXPECT_EQ(_qcolor(QStringLiteral("amber")), QColor(255, 184, 0, 255));
  // An alpha of 0 is a real value; it must not be mistaken for "not given", which yields 255 as in
  // the line above.
  EXPECT_EQ(_qcolor(QStringLiteral("red"), 0), QColor(255, 85, 85, 0));
  // The colour falls back to green, but the alpha asked for is kept.
  EXPECT_EQ(_qcolor(QStringLiteral("nope"), 7), QColor(57, 255, 20, 7));
}

TEST(PopupKitPalette, PulseAndPhaseFollowTheMonotonicClock) {
  // The period is 2.4 s, so 0.6 / 2.4 = 0.25, and the pulse is 0.5 + 0.5 * sin(pi/2) = 1.
  ManualClock clock(0.6);  // a quarter period
  clock.install();
  EXPECT_NEAR(_sheet_phase(), 0.25, 1e-12);
  EXPECT_NEAR(_time_pulse(), 1.0, 1e-12);
  clock.set(1.8);  // three quarters
  EXPECT_NEAR(_sheet_phase(), 0.75, 1e-12);
  EXPECT_NEAR(_time_pulse(), 0.0, 1e-12);

  // 1.2 s apart the phase differs by half a breath; at every moment the pulse follows it.
  for (double t : {0.0, 1000.0, 12345.678, 2.4 * 1e6, 2.4 * 1e6 - 1e-9}) {
    // The last two times sit on a whole number of periods and just below it, where rounding could
    // push the phase to 1.0; hence the strict upper bounds.
    clock.set(t);
    const double a = _sheet_phase();
    const double pulse = _time_pulse();
    clock.set(t + 1.2);
    const double b = _sheet_phase();
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1.0) << t;
    EXPECT_LT(b, 1.0) << t;
    // The difference is +0.5 or, across the wrap, -0.5. Adding 1 before fmod maps both to 0.5:
    // from 0.75 to 0.25 gives -0.5 + 1 = 0.5.
    EXPECT_NEAR(std::fmod(b - a + 1.0, 1.0), 0.5, 1e-6) << t;
    EXPECT_NEAR(pulse, 0.5 + 0.5 * std::sin(2 * M_PI * a), 1e-6) << t;
  }

  ReduceMotionGuard guard;
  set_reduce_motion(true);
  EXPECT_TRUE(REDUCE_MOTION);
  for (double t : {0.6, 1.8, 1000.3}) {
    clock.set(t);
    // A frozen phase of 0 gives 0.5 + 0.5 * sin(0) = 0.5, so the still glow rests halfway.
    EXPECT_EQ(_sheet_phase(), 0.0);
    EXPECT_EQ(_time_pulse(), 0.5);
  }
  set_reduce_motion(false);
  EXPECT_FALSE(REDUCE_MOTION);
}

TEST(PopupKitPalette, OneGlowTimerPerWidgetThatDiesWithIt) {
  auto* w = new QWidget;
  _stop_glow_timer(w);  // nothing to stop
  EXPECT_TRUE(w->findChildren<QTimer*>().isEmpty());

  _start_glow_timer(w);
  // A second start must find the first timer and reuse it.
  _start_glow_timer(w);
  const auto timers = w->findChildren<QTimer*>();
  ASSERT_EQ(timers.size(), 1);
  QTimer* t = timers[0];
  EXPECT_TRUE(t->isActive());
  EXPECT_EQ(t->interval(), 40);
  // One receiver means the repeated start did not connect again; two connections would run the
  // tick's work twice.
  EXPECT_EQ(vorlix::testing::SignalPeek::receivers_of(t, SIGNAL(timeout())), 1);

  _stop_glow_timer(w);
  EXPECT_FALSE(t->isActive());
  set_reduce_motion(true);  // the switch leaves the timers alone
  _start_glow_timer(w);
  set_reduce_motion(false);
  // The lists hold pointers, so equality shows the same timer object was restarted, not replaced.
  EXPECT_EQ(w->findChildren<QTimer*>(), timers);
  EXPECT_TRUE(t->isActive());
  EXPECT_EQ(vorlix::testing::SignalPeek::receivers_of(t, SIGNAL(timeout())), 1);

  // QPointer becomes null when its object is destroyed, which shows the widget owns the timer.
  QPointer<QTimer> alive(t);
  delete w;
  EXPECT_TRUE(alive.isNull());
}

TEST(PopupKitPalette, LabelDefaultsAndEachOption) {
  // The label comes without a parent, so the caller owns it until a layout or parent takes it.
  std::unique_ptr<QLabel> plain(_label(QStringLiteral("Hello"), 10, QStringLiteral("#aaaeaa")));
  EXPECT_EQ(plain->text(), QStringLiteral("Hello"));
  EXPECT_EQ(plain->parent(), nullptr);
  EXPECT_EQ(plain->font().family(), QStringLiteral("Segoe UI"));
  EXPECT_EQ(plain->font().pointSize(), 10);
  EXPECT_EQ(plain->font().weight(), QFont::Normal);
  EXPECT_EQ(plain->font().letterSpacing(), 0.0);
  EXPECT_TRUE(plain->wordWrap());
  EXPECT_EQ(plain->alignment(), Qt::AlignHCenter | Qt::AlignTop);
  EXPECT_EQ(plain->textFormat(), Qt::AutoText);
  EXPECT_EQ(plain->styleSheet(), QStringLiteral("color: #aaaeaa; background: transparent; border: none;"));

  std::unique_ptr<QLabel> bold(_label(QStringLiteral("x"), 8, QStringLiteral("red"), {.bold = true}));
  EXPECT_EQ(bold->font().weight(), QFont::Bold);
  EXPECT_TRUE(bold->wordWrap());
  std::unique_ptr<QLabel> nowrap(_label(QStringLiteral("x"), 8, QStringLiteral("red"), {.wrap = false}));
  EXPECT_FALSE(nowrap->wordWrap());
  EXPECT_EQ(nowrap->font().weight(), QFont::Normal);
  std::unique_ptr<QLabel> left(_label(QStringLiteral("x"), 8, QStringLiteral("red"), {.align = Qt::AlignLeft}));
  // The option sets the horizontal part; the top alignment is added to it.
  EXPECT_EQ(left->alignment(), Qt::AlignLeft | Qt::AlignTop);
  std::unique_ptr<QLabel> rich(_label(QStringLiteral("x"), 8, QStringLiteral("red"), {.rich = true}));
  EXPECT_EQ(rich->textFormat(), Qt::RichText);
  std::unique_ptr<QLabel> spaced(_label(QStringLiteral("x"), 8, QStringLiteral("red"), {.spacing = 2.6}));
  EXPECT_EQ(spaced->font().letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_NEAR(spaced->font().letterSpacing(), 2.6, 1.0 / 64);  // kept in 1/64 px
  std::unique_ptr<QLabel> zero(_label(QStringLiteral("x"), 8, QStringLiteral("red"), {.spacing = 0.0}));
  // A spacing of 0 leaves the font's spacing type at its default.
  EXPECT_EQ(zero->font().letterSpacingType(), plain->font().letterSpacingType());
  EXPECT_EQ(zero->font().letterSpacing(), 0.0);
  std::unique_ptr<QLabel> mixed(
      _label(QStringLiteral("x"), 8, QStringLiteral("red"), {.bold = true, .wrap = false, .spacing = 1.8}));
  EXPECT_EQ(mixed->font().weight(), QFont::Bold);
  EXPECT_FALSE(mixed->wordWrap());
  EXPECT_NEAR(mixed->font().letterSpacing(), 1.8, 1.0 / 64);
  EXPECT_EQ(mixed->alignment(), Qt::AlignHCenter | Qt::AlignTop);
}

TEST(PopupKitPalette, ScrollbarRulesAppendAndHairlineIsOnePixel) {
  EXPECT_EQ(SCROLL_QSS.size(), 1032);
  EXPECT_TRUE(SCROLL_QSS.startsWith(QStringLiteral("\nQScrollBar:vertical { background: rgba(10,10,10,0.8);")));
  EXPECT_TRUE(SCROLL_QSS.endsWith(QStringLiteral("{ background: none; }\n")));
  EXPECT_EQ(SCROLL_QSS.count(QLatin1Char('\n')), 13);

  QWidget w;
  style_scrollbars(&w);
  // The joining newline is added even to an empty style sheet, and the rules begin with one of
  // their own, hence two.
  EXPECT_EQ(w.styleSheet(), QStringLiteral("\n") + SCROLL_QSS);
  EXPECT_TRUE(w.styleSheet().startsWith(QStringLiteral("\n\n")));
  // Calls are not remembered: a second one appends the rules again.
  style_scrollbars(&w);
  EXPECT_EQ(w.styleSheet(), QStringLiteral("\n") + SCROLL_QSS + QStringLiteral("\n") + SCROLL_QSS);
  QWidget styled;
  styled.setStyleSheet(QStringLiteral("color: red;"));
  style_scrollbars(&styled);
  EXPECT_EQ(styled.styleSheet(), QStringLiteral("color: red;\n") + SCROLL_QSS);

  QWidget holder;
  holder.resize(240, 50);
  auto* lay = new QVBoxLayout(&holder);
  lay->setContentsMargins(0, 0, 0, 0);
  QFrame* line = hairline();
  EXPECT_EQ(line->parent(), nullptr);
  lay->addWidget(line);
  // The stretch takes the other 49 px, so the line's height is its own.
  lay->addStretch(1);
  holder.show();
  lay->activate();
  EXPECT_EQ(line->height(), 1);
  EXPECT_EQ(line->width(), 240);
  EXPECT_EQ(line->styleSheet(), QStringLiteral("background: rgba(255,255,255,0.07); border: none;"));
}

TEST(PopupKitPalette, FontFamilyIsSubstitutedByName) {
  // "Segoe UI" is asked for by name; whatever the font matching gives must have real metrics.
  QFont f(QString::fromLatin1(FONT), 10);
  // QFontInfo tells the font actually matched, while QFont::family repeats the name asked for.
  QFontInfo info(f);
  EXPECT_FALSE(info.family().isEmpty());
  EXPECT_GT(QFontMetrics(f).horizontalAdvance(QStringLiteral("Segoe")), 0);
  EXPECT_EQ(TITLE_FONT, QStringLiteral("Segoe UI"));
}
