/*
 * Checks the option pop-up: which cards start picked, how clicks change the picks, when the
 * primary button is enabled and what answer the caller gets. Some tests build SelectDialog
 * directly and read its cards; others go through the blocking show_select, for which the answering
 * action is queued before the call. A card reports a press and the dialog decides the pick, so the
 * tests click cards and then read isChecked back. Single and multi mode differ in their starting
 * picks, click rules and type of answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLabel>
#include <QTest>

#include "kit/popup_kit.h"
#include "kit/support/modal.h"

using namespace vorlix::popup_kit;
using vorlix::testing::answer_next_modal;
using vorlix::testing::click;
using vorlix::testing::double_click;

namespace {

// The tests address cards by position in this list, and answers are expected in its order, so
// reordering the options changes the expected results.
const std::vector<SelectOption> ABC = {
    {QStringLiteral("a"), QStringLiteral("Merge"), QStringLiteral("Adds the backup to your data")},
    {QStringLiteral("b"), QStringLiteral("Overwrite"), QStringLiteral("Replaces your data"), QStringLiteral("risky")},
    {QStringLiteral("c"), QStringLiteral("Skip")},
};

// The picks in card order, read from the cards themselves.
std::vector<bool> picks(const SelectDialog& d) {
  std::vector<bool> out;
  for (const auto* c : d._cards) out.push_back(c->isChecked());
  return out;
}

// Compares the label's source text, so a rich text label matches with its tags written out.
bool has_label(QWidget* w, const QString& text) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() == text) return true;
  return false;
}

using Act = std::function<void(SelectDialog*)>;

SelectResult answer_with(const Act& act, const SelectOptions& opts = {}) {
  // The action has to be queued first: show_select does not return until the pop-up has ended.
  answer_next_modal<SelectDialog>(act);
  return show_select(nullptr, QStringLiteral("Import Mode"), QString(), ABC, opts);
}

}  // namespace

TEST(PopupKitSelect, InitialPicksAndThePrimaryButton) {
  struct Case {
    bool multi;
    QStringList selected;
    std::vector<bool> picked;
    bool ok;
  };
  // With no keys given, single mode picks the first option and multi mode none. An unknown key
  // picks nothing and gets no fallback, so the primary button is disabled. Single mode accepts two
  // starting keys and shows both picked until the first click.
  const Case cases[] = {
      {false, {}, {true, false, false}, true},
      {false, {QStringLiteral("b")}, {false, true, false}, true},
      {false, {QStringLiteral("zz")}, {false, false, false}, false},
      {false, {QStringLiteral("a"), QStringLiteral("c")}, {true, false, true}, true},
      {true, {}, {false, false, false}, false},
      {true, {QStringLiteral("b"), QStringLiteral("c")}, {false, true, true}, true},
  };
  for (const Case& c : cases) {
    SelectDialog d(nullptr, QStringLiteral("Pick"), QString(), ABC, {.multi = c.multi, .selected = c.selected});
    EXPECT_EQ(picks(d), c.picked) << c.multi << " " << c.selected.join(',').toStdString();
    EXPECT_EQ(d._ok->isEnabled(), c.ok);
    EXPECT_TRUE(has_label(&d, c.multi ? QStringLiteral("CHOOSE ANY") : QStringLiteral("CHOOSE ONE")));
  }
  // Without options there is nothing to pick, so the primary button stays disabled.
  SelectDialog empty(nullptr, QStringLiteral("Pick"));
  EXPECT_TRUE(empty._cards.empty());
  EXPECT_FALSE(empty._ok->isEnabled());
}

TEST(PopupKitSelect, ClicksFollowTheModesRules) {
  // Single mode: two picked at the start; a click leaves exactly the clicked card, and a
  // click on the picked card keeps it.
  SelectDialog one(nullptr, QStringLiteral("Pick"), QString(), ABC,
                   {.selected = {QStringLiteral("a"), QStringLiteral("c")}});
  EXPECT_EQ(one.selected_keys(), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
  click(one._cards[1]);
  EXPECT_EQ(picks(one), std::vector<bool>({false, true, false}));
  click(one._cards[1]);
  EXPECT_EQ(picks(one), std::vector<bool>({false, true, false}));
  EXPECT_TRUE(one._ok->isEnabled());

  // Single mode compares cards, not keys: two options of one key are two cards.
  SelectDialog twins(nullptr, QStringLiteral("Pick"), QString(),
                     {{QStringLiteral("k"), QStringLiteral("One")}, {QStringLiteral("k"), QStringLiteral("Two")}});
  click(twins._cards[1]);
  EXPECT_EQ(picks(twins), std::vector<bool>({false, true}));

  // Multi mode: the last untick disables the primary button again; a double click flips once.
  SelectDialog any(nullptr, QStringLiteral("Pick"), QString(), ABC, {.multi = true});
  // Shown so that the visibility check at the end can tell whether the double click closed the
  // pop-up.
  any.show();
  click(any._cards[2]);
  EXPECT_TRUE(any._ok->isEnabled());
  click(any._cards[2]);
  EXPECT_FALSE(any._ok->isEnabled());
  // Had the second press flipped the card as well, it would end unpicked. In single mode a double
  // click accepts instead.
  double_click(any._cards[0]);
  EXPECT_EQ(picks(any), std::vector<bool>({true, false, false}));
  EXPECT_TRUE(any.isVisible());
  EXPECT_EQ(any.result(), 0);
}

TEST(PopupKitSelect, ShowSelectAnswers) {
  struct Case {
    const char* what;
    Act act;
    SelectOptions opts;
    SelectResult expected;
  };
  // The answer's type tells the outcome: a string for a single pick, a list for multi mode, and
  // monostate when the pop-up was cancelled or single mode ended with no pick. An empty list is
  // therefore an accepted answer, distinct from a cancel.
  const Case cases[] = {
      {"accepted at once", [](SelectDialog* d) { d->_ok->click(); }, {}, QStringLiteral("a")},
      {"Enter", [](SelectDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, {}, QStringLiteral("a")},
      {"double click", [](SelectDialog* d) { double_click(d->_cards[2]); }, {}, QStringLiteral("c")},
      {"two picked, first in option order",
       [](SelectDialog* d) { d->accept(); },
       {.selected = {QStringLiteral("c"), QStringLiteral("b")}},
       QStringLiteral("b")},
      {"multi",
       [](SelectDialog* d) {
         // Clicked as c, then a, yet the answer is a, c: option order counts, not click order.
         click(d->_cards[2]);
         click(d->_cards[0]);
         d->_ok->click();
       },
       {.multi = true},
       QStringList({QStringLiteral("a"), QStringLiteral("c")})},
      {"multi, accepted from code with none", [](SelectDialog* d) { d->accept(); }, {.multi = true}, QStringList()},
      {"single, accepted from code with none",
       [](SelectDialog* d) { d->accept(); },
       {.selected = {QStringLiteral("zz")}},
       std::monostate{}},
      {"Escape", [](SelectDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, {}, std::monostate{}},
      {"secondary button", [](SelectDialog* d) { d->_cancel->click(); }, {.multi = true}, std::monostate{}},
      {"system close", [](SelectDialog* d) { d->close(); }, {}, std::monostate{}},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_with(c.act, c.opts), c.expected) << c.what;
}

TEST(PopupKitSelect, EnterDoesNothingWhileNothingIsPicked) {
  bool stayed = false;
  // The action may capture locals by reference, because it runs while this call is still blocking.
  const SelectResult r = answer_with(
      [&](SelectDialog* d) {
        QTest::keyClick(d, Qt::Key_Return);
        QTest::keyClick(d->_cancel, Qt::Key_Enter);  // the secondary button is never the default
        // Read inside the action, before reject hides the pop-up; without that reject the call
        // would keep waiting.
        stayed = d->isVisible();
        d->reject();
      },
      {.selected = {QStringLiteral("zz")}});
  EXPECT_TRUE(stayed);
  // A default SelectResult holds monostate, the same answer as a cancel.
  EXPECT_EQ(r, SelectResult{});
}

TEST(PopupKitSelect, WithoutCancellingOnlyThePrimaryButtonEnds) {
  QWidget parent;
  parent.resize(600, 400);
  parent.show();
  SelectDialog d(&parent, QStringLiteral("Pick"), QString(), ABC, {}, true, false);
  // With the last argument false there is no secondary button, so _cancel is null and code using
  // it has to check.
  EXPECT_EQ(d._cancel, nullptr);
  d.show();
  EXPECT_NE(d._overlay, nullptr);
  // Escape, reject and close are three separate ways out, and each has to be refused.
  QTest::keyClick(&d, Qt::Key_Escape);
  d.reject();
  d.close();
  EXPECT_TRUE(d.isVisible());
  EXPECT_NE(d._overlay, nullptr);  // the backdrop stays with the open pop-up
  // QRect::right() is left + width - 1, so a 32 px margin puts it at width - 33; for a 420 px wide
  // pop-up that is 387.
  EXPECT_EQ(d._ok->geometry().right(), d.width() - 32 - 1);
  d._ok->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d._overlay, nullptr);
}

TEST(PopupKitSelect, TitleShownInTitleCaseOnlyWhenAllCapitals) {
  SelectDialog caps(nullptr, QStringLiteral("BACKUP OPTIONS"), QStringLiteral("<b>How</b> to add it?"), ABC);
  // The window title keeps the text as given; the capitals are changed in the visible label alone.
  EXPECT_EQ(caps.windowTitle(), QStringLiteral("BACKUP OPTIONS"));
  EXPECT_TRUE(has_label(&caps, QStringLiteral("Backup Options")));
  EXPECT_TRUE(has_label(&caps, QStringLiteral("<b>How</b> to add it?")));
  // One word in mixed case is enough to leave the whole title untouched.
  SelectDialog mixed(nullptr, QStringLiteral("Backup OPTIONS"), QString(), ABC);
  EXPECT_TRUE(has_label(&mixed, QStringLiteral("Backup OPTIONS")));
}

TEST(PopupKitSelect, AnOptionWithoutALabelIsRefused) {
  // The second option has a key but no label; the key is not used as a substitute.
  EXPECT_THROW(SelectDialog(nullptr, QStringLiteral("Pick"), QString(),
                            {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b")}}),
               std::runtime_error);
  // The list holds one empty option, and the exception passes through show_select to its caller.
  EXPECT_THROW(show_select(nullptr, QStringLiteral("Pick"), QString(), {{}}), std::runtime_error);
}

TEST(PopupKitSelect, HeightFitsTheContentAtEveryShow) {
  std::vector<SelectOption> many;
  for (int i = 0; i < 9; ++i) many.push_back({QString::number(i), QStringLiteral("Option %1").arg(i)});
  SelectDialog few(nullptr, QStringLiteral("Pick"), QString(), ABC, {.width = 420});
  SelectDialog lots(nullptr, QStringLiteral("Pick"), QString(), many, {.width = 420});
  few.show();
  lots.show();
  EXPECT_EQ(few.width(), 420);
  // Equal limits fix the height, so the user cannot resize it.
  EXPECT_EQ(few.minimumHeight(), few.maximumHeight());
  // The height depends on the width because labels wrap, so it is asked for at the width in use.
  EXPECT_EQ(few.height(), few.layout()->totalHeightForWidth(420));
  EXPECT_GT(lots.height(), few.height());
  // No card may reach below the pop-up's lower edge.
  for (const auto* c : lots._cards) EXPECT_LE(c->geometry().bottom(), lots.height());
}

TEST(PopupKitSelect, PressOnACardStartsNoDrag) {
  SelectDialog d(nullptr, QStringLiteral("Pick"), QString(), ABC);
  d.show();
  click(d._cards[1]);
  // A press without a release, so the drag state is read while the button is still down.
  vorlix::testing::send_mouse(d._cards[1], QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_FALSE(d._drag_from.has_value());
  // The same press on the sheet's top strip, outside the cards, does start a drag, which shows
  // that the check above can fail.
  vorlix::testing::send_mouse(&d, QEvent::MouseButtonPress, Qt::LeftButton, {200, 8});
  EXPECT_TRUE(d._drag_from.has_value());
}
