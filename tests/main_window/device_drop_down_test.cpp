/*
 * Drives the device drop-down as a user would, by clicking its face, picking rows and closing the
 * list, and compares texts, tooltips, sizes and callback counts. The control sits in a Host
 * window, and open_list() finds the list, giving null while none is shown. An opening runs the
 * refresh callback, then the open hook, then shows the list; a pick closes it and reports the row
 * only if it changed. Counted records these calls, so the tests can check their number as well as
 * the visible result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include <QScrollBar>

#include "kit/support/drop_down_host.h"
#include "kit/support/tool_tip_text.h"
#include "main_window/controls/device_drop_down.h"

using namespace vorlix::vorlix_gui_qt;
using namespace drop_down_test;

namespace {

// Names count from 1 while rows count from 0, so row 3 of devices(4) is "Speakers (Device 4)".
QStringList devices(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QString("Speakers (Device %1)").arg(i);
  return out;
}

// A device drop-down whose callbacks and hooks count their calls.
struct Counted {
  std::vector<std::pair<int, QString>> changes;
  int before = 0, opened = 0, closed = 0;
  // Starts as true so that a hook that never ran cannot pass for one that ran before the list was
  // visible.
  bool list_shown_at_open_hook = true;
  DeviceDropDown* drop;

  Counted() {
    // The callbacks hold this object's address, so it must stay where it is and outlive the
    // control. The tests declare it before the Host for that reason.
    drop = new DeviceDropDown([this](int row, const QString& text) { changes.emplace_back(row, text); },
                              [this] { ++before; });
    drop->on_popup_open = [this](DeviceDropDown* d) {
      EXPECT_EQ(d, drop);
      ++opened;
      list_shown_at_open_hook = open_list() != nullptr;
    };
    drop->on_popup_close = [this](DeviceDropDown* d) {
      EXPECT_EQ(d, drop);
      ++closed;
    };
  }
};

}  // namespace

TEST(DeviceDropDown, MoreThanEightEntriesScrollWithinEightRows) {
  Host<DeviceDropDown> h(new DeviceDropDown);
  EXPECT_EQ(h.drop->height(), 32);
  EXPECT_EQ(h.face()->geometry(), h.drop->rect());
  EXPECT_EQ(h.face()->font().pixelSize(), 11);
  h.drop->setItems(devices(12), 10);
  h.click_face();
  QListWidget* list = open_list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 12);
  // Eight rows plus 4 pixels of frame: with rows 20 pixels high the list is 164 high, however many
  // entries follow.
  EXPECT_EQ(list->height(), list->sizeHintForRow(0) * 8 + 4);
  EXPECT_EQ(list->width(), h.drop->width());
  EXPECT_TRUE(list->verticalScrollBar()->isVisible());
  EXPECT_EQ(list->verticalScrollBar()->width(), 8);
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(list->currentRow(), 10);

  // Eight or fewer: every row shows, no scroll bar.
  h.click_face();
  // The click before this closed the first list; the new entries are set while none is open, and
  // the list is looked up afresh after the next click.
  h.drop->setItems(devices(8));
  h.click_face();
  list = open_list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->height(), list->sizeHintForRow(0) * 8 + 4);
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
}

// A row outside the list falls back to the first: with three entries both 5 and -1 select row 0.
TEST(DeviceDropDown, SetItemsSelectsAValidEntryAndShowsItsTooltip) {
  Host<DeviceDropDown> h(new DeviceDropDown);
  struct Case {
    QStringList items;
    int current;
    int want;
  };
  for (const Case& c : {Case{devices(3), 5, 0}, Case{devices(3), -1, 0}, Case{devices(3), 2, 2},
                        Case{devices(3), 0, 0}}) {
    h.drop->setItems(c.items, c.current);
    EXPECT_EQ(h.drop->currentIndex(), c.want) << c.current;
    EXPECT_EQ(h.face()->text(), c.items[c.want]);
    EXPECT_EQ(h.face()->toolTip(), c.items[c.want]);
    EXPECT_EQ(h.drop->currentText(), c.items[c.want]);
  }
  // Without entries the index still reads 0 and the texts are empty, so callers cannot take index
  // 0 as proof of an entry. The list opens all the same, as its 4 pixels of frame with no rows.
  h.drop->setItems({});
  EXPECT_EQ(h.drop->currentIndex(), 0);
  EXPECT_EQ(h.face()->text(), "");
  EXPECT_EQ(h.face()->toolTip(), "");
  EXPECT_EQ(h.drop->currentText(), "");
  h.click_face();
  ASSERT_NE(open_list(), nullptr);
  EXPECT_EQ(open_list()->height(), 4);
}

// A device may name itself in markup (a Bluetooth device chooses its own name): the tooltip
// shows the name as text, set or picked.
TEST(DeviceDropDown, ATooltipShowsAMarkedUpDeviceNameAsText) {
  Host<DeviceDropDown> h(new DeviceDropDown);
  const QStringList names = {QStringLiteral("<img src=\"/usr/share/icons/x.png\"> pic sink"),
                             QStringLiteral("<h1>HUGE HEADING</h1>")};
  h.drop->setItems(names, 0);
  EXPECT_EQ(vorlix::testing::tool_tip_text(h.face()->toolTip()), names[0]);
  // The raw tooltip must not contain the tag, or Qt would render it as rich text; the helper turns
  // the tooltip back into what the user reads.
  EXPECT_FALSE(h.face()->toolTip().contains(QStringLiteral("<img")));
  h.click_face();
  click_row(open_list(), 1);
  EXPECT_EQ(vorlix::testing::tool_tip_text(h.face()->toolTip()), names[1]);
  EXPECT_FALSE(h.face()->toolTip().contains(QStringLiteral("<h1>")));
  EXPECT_EQ(h.face()->text(), names[1]);  // the face shows the name as it is
}

TEST(DeviceDropDown, OnlyAChangedChoiceIsReportedButTheHooksRunEachTime) {
  Counted c;
  Host<DeviceDropDown> h(c.drop);
  h.drop->setItems(devices(4), 1);
  h.click_face();
  EXPECT_EQ(c.before, 1);
  EXPECT_EQ(c.opened, 1);
  EXPECT_FALSE(c.list_shown_at_open_hook);
  // Picking the current row closes the list and runs the close hook, but reports no change.
  click_row(open_list(), 1);  // the current entry
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_TRUE(c.changes.empty());
  EXPECT_EQ(c.closed, 1);

  h.click_face();
  click_row(open_list(), 3);
  ASSERT_EQ(c.changes.size(), 1u);
  EXPECT_EQ(c.changes[0], std::make_pair(3, QString("Speakers (Device 4)")));
  EXPECT_EQ(h.drop->currentIndex(), 3);
  EXPECT_EQ(h.face()->toolTip(), "Speakers (Device 4)");
  EXPECT_EQ(c.opened, 2);
  EXPECT_EQ(c.closed, 2);
}

TEST(DeviceDropDown, BeforeOpenCanReplaceTheEntries) {
  DeviceDropDown* drop = nullptr;
  // The callback captures the variable, not its value, and reads it on the click, when it already
  // holds the control. It swaps the two entries for three, and the list about to open must show
  // those.
  drop = new DeviceDropDown({}, [&] { drop->setItems({"Headset", "USB Mic", "Line In"}, 2); });
  Host<DeviceDropDown> h(drop);
  h.drop->setItems(devices(2));
  h.click_face();
  QListWidget* list = open_list();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "Headset");
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_TRUE(list->item(2)->isSelected());
  EXPECT_EQ(h.face()->text(), "Line In");
}

TEST(DeviceDropDown, ThrowingHooksLeaveOpeningAndClosingIntact) {
  Host<DeviceDropDown> h(new DeviceDropDown);
  h.drop->setItems(devices(3));
  h.drop->on_popup_open = [](DeviceDropDown*) { throw std::runtime_error("blur failed"); };
  // Throws a plain int, so catching std::exception alone would not be enough.
  h.drop->on_popup_close = [](DeviceDropDown*) { throw 7; };
  h.click_face();
  ASSERT_NE(open_list(), nullptr);
  click_row(open_list(), 2);
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_EQ(h.drop->currentIndex(), 2);
  h.click_face();
  EXPECT_NE(open_list(), nullptr);

  // A refresh that throws opens nothing, and the control stays usable.
  DeviceDropDown* broken = nullptr;
  // Lets the same callback fail once and then succeed, to show that a failed opening leaves no
  // state that blocks the next one.
  bool fail = true;
  broken = new DeviceDropDown({}, [&] {
    if (fail) throw std::runtime_error("no devices");
  });
  Host<DeviceDropDown> h2(broken);
  h2.click_face();
  EXPECT_EQ(open_list(), nullptr);
  fail = false;
  h2.click_face();
  EXPECT_NE(open_list(), nullptr);
}

TEST(DeviceDropDown, TheButtonClosesTheListWithOneCloseAndNoRefresh) {
  Counted c;
  Host<DeviceDropDown> h(c.drop);
  h.drop->setItems(devices(3));
  h.click_face();
  h.click_face();
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_EQ(c.closed, 1);
  EXPECT_EQ(c.before, 1);
  EXPECT_EQ(c.opened, 1);

  // Every way of closing an open list tells the owner once; closing a closed one, never.
  h.click_face();
  // The press outside closes the list and still reaches the widget beneath it, as the single click
  // counted at the end shows.
  QTest::mouseClick(h.other, Qt::LeftButton);
  EXPECT_EQ(c.closed, 2);
  h.click_face();
  switch_application(Qt::ApplicationHidden);
  EXPECT_EQ(c.closed, 3);
  h.drop->_close_popup();
  EXPECT_EQ(c.closed, 3);
  EXPECT_EQ(h.other_clicks, 1);
}

TEST(DeviceDropDown, AListWindowDestroyedBehindItsBack) {
  Counted c;
  Host<DeviceDropDown> h(c.drop);
  h.drop->setItems(devices(3));

  // A press that finds the window gone runs no closing steps: no close hook.
  h.click_face();
  // Closes the list's window directly, not through the control, and lets its deletion happen, so
  // the control has to notice that its list is gone.
  open_list()->close();
  flush_deletes();
  h.click_face();
  EXPECT_EQ(c.closed, 0);
  EXPECT_NE(open_list(), nullptr);
  EXPECT_EQ(c.opened, 2);

  // A closing of a gone window still tells the owner.
  open_list()->close();
  flush_deletes();
  // Unlike a press on the face, losing the application's focus goes through the closing steps, so
  // the hook runs here even without a window.
  switch_application(Qt::ApplicationInactive);
  EXPECT_EQ(c.closed, 1);
  h.click_face();
  EXPECT_NE(open_list(), nullptr);
}

TEST(DeviceDropDown, WithoutCallbacksOpensAndClosesQuietly) {
  Host<DeviceDropDown> h(new DeviceDropDown);
  auto* arrow = h.drop->findChild<DropChevron*>();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->size(), QSize(10, 6));
  // The arrow is 10 wide and starts 22 from the right edge, leaving 12 pixels beside it. With a
  // height of 6 in a 32-pixel control, y = (32 - 6) / 2 = 13 centres it.
  EXPECT_EQ(h.drop->width() - arrow->x(), 22);
  EXPECT_EQ(arrow->y(), 13);
  h.drop->setItems(devices(2));
  h.click_face();
  click_row(open_list(), 1);
  EXPECT_EQ(open_list(), nullptr);
  EXPECT_EQ(h.drop->currentIndex(), 1);
}
