// The credits sheet: fixed size whatever the texts, the cards in order in a scroll area that
// scrolls when they overflow, names on one line, and the backdrop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "dialogs/documents/credits_dialog.h"
#include "kit/popup_kit.h"
#include "kit/support/modal.h"

namespace vorlix {
namespace {

namespace cd = credits_dialog;

// Gathers the name labels in the order findChildren returns them, so comparing the list checks the
// order of the cards as well as their texts.
QStringList names(QWidget* dlg) {
  QStringList out;
  for (auto* l : dlg->findChildren<QLabel*>(QStringLiteral("creditName"))) out.append(l->text());
  return out;
}

// Geometry and scroll bar visibility are only meaningful once the window has been shown and its
// pending layout events have run, so texts must be changed before this call and sizes read after
// it.
void show_and_settle(QWidget* w) {
  w->show();
  QApplication::processEvents();
}

TEST(Credits, CardsInOrderAtTheTopOfTheScrollArea) {
  cd::CreditsDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Credits"));
  EXPECT_EQ(names(&dlg), QStringList({cd::SUPPORTER_HANDLE, cd::TESTER_HANDLE, "VB-Audio Software"}));
  EXPECT_EQ(dlg._blur_parent, nullptr);
  auto* scroll = dlg.findChild<QScrollArea*>();
  EXPECT_TRUE(scroll->styleSheet().endsWith(QStringLiteral("\n") + popup_kit::SCROLL_QSS));
  EXPECT_TRUE(scroll->styleSheet().startsWith(QStringLiteral("QScrollArea { border: none; background: transparent; }")));
  // Short texts leave room below the cards: no scroll bar, the stretch takes the rest.
  for (auto* text : dlg.findChildren<QLabel*>(QStringLiteral("creditText"))) text->setText(QStringLiteral("Thanks."));
  show_and_settle(&dlg);
  EXPECT_EQ(dlg.size(), QSize(600, 560));
  const auto cards = dlg.findChildren<QFrame*>(QStringLiteral("creditCard"));
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards[0]->y(), 0);
  // QRect::bottom() is y + height - 1, so the + 1 gives the first row below the card and 14 is the
  // gap. A card 100 high at y 0 has bottom 99, and the next one must start at 114.
  EXPECT_EQ(cards[1]->y(), cards[0]->geometry().bottom() + 1 + 14);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  // Strictly less: the last card ends above the lower edge of the viewport, which shows that the
  // spare height lies below the cards and was not shared out among them.
  EXPECT_LT(cards[2]->geometry().bottom(), scroll->viewport()->height());
}

TEST(Credits, LongTextsScrollWithinTheFixedSheetAndNamesStayOnOneLine) {
  cd::CreditsDialog dlg;
  const QString long_name = QStringLiteral("A very long handle that would never fit the card on one line at all ").repeated(3);
  auto* name = dlg.findChildren<QLabel*>(QStringLiteral("creditName")).value(0);
  name->setText(long_name);
  // Six copies of each text are enough to push the cards past the viewport, while the sheet itself
  // must not grow.
  for (auto* text : dlg.findChildren<QLabel*>(QStringLiteral("creditText"))) text->setText(text->text().repeated(6));
  show_and_settle(&dlg);
  EXPECT_EQ(dlg.size(), QSize(600, 560));
  auto* scroll = dlg.findChild<QScrollArea*>();
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
  EXPECT_FALSE(name->wordWrap());
  // One line of the label's own font is the exact height expected. A wrapped name would be at
  // least two lines high.
  EXPECT_EQ(name->height(), name->fontMetrics().height());
  // The long texts wrap within their cards instead.
  auto* text = dlg.findChildren<QLabel*>(QStringLiteral("creditText")).value(0);
  EXPECT_GT(text->height(), 4 * text->fontMetrics().height());
  EXPECT_LE(text->geometry().right(), text->parentWidget()->width());
}

TEST(Credits, CloseAcceptsAndTheBackdropGoes) {
  QWidget parent;
  parent.resize(700, 600);
  parent.show();
  const auto before = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
  // Neither start value can pass: if the callback never ran, -1 would not exceed the count taken
  // before, and -1 is not QDialog::Accepted.
  qsizetype during = -1;
  int result = -1;
  // The answer is arranged before the dialog is shown, because the checks after
  // show_credits_dialog rely on the dialog having been closed by then. The child count is read
  // inside the callback, the only moment when the backdrop exists.
  testing::answer_next_modal<cd::CreditsDialog>([&](cd::CreditsDialog* dlg) {
    during = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
    QObject::connect(dlg, &QDialog::finished, [&](int r) { result = r; });
    dlg->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
  });
  cd::show_credits_dialog(&parent);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_GT(during, before);
  // Back to the first count: neither the backdrop nor the dialog may stay behind as a child of the
  // parent.
  EXPECT_EQ(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), before);
}

}  // namespace
}  // namespace vorlix
