// Driving the chat-presence status drop-down the way the user does: clicks on its face and
// on the rows of its list window, through the window system's event path.
#pragma once

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>

#include "dialogs/presence/discord_presence_drop_down.h"

namespace vorlix::testing {

// Discards the list windows that closings scheduled for deletion.
inline void flush_deletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline void click_face(discord_presence_dialog::detail::DropDown* dd) {
  QTest::mouseClick(dd->_btn, Qt::LeftButton);
  QCoreApplication::processEvents();
}

// Clicks row `row` of the open list.
inline void click_row(discord_presence_dialog::detail::DropDown* dd, int row) {
  QListWidget* list = dd->_list_widget;
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->item(row), nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  QCoreApplication::processEvents();
}

}  // namespace vorlix::testing
