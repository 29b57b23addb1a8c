// The main tour replayed from the Info menu and walked over a real main window: each of the
// seventeen steps shows its tab and finds what it lights (a widget on that tab, the tab row's
// rectangle, the menu bar, or nothing on the last step), and the card shows the step's texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "main_window/controls/slanted_tab_button.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"
#include "tour/gui_tour.h"
#include "tour/tour_card.h"
#include "tour/tour_start.h"

using namespace vorlix::gui_tour;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace {

// The texts of the card's points, in order.
QStringList bullet_texts(const detail::TourCard& card) {
  QStringList out;
  if (!card.bullets->isVisible()) return out;
  for (QLabel* l : card.bullets->findChildren<QLabel*>())
    if (l->parentWidget() && l->parentWidget()->isVisibleTo(card.bullets)) out << l->text();
  return out;
}

}  // namespace

TEST(MainTourWalk, EveryStepFindsItsTargetOnItsTab) {
  QApplication::setQuitOnLastWindowClosed(false);
  MainWindow w;
  w.show();
  QApplication::processEvents();
  ASSERT_TRUE(missing_tour_targets(&w).empty());

  // Started as the user replays it: from the Info menu, without a prompt.
  QAction* replay = nullptr;
  for (QAction* a : w.menuBar()->findChildren<QAction*>())
    if (a->text() == QStringLiteral("Replay Tour")) replay = a;
  ASSERT_NE(replay, nullptr);
  MainWindowTestAccess::_switch_tab(w, 1);
  replay->trigger();
  QPointer<GuidedTourOverlay> watch = gui_tour_of(&w);
  ASSERT_TRUE(watch);
  GuidedTourOverlay* o = watch;
  EXPECT_TRUE(o->replay);
  EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), 0);
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 3000));
  replay->trigger();  // a tour is visible: nothing more
  EXPECT_EQ(w.findChildren<GuidedTourOverlay*>().size(), 1);
  const auto& steps = TOUR_STEPS();
  ASSERT_EQ(o->_total, 17);

  for (int i = 0; i < 17; ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const TourStep& step = steps[static_cast<std::size_t>(i)];
    o->_go_to_step(i, false);
    ASSERT_TRUE(watch);
    QApplication::processEvents();
    ASSERT_TRUE(step.tab.has_value());
    EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), *step.tab);
    EXPECT_EQ(o->_card->count_lbl->text(), QStringLiteral("%1 / 17").arg(i + 1));

    const ResolvedTarget target = o->_resolve_target(step.target);
    if (i == 16) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(target));
      EXPECT_TRUE(o->_target_hole.isNull());
      continue;
    }
    EXPECT_FALSE(o->_target_hole.isNull());
    if (i == 9) {
      ASSERT_TRUE(std::holds_alternative<QRect>(target));
      const QRect r = std::get<QRect>(target);
      for (auto* b : MainWindowTestAccess::tab_buttons(w)) EXPECT_TRUE(r.contains(b->mapTo(&w, b->rect().center())));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<QPointer<QWidget>>(target));
    QWidget* widget = std::get<QPointer<QWidget>>(target);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(w.isAncestorOf(widget));
    if (i == 15)
      EXPECT_EQ(widget, w.menuBar());
    else
      EXPECT_TRUE(MainWindowTestAccess::tab_stack(w)->widget(*step.tab)->isAncestorOf(widget));
  }

  // The cards of steps 1, 4, 10 and 17 as the table writes them.
  struct Card {
    int step;
    QString section, title, desc;
    QStringList bullets;
  };
  const Card cards[] = {
      {1, "HOME", "System Status",
       "Your health check. It confirms your audio driver is detected and the engine is ready. When everything "
       "shows green, you're good to go.",
       {}},
      {4, "HOME", "Current Hotkeys", "The active hotkeys for your current profile.",
       {QString::fromUtf8("Hold your action key and press a number (0\u20139) to pick a slot."),
        "Example: Backspace + 5 saves to slot 5.", QString::fromUtf8("Change them in Preferences \u2192 Configure Hotkeys.")}},
      {10, "NAVIGATION", "Home, Settings, Console", "Three tabs along the top.",
       {"<b>Home</b> has everyday controls.", "<b>Settings</b> holds startup, device and capture options (next up).",
        "<b>Console</b> is a live log, handy if something needs troubleshooting."}},
      {17, "ALL SET", "You're Ready",
       "That's everything you need to get started. Turn the engine on from Home and you're capturing.",
       {QString::fromUtf8("Replay this tour any time from <b>Info \u2192 Replay Tour</b>.")}},
  };
  for (const Card& c : cards) {
    SCOPED_TRACE("card " + std::to_string(c.step));
    o->_go_to_step(c.step - 1, false);
    QApplication::processEvents();
    const detail::TourCard& card = *o->_card;
    EXPECT_EQ(card.section_lbl->text(), c.section);
    EXPECT_EQ(card.title->_text, c.title.toUpper());  // the title widget writes it in capitals
    EXPECT_EQ(card.desc->text(), c.desc);
    EXPECT_EQ(bullet_texts(card), c.bullets);
    EXPECT_EQ(card.next_btn->text(), c.step == 17 ? "Finish" : "Next");
    EXPECT_EQ(card.skip_btn->isVisible(), c.step != 17);
  }
  o->_finish_tour();
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 3000));
  EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), 0);
}
