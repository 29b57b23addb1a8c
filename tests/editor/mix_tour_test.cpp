// The remix tab's first-use tour over a real editor window on the offscreen platform: when it
// starts, its steps and targets, the first-piece hook, and the flag its end writes.
#include "editor/trim_editor_dialog.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/support/files.h"
#include "editor/support/editor_window.h"
#include "editor/support/qt_printers.h"
#include "tour/tour_start.h"

using namespace vorlix::trim_editor;
using vorlix::gui_tour::GuidedTourOverlay;
using vorlix::gui_tour::widget_tour_of;
using vorlix::test::tone_wav;
using vorlix::test::write_wav;
namespace fs = std::filesystem;

namespace {

// Drives the remix tour through a real editor opened on slot 1. The flag file decides whether a
// visit to tab 1 starts the tour; the help button and _mix_start_tour(true) start it even when the
// flag is there. Escape, stepping past the last step and _finish_tour() write the flag, closing
// the editor does not. The overlay appears with a delay and goes away by itself later, so tests
// poll for it and hold it in a QPointer when they wait for its end.
class MixTour : public vorlix::test::EditorWindow {
 protected:
  std::unique_ptr<TrimEditorDialog> w;
  QStringList selects;

  void SetUp() override {
    EditorWindow::SetUp();
    write_wav(slot(1), tone_wav(0.0, 1.0));
  }
  void show() {
    w = open(1);
    // Takes the place of the editor's own handler: selections the tour asks for are recorded here
    // and not carried out.
    w->_mix_handlers.on_select = [this](int i) { selects << QString::number(i); };
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }
  fs::path flag() const { return dir.path / "Vorlix" / ".mix_tour_shown"; }
  // Returns null when the time runs out, so it also serves to show that no tour comes; such a
  // check takes the whole wait.
  GuidedTourOverlay* visible_tour(int wait_ms) {
    (void)QTest::qWaitFor([&] { return widget_tour_of(w.get()) && widget_tour_of(w.get())->isVisible(); }, wait_ms);
    auto t = widget_tour_of(w.get());
    return t && t->isVisible() ? t.data() : nullptr;
  }
  // The spotlight of step i as the tour resolves it.
  QRectF hole(GuidedTourOverlay* t, int i) { return t->_spotlight_rect(t->_resolve_target(t->_steps[i].target)); }
};

TEST_F(MixTour, FirstVisitShowsTheTourAndEscapeWritesTheFlag) {
  show();
  w->_set_tab(1);
  QTest::qWait(250);
  EXPECT_FALSE(widget_tour_of(w.get())) << "not before 400 ms";
  GuidedTourOverlay* t = visible_tour(3000);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->_steps.size(), 6u);
  EXPECT_EQ(t->_card->section_lbl->text(), "REMIX LAB");
  EXPECT_TRUE(t->_card->count_lbl->text().contains("1 / 6")) << t->_card->count_lbl->text().toStdString();
  // The opening step has no target, so no spotlight is cut out.
  EXPECT_TRUE(hole(t, 0).isNull());
  const QStringList sections{"REMIX LAB", "STEP 1", "STEP 2", "OPTIONAL", "LISTEN", "FINISH"};
  const QWidget* targets[] = {nullptr, w->mix_add_page, w->strip_scroll, w->strip->row_widget(0), w->mix_listen_box,
                              w->save_btn};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t->_steps[i].section, sections[i]);
    EXPECT_EQ(static_cast<bool>(t->_steps[i].before), i == 3);
    if (i == 0) continue;
    auto target = t->_resolve_target(t->_steps[i].target);
    // A target resolves to a variant; without this check the std::get below would throw on another
    // kind.
    ASSERT_TRUE(std::holds_alternative<QPointer<QWidget>>(target));
    EXPECT_EQ(std::get<QPointer<QWidget>>(target).data(), targets[i]);
  }
  // Taken before the key is sent, as the overlay is deleted some time after Escape and t would
  // then dangle.
  QPointer<GuidedTourOverlay> gone = t;
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(t, &esc);
  EXPECT_EQ(vorlix::testing::slurp(flag()), "shown");
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 3000));
  // The next visit starts nothing.
  w->_set_tab(0);
  // Going through tab 0 makes this a new visit. The 700 ms below outlast the tour's 400 ms delay.
  w->_set_tab(1);
  EXPECT_FALSE(visible_tour(700));
}

