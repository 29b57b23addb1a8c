/*
 * Drives the upload drop-down with mouse events inside a shown host window and looks for its list
 * among the application's top-level windows. The checks cover the list's size and place, the index
 * and face text, the order of closing and reporting, and each way the list goes away. A closed
 * list is hidden at once but deleted later, so tests that need it destroyed run the deferred
 * deletions first. Pointers to a list are good only until then.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "kit/support/drop_down_host.h"
#include "kit/upload_drop_down.h"

using namespace vorlix::vorlix_gui_qt;
using namespace drop_down_test;

namespace {

// Numbering starts at 1 while rows start at 0, so index 2 is "Profile 3". With n = 0 the result is
// empty.
QStringList entries(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QString("Profile %1").arg(i);
  return out;
}

}  // namespace

TEST(UploadDropDown, EmptyListOpensFourPixelsHigh) {
  Host<UploadDropDown> h(new UploadDropDown({}));
  EXPECT_EQ(h.face()->text(), "");
  EXPECT_EQ(h.drop->height(), 38);
  EXPECT_EQ(h.face()->geometry(), h.drop->rect());  // the face fills the control
  EXPECT_EQ(h.face()->font().pixelSize(), 12);
  h.click_face();
  QListWidget* list = open_list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0);
  // The height is the rows plus 4 pixels; with no rows the 4 remain.
  EXPECT_EQ(list->height(), 4);
}

TEST(UploadDropDown, TenEntriesShowAtOnceBelowTheButton) {
  Host<UploadDropDown> h(new UploadDropDown(entries(10)));
  EXPECT_EQ(h.face()->text(), "Profile 1");
  h.click_face();
  QListWidget* list = open_list();
  ASSERT_NE(list, nullptr);
  // The list belongs to the host window, not to the control. As a Tool window it is still
  // top-level, so open_list() finds it and its pos() is in screen coordinates.
  EXPECT_EQ(list->parentWidget(), &h.window);
  EXPECT_TRUE(list->windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(list->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(list->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(list->testAttribute(Qt::WA_DeleteOnClose));
  const int row_h = list->sizeHintForRow(0);
  // sizeHintForRow gives -1 when there is no such row, which would make the height check below
  // meaningless.
  EXPECT_GT(row_h, 0);
  EXPECT_EQ(list->height(), row_h * 10 + 4);
  EXPECT_EQ(list->width(), h.drop->width());
  // The list starts on the button's last pixel row, overlapping it by one: with a face 38 high it
  // begins 37 below the top.
  EXPECT_EQ(list->pos(), h.face()->mapToGlobal(QPoint(0, h.face()->height() - 1)));
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_LE(list->visualItemRect(list->item(9)).bottom(), list->viewport()->height());
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_TRUE(list->item(0)->isSelected());
}

TEST(UploadDropDown, IndexOutsideTheEntriesIsKeptButShowsNothing) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  h.drop->setCurrentIndex(5);
  EXPECT_EQ(h.drop->currentIndex(), 5);
  EXPECT_EQ(h.face()->text(), "Profile 1");
  EXPECT_EQ(h.drop->itemText(5), "");
  EXPECT_EQ(h.drop->itemText(-1), "");
  h.click_face();
  ASSERT_NE(open_list(), nullptr);
  // No row has index 5, so the list opens with nothing selected.
  EXPECT_TRUE(open_list()->selectedItems().isEmpty());

  // clear() also takes the index from 5 back to 0.
  h.drop->clear();
  EXPECT_EQ(h.drop->currentIndex(), 0);
  EXPECT_EQ(h.drop->count(), 0);
  for (const QString& text : entries(3)) h.drop->addItem(text);
  // Adding entries does not touch the face: index 0 now names "Profile 1", yet the text stays
  // empty until setCurrentIndex writes it.
  EXPECT_EQ(h.face()->text(), "");
  EXPECT_EQ(h.drop->count(), 3);
  h.drop->setCurrentIndex(2);
  EXPECT_EQ(h.face()->text(), "Profile 3");
}

TEST(UploadDropDown, EveryChoiceIsReportedAfterTheListClosed) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  int calls = 0;
  bool closed_at_call = false;
  QString text_at_call;
  // The state is recorded inside the callback because checks made after the click could not tell
  // whether the list closed before or after the report.
  h.drop->on_change = [&] {
    ++calls;
    closed_at_call = open_list() == nullptr;
    text_at_call = h.face()->text();
  };
  h.click_face();
  click_row(open_list(), 0);  // the current entry: still reported
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(closed_at_call);
  EXPECT_EQ(open_list(), nullptr);

  h.click_face();
  click_row(open_list(), 2);
  EXPECT_EQ(calls, 2);
  // The face already shows the new entry when the callback runs, so a handler may read it from the
  // control.
  EXPECT_EQ(text_at_call, "Profile 3");
  EXPECT_EQ(h.drop->currentIndex(), 2);
}

TEST(UploadDropDown, TheButtonClosesTheListWithoutReopeningIt) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  h.click_face();
  ASSERT_NE(open_list(), nullptr);
  // Press and release are sent apart to look at the state between them. The press closes the list,
  // but its release still completes a click on the face, which would open the list again if the
  // control did not ignore it.
  QTest::mousePress(h.face(), Qt::LeftButton);
  EXPECT_EQ(open_list(), nullptr);  // the press already closed it
  QTest::mouseRelease(h.face(), Qt::LeftButton);
  EXPECT_EQ(open_list(), nullptr);  // and the click it completed did not reopen it
  // Only that one click is ignored; the next opens the list.
  h.click_face();
  EXPECT_NE(open_list(), nullptr);
  // Keyboard activation of the focused face while open goes through the click: it closes.
  h.drop->_show_popup();
  EXPECT_EQ(open_list(), nullptr);
}

TEST(UploadDropDown, APressElsewhereClosesTheListAndStillActs) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  h.click_face();
  QListWidget* list = open_list();
  ASSERT_NE(list, nullptr);
  // A press inside the list (here on its scroll-free margin) leaves it open.
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
  EXPECT_EQ(open_list(), list);

  // The press that closes the list is not swallowed: the other button still gets its full click.
  QTest::mouseClick(h.other, Qt::LeftButton);
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_EQ(h.other_clicks, 1);
  h.click_face();  // the filter is gone with the list: the face opens as usual
  EXPECT_NE(open_list(), nullptr);
}

TEST(UploadDropDown, LeavingTheApplicationClosesTheList) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  h.click_face();
  // Becoming active is a state change too, but it must leave the list open.
  switch_application(Qt::ApplicationActive);
  EXPECT_NE(open_list(), nullptr);
  switch_application(Qt::ApplicationInactive);
  EXPECT_EQ(open_list(), nullptr);
}

TEST(UploadDropDown, ChevronKeepsItsPlaceFromTheRightEdge) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  auto* chev = h.drop->findChild<UploadChevron*>();
  ASSERT_NE(chev, nullptr);
  EXPECT_TRUE(chev->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(chev->size(), QSize(12, 8));
  for (int w : {200, 333}) {
    h.window.resize(w + 20, 220);
    QApplication::processEvents();
    // 26 is measured to the chevron's left edge; with its width of 12 that leaves 14 pixels to its
    // right. The 15 below centres it: (38 - 8) / 2.
    EXPECT_EQ(h.drop->width() - chev->x(), 26);
    EXPECT_EQ(chev->y(), 15);
  }
  // Painted above the face: a green pixel of the V.
  QImage img = h.drop->grab().toImage();
  // Halfway across the 12 pixels and low in the 8, near the point of the V.
  const QColor c = img.pixelColor(chev->x() + 6, chev->y() + 6);
  EXPECT_GT(c.green(), 150);
  EXPECT_LT(c.red(), 120);
}

TEST(UploadDropDown, AListWindowDestroyedBehindItsBackIsForgotten) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  h.click_face();
  open_list()->close();  // as the window system would
  // Closing only schedules the deletion; running it now leaves the control with a list that is
  // destroyed, not just hidden.
  flush_deletes();
  EXPECT_EQ(open_list(), nullptr);
  h.click_face();  // the press finds the window gone; the click opens a new list
  EXPECT_NE(open_list(), nullptr);
}

TEST(UploadDropDown, DestroyedWhileOpenTakesItsListAndFilterAlong) {
  Host<UploadDropDown> h(new UploadDropDown(entries(3)));
  h.click_face();
  ASSERT_NE(open_list(), nullptr);
  // The list is the window's child, so deleting the control does not remove it by parentage; the
  // control has to do that itself. From here h.drop dangles, and h.face() and h.click_face() must
  // not be called.
  delete h.drop;
  flush_deletes();
  EXPECT_EQ(open_list(), nullptr);
  QTest::mouseClick(h.other, Qt::LeftButton);  // no filter left to reach the control
  switch_application(Qt::ApplicationInactive);
  EXPECT_EQ(h.other_clicks, 1);
}
