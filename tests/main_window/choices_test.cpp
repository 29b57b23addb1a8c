/*
 * Checks a selectable row, a check box and the choice dialog through signals, hooks, pixels and
 * returned answers. A row reports changes of its state but does not change it on a click by
 * itself; the hook its owner installs decides that. For the dialog, each handler is registered
 * before the show call, because that call returns only once the dialog has been answered.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QSignalSpy>

#include "kit/support/modal.h"
#include "main_window/glass/choice_row.h"
#include "kit/glass_dialog.h"
#include "kit/support/widget_image.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::popup_kit::SelectDialog;
using vorlix::popup_kit::SelectResult;
using vorlix::test::widget_image;
using vorlix::testing::answer_next_modal;
using vorlix::testing::click;
using vorlix::testing::double_click;

namespace {

// The row gets its hinted height here because no layout does it; the pixel checks below take their
// middle line from that height.
std::unique_ptr<detail::ChoiceRow> row(bool multi, const QString& desc, const QString& accent = QStringLiteral("green")) {
  auto r = std::make_unique<detail::ChoiceRow>(QStringLiteral("Settings"), QStringLiteral("Settings"), desc, multi,
                                               nullptr, accent);
  r->resize(320, r->sizeHint().height());
  return r;
}

}  // namespace

TEST(ChoiceRow, ToggledOnlyOnAChange) {
  auto r = row(true, QStringLiteral("Every setting back to its default"));
  QSignalSpy spy(r.get(), &detail::ChoiceRow::toggled);
  r->set_checked(false);
  EXPECT_EQ(spy.count(), 0);
  // Both setters work on the same state, so the second call finds the row already checked and
  // emits nothing.
  r->setChecked(true);
  r->set_checked(true);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toBool(), true);
  EXPECT_TRUE(r->isChecked());
  // takeFirst() emptied the spy, so the count of 1 below is this change alone.
  r->set_checked(0);
  EXPECT_FALSE(r->checked);
  EXPECT_EQ(spy.count(), 1);
}

TEST(ChoiceRow, ClicksGoToTheOwnersHooks) {
  auto r = row(true, QString());
  click(r.get());  // no hook: nothing changes
  EXPECT_FALSE(r->checked);
  int doubles = 0;
  r->on_click = [](detail::ChoiceRow* x) { x->setChecked(!x->isChecked()); };
  r->on_double = [&](detail::ChoiceRow*) { ++doubles; };
  // If on_click ran for both presses, the hook would flip the row on and off again and leave it
  // unchecked.
  double_click(r.get());
  EXPECT_TRUE(r->checked);  // flipped once, not twice
  EXPECT_EQ(doubles, 1);
  // Buttons other than the left one reach neither hook.
  click(r.get(), Qt::RightButton);
  double_click(r.get(), Qt::MiddleButton);
  EXPECT_TRUE(r->checked);
  EXPECT_EQ(doubles, 1);
}

TEST(ChoiceRow, LooksByStateAndAccent) {
  auto bare = row(false, QString());
  auto described = row(false, QStringLiteral("Removes every recording"));
  // An empty description gets no label of its own, which also makes the row shorter.
  EXPECT_EQ(bare->findChildren<QLabel*>().size(), 1);
  EXPECT_LT(bare->height(), described->height());

  struct Case {
    const char* accent;
    QColor rgb;
  };
  // An unknown accent name falls back to green.
  for (const Case& c : {Case{"red", QColor(255, 68, 68)}, Case{"nope", QColor(57, 255, 20)}}) {
    auto r = row(false, QString(), QString::fromLatin1(c.accent));
    const int cy = r->height() / 2;
    QImage img = widget_image(*r);
    // x = 10 lies between the bar at 1 and the dot at 26, so it shows the background alone: alpha
    // 8 at rest, 14 hovered, 22 checked.
    EXPECT_EQ(img.pixelColor(10, cy).alpha(), 8);
    r->_hover = true;
    EXPECT_EQ(widget_image(*r).pixelColor(10, cy).alpha(), 14);
    r->set_checked(true);
    img = widget_image(*r);
    EXPECT_EQ(img.pixelColor(26, cy), c.rgb) << c.accent;  // the dot
    EXPECT_EQ(img.pixelColor(1, cy), c.rgb);                // the bar
    EXPECT_EQ(img.pixelColor(10, cy).alpha(), 22);          // hovering no longer counts
  }
  // The indicator stays centred on the row's height.
  auto box = row(true, QStringLiteral("A description long enough to wrap onto a second line of the row"));
  box->set_checked(true);
  const QImage img = widget_image(*box);
  EXPECT_EQ(img.pixelColor(20, box->height() / 2 - 5), QColor(57, 255, 20));
}

TEST(GlassCheckBox, AccentChangesNothing) {
  GlassCheckBox green(QStringLiteral("Don't show this again"));
  GlassCheckBox amber(QStringLiteral("Don't show this again"), QStringLiteral("amber"));
  GlassCheckBox red(QStringLiteral("Don't show this again"), QStringLiteral("red"));
  // Size and state are the same for all three, so only the accent could make the images differ.
  for (GlassCheckBox* b : {&green, &amber, &red}) {
    b->resize(240, 24);
    b->setChecked(true);
  }
  EXPECT_EQ(widget_image(amber), widget_image(green));
  EXPECT_EQ(widget_image(red), widget_image(green));
}

TEST(ChoiceDialog, AnswersAKeyAListOrNothing) {
  const std::vector<vorlix::popup_kit::SelectOption> modes = {
      {QStringLiteral("merge"), QStringLiteral("Merge"), QStringLiteral("Adds the backup to your data")},
      {QStringLiteral("overwrite"), QStringLiteral("Overwrite"), QStringLiteral("Replaces your data")},
  };
  // With a single choice the first option is already selected: OK without a pick answers "merge".
  answer_next_modal<SelectDialog>([](SelectDialog* d) {
    EXPECT_EQ(d->accent_name, QStringLiteral("green"));
    EXPECT_EQ(d->width(), 480);
    EXPECT_EQ(d->_ok->text(), QStringLiteral("Import"));
    d->_ok->click();
  });
  EXPECT_EQ(show_choice_dialog(nullptr, QStringLiteral("Import Mode"), QString(), modes, {.ok_text = QStringLiteral("Import")}),
            SelectResult(QStringLiteral("merge")));

  // With several choices nothing is selected at first, so OK stays disabled until a card is
  // clicked. The answer is then a list, even for one key.
  answer_next_modal<SelectDialog>([](SelectDialog* d) {
    EXPECT_FALSE(d->_ok->isEnabled());
    click(d->_cards[1]);
    d->_ok->click();
  });
  EXPECT_EQ(show_choice_dialog(nullptr, QStringLiteral("Clear"), QString(), modes, {.multi = true}),
            SelectResult(QStringList{QStringLiteral("overwrite")}));

  // Cancel gives the empty result in both modes, which differs from a key and from a list.
  for (bool multi : {false, true}) {
    answer_next_modal<SelectDialog>([](SelectDialog* d) { d->_cancel->click(); });
    EXPECT_EQ(show_choice_dialog(nullptr, QStringLiteral("Clear"), QString(), modes, {.multi = multi}), SelectResult{});
  }
}
