// The main tour's steps and the entry points: the prompt, a decline and its follow-up, an
// accepted tour, replays and widget tours.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include "dialogs/support/given_addresses.h"
#include "main_window/main_window.h"
#include "support/modal.h"
#include "support/tour_test_host.h"
#include "tests/main_window/support/main_window_access.h"
#include "tour/tour_prompt.h"
#include "tour/tour_start.h"

using namespace vorlix::gui_tour;
using vorlix::testing::when_modal;
using vorlix::vorlix_gui_qt::MainWindow;
namespace fs = std::filesystem;

namespace {

// Gives each test its own window and app directory, and swaps the routing notes, the process start
// and the hint factory for counters. The tests can then tell which follow-ups ran without a real
// dialog or a second process.
class TourStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dialogs, overlays and windows open and close during these tests; closing the last visible
    // one must not make the application quit.
    QApplication::setQuitOnLastWindowClosed(false);
    // The pid keeps test processes that run at the same time apart. remove_all then clears what an
    // earlier process with the same pid may have left.
    dir = fs::temp_directory_path() / ("vorlix_tour_start_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    w = std::make_unique<MainWindow>();
    // The first run has set up the cable, which the routing notes at the tour's end name.
    vorlix::vorlix_gui_qt::MainWindowTestAccess::base_ok(*w) = true;
    w->show();
    detail::routing_notes() = [this](QWidget* parent) {
      EXPECT_EQ(parent, w.get());
      ++notes;
    };
    // Nothing restarts the program after the first run: a restart would be counted here.
    detail::process_start() = [this](auto&&...) {
      ++restarts;
      return false;
    };
    // The follow-up's engine-start hint, counted; each one replaces the one before.
    MainWindow::engine_start_hint_factory = [this](MainWindow* window) -> QWidget* {
      ++hints;
      // The new widget is built before the assignment deletes the old one. A QWidget takes itself
      // off its parent's child list when deleted, so the window does not free it again.
      hint = std::make_unique<QWidget>(window);
      return hint.get();
    };
  }
  void TearDown() override {
    // The factory is static and captures this fixture, so it has to be cleared before the fixture
    // is gone.
    MainWindow::engine_start_hint_factory = nullptr;
    hint.reset();
    fs::remove_all(dir);
  }

  fs::path dir;
  std::unique_ptr<MainWindow> w;
  // Has two owners, this pointer and the parent window, so it must be deleted first. Being
  // declared after `w` ensures that too, as members are destroyed in reverse order.
  std::unique_ptr<QWidget> hint;
  int notes = 0;
  int restarts = 0;
  int hints = 0;
};

}  // namespace

TEST(TourSteps, TheTableAsWritten) {
  const auto& steps = TOUR_STEPS();
  ASSERT_EQ(steps.size(), 17u);
  // Takes the step number counted from 1, so name(16) reads steps[15]. std::get throws if that
  // step's target is not an object name.
  const auto name = [&](int i) { return std::get<QString>(steps[static_cast<std::size_t>(i - 1)].target); };
  const TourStep& s1 = steps[0];
  EXPECT_EQ(s1.section, QStringLiteral("HOME"));
  EXPECT_EQ(s1.title, QStringLiteral("System Status"));
  EXPECT_EQ(name(1), QStringLiteral("tour_sys_panel"));
  EXPECT_TRUE(s1.bullets.isEmpty());
  const TourStep& s4 = steps[3];
  EXPECT_EQ(s4.title, QStringLiteral("Current Hotkeys"));
  EXPECT_EQ(s4.desc, QStringLiteral("The active hotkeys for your current profile."));
  EXPECT_EQ(s4.bullets, QStringList({QStringLiteral("Hold your action key and press a number (0\u20139) to pick a slot."),
                                     QStringLiteral("Example: Backspace + 5 saves to slot 5."),
                                     QStringLiteral("Change them in Preferences \u2192 Configure Hotkeys.")}));
  const TourStep& s10 = steps[9];
  EXPECT_EQ(s10.section, QStringLiteral("NAVIGATION"));
  EXPECT_EQ(s10.title, QStringLiteral("Home, Settings, Console"));
  // Step 10 points at a row of buttons, not at one named widget, so its target is a function that
  // works out the area.
  ASSERT_TRUE(std::holds_alternative<TargetFn>(s10.target));
  EXPECT_EQ(name(16), QStringLiteral("menuBar"));
  const TourStep& s17 = steps[16];
  EXPECT_EQ(s17.section, QStringLiteral("ALL SET"));
  EXPECT_EQ(s17.title, QStringLiteral("You're Ready"));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s17.target));
  EXPECT_EQ(s17.bullets, QStringList{QStringLiteral("Replay this tour any time from <b>Info \u2192 Replay Tour</b>.")});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Index 10 to 14 are steps 11 to 15, the ones on tab 1; the others belong to tab 0.
    EXPECT_EQ(steps[i].tab, (i >= 10 && i <= 14) ? 1 : 0) << "step " << i + 1;
    EXPECT_FALSE(steps[i].before) << "step " << i + 1;
    // Markup is kept out of titles and descriptions only. Bullets may carry it, as the <b> in step
    // 17 shows.
    EXPECT_FALSE(steps[i].title.contains(QLatin1Char('<')) || steps[i].desc.contains(QLatin1Char('<')));
  }
  // 17 steps less step 10, whose target is a function, and step 17, which has no target, leave 15
  // names.
  EXPECT_EQ(tour_target_names().size(), 15u);
}

