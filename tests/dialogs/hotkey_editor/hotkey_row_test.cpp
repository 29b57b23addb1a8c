// The hotkey row: its pieces, the modified dot, Reset and Clear, and the conflict notice with
// its fixes (swap, take, undo) between two real rows.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>

#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::hotkey_editor_qt {
namespace {

// Builds hotkey rows singly and in pairs, without the dialog around them, and checks what they
// show, emit and store. make_row hands each row this lookup, so what Reset asks for follows the
// engine's default table. Reset and a recorded key only emit requested with the wanted key and
// leave the value alone, while Clear changes the value itself and emits changed. The Conflict
// fixture opens a conflict on one row against another; its tests then work the buttons and read
// the rows back.
QString full_default(const QString& action) {
  const auto& d = hotkey_config::DEFAULT_HOTKEYS;
  const std::string a = action.toStdString();
  // An action missing from the table, such as reverse, gives the empty string, which a row treats
  // as having no default: its Reset then asks for the empty key.
  return d.contains(a) ? QString::fromStdString(d[a].get<std::string>()) : QString("");
}

// The value and the saved key are passed apart because the dot compares them: value "f9" with
// saved "" starts out as modified.
std::unique_ptr<HotkeyRow> make_row(const QString& action, const QString& value, const QString& saved) {
  return std::make_unique<HotkeyRow>(action, QString::fromStdString(hotkey_config::get_action_label(action.toStdString())),
                                     value, saved, full_default);
}

// Keeps the order of the buttons, so comparing with a list checks their order as well as their
// texts.
QStringList fix_labels(const HotkeyRow& r) {
  QStringList out;
  for (QPushButton* b : r._fixers) out << b->text();
  return out;
}

// Gives null when no button has that text, so a caller must check the result before clicking it.
QPushButton* fix(const HotkeyRow& r, const QString& text) {
  for (QPushButton* b : r._fixers)
    if (b->text() == text) return b;
  return nullptr;
}

TEST(HotkeyRow, PiecesAndTheChipColumn) {
  struct Case {
    QString action, chip, tip;
  };
  // The literals are split before the 9 because a hex escape takes in every hex digit that follows
  // it and would swallow the 9.
  const Case cases[] = {
      {"capture", QString::fromUtf8("+ 0\xE2\x80\x93" "9"), "Hold the key, then tap a slot number"},
      {"profile_switch", QString::fromUtf8("+ 1\xE2\x80\x93" "9"), "Hold the key, then tap a slot number"},
      {"stop", "", ""},
      {"pause", "", ""},
      {"overlay_toggle", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.toStdString());
    auto row = make_row(c.action, "f9", "f9");
    EXPECT_EQ(row->objectName(), "row");
    EXPECT_EQ(row->chip->text(), c.chip);
    EXPECT_EQ(row->chip->toolTip(), c.tip);
    // The width is the same for the rows whose chip is blank; that is what keeps the key boxes in
    // line further down.
    EXPECT_EQ(row->chip->width(), 56);
    EXPECT_EQ(row->chip->minimumWidth(), 56);
    EXPECT_EQ(row->chip->styleSheet().isEmpty(), !c.chip.isEmpty());
    EXPECT_EQ(row->dot->size(), QSize(6, 6));
    EXPECT_EQ(row->dot->toolTip(), "Changed - not saved yet");
    EXPECT_EQ(row->reset_btn->objectName(), "link");
    EXPECT_EQ(row->reset_btn->maximumWidth(), 58);
    EXPECT_EQ(row->clear_btn->toolTip(), "Remove the key from this action");
    // isHidden is asked rather than isVisible because this row was never shown, and the children
    // of an unshown parent all count as not visible.
    EXPECT_TRUE(row->notice_row->isHidden());
  }
  // The key boxes of every row stand in one column.
  auto slot = make_row("capture", "", ""), plain = make_row("stop", "", "");
  // Both rows get the same size and are shown, and the events are processed, so that the layouts
  // have placed the boxes before their x positions are compared.
  slot->resize(700, 60);
  plain->resize(700, 60);
  slot->show();
  plain->show();
  QApplication::processEvents();
  EXPECT_EQ(slot->cap->x(), plain->cap->x());
  // The description comes from the hotkey model.
  EXPECT_NE(slot->findChild<QLabel*>("description"), nullptr);
  EXPECT_EQ(slot->findChild<QLabel*>("description")->text(), "Capture & save audio");
  EXPECT_EQ(slot->findChild<QLabel*>("action")->text(), "Capture & Save");
}

TEST(HotkeyRow, LinksDotAndKeyBoxFollowTheFields) {
  struct Case {
    QString action, value, saved;
    bool reset, clear, dot;
    QString state, text;
  };
  // Reset goes by the default and the dot by the saved key, and both compare keys rather than
  // spellings. For capture, whose default is "num add", the value "+" is the same key, so Reset
  // and the dot stay off; "ctrl+x" differs from both and turns both on.
  const Case cases[] = {
      {"reverse", "", "", false, false, false, "empty", "Not set"},        // no default, no key
      {"reverse", "f9", "", true, true, true, "idle", "F9"},
      {"play", "enter", "num enter", false, true, false, "idle", "Enter"},  // one key in two forms
      {"capture", "+", "num add", false, true, false, "idle", "+ (Plus)"},
      {"rap", "num subtract", "subtract", false, true, false, "idle", "- (Minus)"},
      {"capture", "ctrl+x", "num add", true, true, true, "idle", "Ctrl + X"},
      {"capture", "", "num add", true, false, true, "empty", "Not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.action + " " + c.value).toStdString());
    auto row = make_row(c.action, c.value, c.saved);
    EXPECT_EQ(row->reset_btn->isEnabled(), c.reset);
    EXPECT_EQ(row->clear_btn->isEnabled(), c.clear);
    EXPECT_EQ(row->modified(), c.dot);
    EXPECT_EQ(row->dot->property("on").toString(), c.dot ? "true" : "false");
    EXPECT_EQ(row->cap->property("state").toString(), c.state);
    EXPECT_EQ(row->cap->text(), c.text);
    EXPECT_EQ(row->get_value(), c.value);
  }
  // Back to the saved key, in another form: the dot goes out again.
  auto row = make_row("play", "num enter", "num enter");
  row->set_value("f8");
  EXPECT_EQ(row->dot->property("on").toString(), "true");
  row->set_value("Enter");
  EXPECT_EQ(row->dot->property("on").toString(), "false");
  EXPECT_EQ(row->get_value(), "Enter");  // kept as given
}

TEST(HotkeyRow, ResetAsksForTheDefaultOfTheMomentClearRemovesTheKey) {
  QString layout = "full";
  // The lambda captures layout by reference, so the change between the two clicks is seen only if
  // the row looks the default up at each click: first "num add", then "backspace". A default
  // stored at construction would give "num add" twice.
  auto row = std::make_unique<HotkeyRow>("capture", "Capture & Save", "f9", "f9", [&](const QString& a) {
    return layout == "tkl" ? QString::fromStdString(hotkey_config::DEFAULT_HOTKEYS_TKL[a.toStdString()].get<std::string>())
                           : full_default(a);
  });
  QSignalSpy requested(row.get(), &HotkeyRow::requested);
  QSignalSpy changed(row.get(), &HotkeyRow::changed);
  row->reset_btn->click();
  layout = "tkl";
  row->reset_btn->click();
  ASSERT_EQ(requested.count(), 2);
  EXPECT_EQ(requested.at(0).at(0).value<HotkeyRow*>(), row.get());
  EXPECT_EQ(requested.at(0).at(1).toString(), "num add");
  EXPECT_EQ(requested.at(1).at(1).toString(), "backspace");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(row->get_value(), "f9");  // the dialog decides

  // A recorded key goes out the same way.
  row->cap->click();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier), up(QEvent::KeyRelease, Qt::Key_F7, Qt::NoModifier);
  // sendEvent delivers straight to the box and returns when it is handled, so neither keyboard
  // focus nor an event loop is needed before counting the third request.
  QApplication::sendEvent(row->cap, &down);
  QApplication::sendEvent(row->cap, &up);
  ASSERT_EQ(requested.count(), 3);
  EXPECT_EQ(requested.at(2).at(1).toString(), "f7");

  // A row whose action has no default asks for the empty key; the dialog's answer removes it.
  auto reverse = make_row("reverse", "f9", "f9");
  QSignalSpy asked(reverse.get(), &HotkeyRow::requested);
  reverse->reset_btn->click();
  ASSERT_EQ(asked.count(), 1);
  EXPECT_EQ(asked.at(0).at(1).toString(), "");
  // The test plays the dialog's part by writing the requested key back. With no key and no
  // default, neither link has anything left to do.
  reverse->set_value(asked.at(0).at(1).toString());
  EXPECT_FALSE(reverse->reset_btn->isEnabled());
  EXPECT_FALSE(reverse->clear_btn->isEnabled());

  // The count of changed was still 0 after the requests, so the single signal expected below
  // belongs to Clear.
  row->clear_btn->click();
  EXPECT_EQ(row->get_value(), "");
  EXPECT_EQ(row->cap->text(), "Not set");
  EXPECT_EQ(changed.count(), 1);
  // A cancelled recording puts the box back.
  row->set_value("f9");
  row->cap->click();
  row->cap->cancel();
  EXPECT_EQ(row->cap->property("state").toString(), "idle");
  EXPECT_EQ(row->cap->text(), "F9");
}

// Two rows as the dialog holds them: `row` asks for the key that `holder` has.
class Conflict : public ::testing::Test {
 protected:
  // Builds fresh rows and spies at each call, so a test can loop over cases without leftovers. The
  // spies are attached before begin_conflict so that they also count the signal it emits. An empty
  // value gives a row that has no key to trade.
  void open(const QString& value) {
    row = make_row("capture", value, value);
    holder = make_row("play", "enter", "enter");
    row_changed = std::make_unique<QSignalSpy>(row.get(), &HotkeyRow::changed);
    holder_changed = std::make_unique<QSignalSpy>(holder.get(), &HotkeyRow::changed);
    row->begin_conflict("enter", holder.get());
  }
  // The rows are declared before the spies, so the spies are destroyed first, while the rows they
  // watch still exist.
  std::unique_ptr<HotkeyRow> row, holder;
  std::unique_ptr<QSignalSpy> row_changed, holder_changed;
};

TEST_F(Conflict, TheNoticeOffersFixesByWhatTheRowHas) {
  struct Case {
    QString value;
    QStringList fixes;
  };
  // A swap needs a key to give in return, so the row without one is offered only the other two
  // fixes.
  const Case cases[] = {{"num add", {"Swap keys", "Take it", "Undo"}}, {"", {"Take it", "Undo"}}};
  for (const Case& c : cases) {
    open(c.value);
    EXPECT_EQ(fix_labels(*row), c.fixes);
    EXPECT_EQ(row->pending, "enter");
    EXPECT_EQ(row->get_value(), c.value);
    EXPECT_EQ(row->notice->text(), "Enter is already used by Play");
    EXPECT_EQ(row->notice->property("kind").toString(), "error");
    EXPECT_FALSE(row->notice_row->isHidden());
    EXPECT_EQ(row->cap->property("state").toString(), "conflict");
    EXPECT_EQ(row->cap->text(), "Enter");
    // Both links are on during a conflict whatever the value: "num add" is already the default and
    // "" has no key to remove, yet each can be clicked to get out of the conflict.
    EXPECT_TRUE(row->reset_btn->isEnabled());
    EXPECT_TRUE(row->clear_btn->isEnabled());
    // The box shows the pending key, but the dot goes by the stored value, which still equals the
    // saved one.
    EXPECT_FALSE(row->modified());
    EXPECT_EQ(row_changed->count(), 1);
    for (QPushButton* b : row->_fixers) EXPECT_EQ(b->objectName(), "fix");
  }
}

TEST_F(Conflict, SwapTakeAndUndo) {
  struct Case {
    QString fix;
    QString row_value, holder_value;
  };
  // The row starts with "num add" and the holder with "enter". Swap exchanges them, Take it leaves
  // the holder empty, and Undo leaves both as they were.
  const Case cases[] = {{"Swap keys", "enter", "num add"}, {"Take it", "enter", ""}, {"Undo", "num add", "enter"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fix.toStdString());
    open("num add");
    // The holder has an open conflict of its own: a fix that changes it closes that too.
    holder->begin_conflict("f7", row.get());
    // Drops the signal from opening the holder's own conflict, so the count below covers the fix
    // alone.
    holder_changed->clear();
    // A QPointer turns null when its button is destroyed, which lets the test see when the
    // deletion happens.
    QPointer<QPushButton> button = fix(*row, c.fix);
    ASSERT_TRUE(button);
    button->click();
    // The clicked button goes once control is back in the event loop.
    EXPECT_TRUE(button);
    EXPECT_TRUE(row->_fixers.empty());
    // Delivers the pending deletions by naming their event type, since a plain processEvents would
    // not carry them out here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(button);

    EXPECT_EQ(row->get_value(), c.row_value);
    EXPECT_EQ(holder->get_value(), c.holder_value);
    EXPECT_FALSE(row->pending);
    EXPECT_TRUE(row->notice_row->isHidden());
    EXPECT_EQ(row->notice->text(), "");
    EXPECT_EQ(row->cap->property("state").toString(), "idle");
    EXPECT_EQ(row->cap->text(), QString::fromStdString(hotkey_config::format_hotkey_display(c.row_value.toStdString())));
    // One signal came from opening the conflict and one from the fix; Undo emits too, although the
    // value stays the same.
    EXPECT_EQ(row_changed->count(), 2);
    const bool holder_touched = c.fix != "Undo";
    EXPECT_EQ(holder_changed->count(), holder_touched ? 1 : 0);
    EXPECT_EQ(holder->pending.has_value(), !holder_touched);
    EXPECT_EQ(holder->notice_row->isHidden(), holder_touched);
  }
}

TEST_F(Conflict, ClearClosesItAndANewNoticeReplacesIt) {
  open("num add");
  row->show_notice("Esc is reserved by the system", "warn", {{"One", [] {}}});
  EXPECT_EQ(row->notice->property("kind").toString(), "warn");
  EXPECT_EQ(fix_labels(*row), QStringList{"One"});
  EXPECT_EQ(row->pending, "enter");  // a notice leaves the pending key alone
  // Removes only the buttons: the text and the visible notice stay until the conflict itself is
  // closed.
  row->clear_notice_widgets();
  EXPECT_TRUE(row->_fixers.empty());
  EXPECT_EQ(row->notice->text(), "Esc is reserved by the system");
  EXPECT_FALSE(row->notice_row->isHidden());

  // Clear works on the row's own key and drops the pending one, so the holder keeps "enter".
  row->clear_btn->click();
  EXPECT_EQ(row->get_value(), "");
  EXPECT_FALSE(row->pending);
  EXPECT_TRUE(row->notice_row->isHidden());
  EXPECT_EQ(row->cap->text(), "Not set");
  EXPECT_EQ(holder->get_value(), "enter");
}

}  // namespace
}  // namespace vorlix::hotkey_editor_qt