TEST_F(MixTour, HelpButtonReplaysOnceAndTheTrimStepOpensTheFirstPiece) {
  // With the flag present, only the button can be what starts the tour.
  vorlix::testing::put(flag(), "shown");
  show();
  w->mix_help_btn->click();
  GuidedTourOverlay* t = visible_tour(3000);
  ASSERT_TRUE(t);
  w->_mix_start_tour(true);
  EXPECT_EQ(widget_tour_of(w.get()).data(), t) << "no second tour while one is visible";
  // The hook runs on each entry into step 3, also after going back, hence two selections of piece
  // 0.
  t->_go_to_step(3, false);
  t->_go_to_step(2, false);
  t->_go_to_step(3, false);
  EXPECT_EQ(selects, (QStringList{"0", "0"}));
  // An empty list: the hook does nothing and the whole list is lit.
  w->strip->segments.clear();
  w->strip->refresh();
  t->_go_to_step(3, false);
  EXPECT_EQ(selects.size(), 2);
  // Without a first row the step falls back to the strip itself.
  EXPECT_EQ(std::get<QPointer<QWidget>>(t->_resolve_target(t->_steps[3].target)).data(), w->strip);
  // Removed so that the flag found afterwards must come from _finish_tour().
  fs::remove(flag());
  t->_finish_tour();
  EXPECT_EQ(vorlix::testing::slurp(flag()), "shown");
}

TEST_F(MixTour, AtItsEndTheTourPutsBackTheSelectionItFound) {
  vorlix::testing::put(flag(), "shown");
  // Opened without show(), whose recorder would keep the selection from really changing.
  w = open(1);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  w->_set_tab(1);
  const auto& first = w->strip->segments.at(0);
  w->strip->segments.push_back(std::make_shared<MixSegment>(QStringLiteral("B"), first->audio, first->sr));
  // The opened piece's button reads "Done" and the others' read "Trim", so the texts tell which
  // row is open.
  auto trim_texts = [&] {
    QStringList texts;
    for (int i = 0; i < 2; ++i)
      for (auto* b : w->strip->row_widget(i)->findChildren<QPushButton*>())
        if (b->text() == "Trim" || b->text() == "Done") texts << b->text();
    return texts;
  };
  const struct {
    int before;
    QStringList rows;
  } cases[] = {{-1, {"Trim", "Trim"}}, {1, {"Trim", "Done"}}, {0, {"Done", "Trim"}}};
  // The cases start with nothing open, the second piece open, and the first, which is the one the
  // tour opens itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    w->_mix_on_select(c.before);
    w->_mix_start_tour(true);
    GuidedTourOverlay* t = visible_tour(3000);
    ASSERT_TRUE(t);
    QPointer<GuidedTourOverlay> gone = t;
    // Five presses lead from step 0 to step 5 and the sixth ends the tour. Step 3 is checked
    // before its own press moves on.
    for (int step = 0; step < 6; ++step) {
      if (step == 3) {
        EXPECT_EQ(w->strip->sel, 0) << "the trim step opens the first piece";
        EXPECT_EQ(trim_texts(), (QStringList{"Done", "Trim"}));
      }
      QKeyEvent next(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
      QApplication::sendEvent(t, &next);
    }
    EXPECT_EQ(vorlix::testing::slurp(flag()), "shown");
    EXPECT_EQ(w->strip->sel, c.before);
    EXPECT_EQ(trim_texts(), c.rows);
    EXPECT_EQ(w->strip->edit_wave != nullptr, c.before >= 0) << "the flags strip";
    // The old overlay has to be gone before the next round, or visible_tour() could find it again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 3000));
  }
}

TEST_F(MixTour, AFlagThatCannotBeWrittenIsReportedAndTheTourComesBack) {
  show();
  fs::remove_all(dir.path / "Vorlix");
  // A plain file under the folder's name makes writing anything inside it fail.
  vorlix::testing::put(dir.path / "Vorlix", "a file where the data folder should be");
  ::testing::internal::CaptureStdout();
  w->_mix_mark_tour_seen();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("[MIX] Could not save tutorial flag: ", 0), 0u) << printed;
  // The failure is only printed. As no flag exists, the next visit still counts as the first.
  w->_set_tab(1);
  EXPECT_TRUE(visible_tour(3000));
}

TEST_F(MixTour, ClosingTheEditorMidTourLeavesNoFlag) {
  show();
  w->_mix_start_tour();
  ASSERT_TRUE(visible_tour(3000));
  w->close();
  w.reset();
  // Lets pending events run, so that a flag written late would be noticed.
  QTest::qWait(50);
  EXPECT_FALSE(fs::exists(flag()));
}

}  // namespace