// The update switch and the menu's update entry exist only with an update address: the
// Settings step and the menu step name updates only then.
TEST(TourSteps, UpdatesAreNamedOnlyWithAnUpdateAddress) {
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given);
    // Has to be alive when main_tour_steps() is called, so that the steps are built for this
    // round's addresses.
    vorlix::testing::GivenAddresses build(given ? vorlix::testing::every_address() : vorlix::web_addresses::Addresses{});
    const std::vector<TourStep> steps = main_tour_steps();
    ASSERT_EQ(steps.size(), 17u);
    const TourStep& misc = steps[14];
    EXPECT_EQ(std::get<QString>(misc.target), QStringLiteral("tour_settings_misc"));
    EXPECT_EQ(misc.title, given ? QStringLiteral("Updates & Overlay") : QStringLiteral("Overlay & Presence"));
    EXPECT_TRUE(misc.desc.contains(QStringLiteral("status overlay")));
    // Comparing with `given` checks both ways: the word must be there with an address and absent
    // without one.
    EXPECT_EQ(misc.desc.contains(QStringLiteral("update"), Qt::CaseInsensitive), given);
    // value(2) gives an empty string if there are fewer than three bullets, so a shortened list
    // fails the changelog check below instead of reading past the end.
    EXPECT_EQ(steps[15].bullets.value(2).contains(QStringLiteral("updates")), given);
    EXPECT_TRUE(steps[15].bullets.value(2).contains(QStringLiteral("changelog")));
  }
}

TEST(TourSteps, TheTabRowStepLightsTheTabButtonsOrNothing) {
  vorlix::testing::TourTestHost host;
  const auto& fn = std::get<TargetFn>(TOUR_STEPS()[9].target);
  const ResolvedTarget r = fn(&host);
  ASSERT_TRUE(std::holds_alternative<QRect>(r));
  EXPECT_EQ(std::get<QRect>(r), QRect(10, 4, 260, 24));
  // A widget that is not a tour host must yield no target rather than a wrong area.
  QWidget plain;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(fn(&plain)));
}

TEST(TourSteps, TheStartCheckNamesEveryTargetWithoutAWidget) {
  vorlix::testing::TourTestHost host;
  // The host maps no names yet, so all 15 count as missing. Mapping two of them below leaves 13.
  EXPECT_EQ(missing_tour_targets(&host).size(), 15u);
  host.names[QStringLiteral("tour_sys_panel")] = host.home_panel;
  // Any widget will do here: the check asks whether the name leads to a widget, not whether it is
  // the right one.
  host.names[QStringLiteral("menuBar")] = host.home_button;
  const auto missing = missing_tour_targets(&host);
  EXPECT_EQ(missing.size(), 13u);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), QStringLiteral("menuBar")), 0);
}

// Each way of closing the prompt has to end alike: flag written, notes shown once, one hint, no
// restart and no overlay left behind.
TEST_F(TourStartTest, DecliningWritesTheFlagAndRunsTheFollowUpHoweverItIsDeclined) {
  const struct {
    const char* how;
    std::function<void(QDialog*)> act;
  } cases[] = {
      {"Maybe Later", [](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("later_btn"))->click(); }},
      {"close cross", [](QDialog* d) { d->findChild<vorlix::onboarding_ui::CloseX*>()->click(); }},
      {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    // Without this the flag from the previous round would satisfy the check below even if this
    // decline wrote nothing.
    fs::remove(dir / ".gui_tour_shown");
    notes = hints = 0;
    hint.reset();
    // Set up before the call, because the prompt runs modally inside start_gui_tour and the call
    // returns only once it is closed.
    when_modal([&](QDialog* d) { c.act(d); });
    EXPECT_EQ(start_gui_tour(w.get(), dir), nullptr) << c.how;
    EXPECT_TRUE(check_tour_shown(dir)) << c.how;
    EXPECT_EQ(notes, 1) << c.how;
    // The notes have been counted by the time the call returns, but the hint comes later from the
    // event loop and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hints == 1; }, 3000)) << c.how;
    EXPECT_EQ(restarts, 0) << c.how;
    EXPECT_TRUE(w->_gui_tour.isNull()) << c.how;
    EXPECT_TRUE(gui_tour_of(w.get()).isNull()) << c.how;
  }
}

TEST_F(TourStartTest, AnAcceptedTourIsKeptAndItsEndRunsTheFollowUp) {
  when_modal([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("start_btn"))->click(); });
  GuidedTourOverlay* o = start_gui_tour(w.get(), dir);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(w->_gui_tour.data(), o);
  EXPECT_EQ(gui_tour_of(w.get()).data(), o);
  EXPECT_FALSE(o->replay);
  EXPECT_EQ(o->_total, 17);
  EXPECT_FALSE(check_tour_shown(dir));  // written when the tour ends
  ASSERT_TRUE(QTest::qWaitFor([o] { return o->isVisible(); }, 3000));
  // Ends the tour directly instead of stepping through all 17 steps. The flag is written within
  // this call; the hint follows later.
  o->_finish_tour();
  EXPECT_TRUE(check_tour_shown(dir));
  EXPECT_TRUE(QTest::qWaitFor([&] { return hints == 1; }, 3000));
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(notes, 1);
  EXPECT_TRUE(gui_tour_of(w.get()).isNull());
}

TEST_F(TourStartTest, AReplayNeverPromptsNorFollowsUpAndIsNotStartedTwice) {
  bool modal_seen = false;
  // Closes a prompt that should not appear, so that a mistake fails the check on modal_seen
  // instead of blocking the test.
  when_modal([&](QDialog* d) {
    modal_seen = true;
    d->done(0);
  });
  replay_gui_tour(w.get(), dir);
  // The overlay deletes itself some time after it is finished, so it is held by a QPointer and not
  // by a plain one.
  QPointer<GuidedTourOverlay> o = gui_tour_of(w.get());
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->replay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return o->isVisible(); }, 3000));
  replay_gui_tour(w.get(), dir);  // one is visible: nothing
  EXPECT_EQ(gui_tour_of(w.get()).data(), o.data());
  // Comparing pointers alone would miss a second overlay that was created but not kept; counting
  // the window's children finds it.
  EXPECT_EQ(w->findChildren<GuidedTourOverlay*>().size(), 1);
  o->_finish_tour();
  ASSERT_TRUE(QTest::qWaitFor([&] { return o.isNull(); }, 3000));
  // Gives a delayed follow-up the chance to show itself before the counters are read.
  QTest::qWait(600);
  // A replay writes the flag as well, although it runs no follow-up.
  EXPECT_TRUE(check_tour_shown(dir));
  EXPECT_EQ(notes, 0);
  EXPECT_FALSE(modal_seen);
  // Over: a new replay starts again.
  replay_gui_tour(w.get(), dir);
  EXPECT_TRUE(gui_tour_of(w.get()));
}

TEST(WidgetTour, KeptAsTheHostsWidgetTourAndReplacedByTheNext) {
  vorlix::testing::TourTestHost host;
  host.show();
  int done = 0;
  std::vector<TourStep> steps{vorlix::testing::tour_step(1)};
  // Only this first tour gets a callback, so `done` can tell the two tours apart.
  GuidedTourOverlay* first = start_widget_tour(&host, steps, [&] { ++done; });
  EXPECT_EQ(widget_tour_of(&host).data(), first);
  EXPECT_TRUE(first->replay);
  // A widget tour has no app directory, unlike a replay of the main tour, which is given one.
  EXPECT_FALSE(first->appdir);
  GuidedTourOverlay* second = start_widget_tour(&host, steps);
  EXPECT_EQ(widget_tour_of(&host).data(), second);
  QPointer<GuidedTourOverlay> p = second;
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->isVisible(); }, 3000));
  second->_finish_tour();
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.isNull(); }, 3000));
  EXPECT_NE(widget_tour_of(&host).data(), second);
  // Being replaced changes only which tour the host remembers. The first overlay lives on, and its
  // callback runs when it ends. A total of 1 shows that replacing it did not call it too.
  first->_finish_tour();
  EXPECT_EQ(done, 1);
}
