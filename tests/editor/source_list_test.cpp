// The clip library list under the offscreen platform: the row geometry, clicks on the row
// buttons (completed, cancelled, doubled, other buttons), the preview mark by pixel probe
// and the drag payload's bytes.
#include "editor/source_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>

#include "editor/support/qt_printers.h"
#include "editor/trim_editor.h"
#include "editor/support/widget_events.h"

using namespace vorlix::trim_editor;
using json = nlohmann::ordered_json;
namespace test = vorlix::test;

namespace {

// Checks how the clip library list lays out, paints, clicks and drags its rows. Two plain tests
// call _row_buttons and library_drag_payload directly; the others share the Library fixture, which
// shows a real two-row list and spies on its two request signals. Mouse events go to the viewport
// at points computed with the same _row_buttons that the geometry test pins to fixed numbers, so
// clicks alone would not reveal a shifted button. Outcomes are read from signal counts, list
// state, painted pixels and the QDrag object.
TEST(SourceListRow, ButtonGeometry) {
  for (const QPoint origin : {QPoint(0, 0), QPoint(5, 57), QPoint(241, 5)}) {
    const auto [play, add] = _row_buttons(QRect(origin, QSize(236, 52)));
    const int L = origin.x(), T = origin.y();
    // Offsets count from the right edge: add starts 35 before it (236 - 35 = 201, and 100 - 35 =
    // 65 below), play 32 further left. Vertically, QRect's integer centre of a 52 high row is 25,
    // and 25 - 13 gives 12.
    EXPECT_EQ(play, QRect(L + 169, T + 12, 26, 26));
    EXPECT_EQ(add, QRect(L + 201, T + 12, 26, 26));
  }
  // An odd height: the middle line by integer division.
  EXPECT_EQ(_row_buttons(QRect(0, 0, 100, 47)).second, QRect(65, 10, 26, 26));
}

TEST(SourceListRow, DragPayloadIsOneAsciiLineInMemberOrder) {
  // Filled out of order on purpose: ordered_json keeps insertion order, so the expected text shows
  // that the payload imposes its own. The emoji lies beyond 16 bits and becomes a surrogate pair.
  json entry;
  entry["path"] = "/home/user/Z\u00e9ro/\U0001F600 \"x\"\\slot1.wav";
  entry["duration"] = 3.2;
  entry["slot"] = 1;
  entry["profile"] = 4;
  EXPECT_EQ(library_drag_payload(entry).toStdString(),
            R"({"profile": 4, "slot": 1, "path": "/home/user/Z\u00e9ro/\ud83d\ude00 \"x\"\\slot1.wav", "duration": 3.2})");
  json round;
  round["profile"] = 1;
  round["slot"] = 0;
  round["path"] = "p";
  // The sum is not exactly 0.3, so the digits must survive in full.
  round["duration"] = 0.1 + 0.2;
  EXPECT_EQ(library_drag_payload(round).toStdString(),
            R"({"profile": 1, "slot": 0, "path": "p", "duration": 0.30000000000000004})");
}

class Library : public ::testing::Test {
 protected:
  SourceList list;
  // The spies connect to list while being constructed, so list has to be declared before them.
  QSignalSpy adds{&list, &SourceList::add_requested};
  QSignalSpy previews{&list, &SourceList::preview_requested};

  void SetUp() override {
    // Row index and slot differ by one: row 0 holds slot 1, row 1 holds slot 2.
    for (int slot : {1, 2}) {
      auto* item = new QListWidgetItem;
      json e;
      e["profile"] = 2;
      e["slot"] = slot;
      e["path"] = "/data/slot" + std::to_string(slot) + ".wav";
      e["duration"] = 1.5;
      item->setData(ENTRY_ROLE, QVariant::fromValue(e));
      QVariantList peaks;
      for (int i = 0; i < 40; ++i) peaks << 0.5;
      item->setData(PEAKS_ROLE, peaks);
      item->setData(Qt::SizeHintRole, QSize(236, 52));
      list.addItem(item);
    }
    list.resize(600, 140);
    list.show();
    // Lets the show and layout events run before a test asks for row rectangles.
    QApplication::processEvents();
  }
  QWidget& vp() { return *list.viewport(); }
  // visualItemRect answers in viewport coordinates, which is why the events are sent to vp() and
  // not to the list.
  QRect row(int i) { return list.visualItemRect(list.item(i)); }
  QPoint play(int i) { return _row_buttons(row(i)).first.center(); }
  QPoint add(int i) { return _row_buttons(row(i)).second.center(); }
  int slot_of(const QSignalSpy& spy, int call) { return spy.at(call).at(0).value<json>()["slot"].get<int>(); }
};

TEST_F(Library, ClicksCountOnlyWhenPressAndReleaseMeetOnOneButton) {
  ASSERT_EQ(row(0).size(), QSize(236, 52));
  // Row 1 is made current so that a press on row 0's button would betray itself by moving the
  // selection.
  list.setCurrentRow(1);
  test::press(vp(), add(0));
  EXPECT_TRUE(list._pressed);
  test::release(vp(), add(0));
  ASSERT_EQ(adds.count(), 1);
  EXPECT_EQ(slot_of(adds, 0), 1);
  EXPECT_FALSE(list._pressed);
  EXPECT_EQ(list.currentRow(), 1);  // a button press leaves the selection alone
  EXPECT_TRUE(list.item(1)->isSelected());

  const std::pair<const char*, QPoint> cancelled[] = {
      {"on the play button", play(0)}, {"on another row's add", add(1)}, {"beside the rows", QPoint(590, 130)}};
  for (const auto& [where, at] : cancelled) {
    SCOPED_TRACE(where);
    test::press(vp(), add(0));
    test::release(vp(), at);
    EXPECT_FALSE(list._pressed);
  }
  EXPECT_EQ(adds.count(), 1);
  EXPECT_EQ(previews.count(), 0);

  // Held on play, moved away and back: the preview still counts.
  test::press(vp(), play(1));
  // Moving off the button keeps the press pending; only the place of the release decides.
  test::move_to(vp(), QPoint(590, 130));
  EXPECT_TRUE(list._pressed);
  test::release(vp(), play(1));
  ASSERT_EQ(previews.count(), 1);
  EXPECT_EQ(slot_of(previews, 0), 2);
}

TEST_F(Library, OtherButtonsAndDoubleClicks) {
  // The right button goes to the view: it selects, it asks for nothing.
  test::press(vp(), add(0), Qt::RightButton);
  test::release(vp(), add(0), Qt::RightButton);
  EXPECT_FALSE(list._pressed);
  EXPECT_EQ(adds.count(), 0);
  EXPECT_EQ(list.currentRow(), 0);

  // Qt's own order for a double click: the second press arrives as MouseButtonDblClick. A button
  // must treat it as a press, giving two requests per double click.
  auto double_click = [this](QPoint at) {
    test::press(vp(), at);
    test::release(vp(), at);
    test::send_mouse(vp(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    test::release(vp(), at);
  };
  double_click(add(1));
  EXPECT_EQ(adds.count(), 2);
  double_click(play(0));
  EXPECT_EQ(previews.count(), 2);
  // At (60, 5) the point is left of play (169) and above both buttons (12).
  double_click(row(1).topLeft() + QPoint(60, 5));  // the row body
  EXPECT_EQ(adds.count(), 2);
  EXPECT_EQ(previews.count(), 2);
  EXPECT_EQ(list.currentRow(), 1);
}

TEST_F(Library, PreviewMarkAndHover) {
  auto probe = [this](QPoint p) { return test::painted(vp()).pixelColor(p); };
  // QRectF gives the true centre, 13 into the 26 wide button, where QRect::center() would round
  // down to 12.
  const QPointF c = QRectF(_row_buttons(row(0)).first).center();
  const QPoint left_bar(static_cast<int>(c.x() - 3.5), static_cast<int>(c.y()));
  const QPoint inside_triangle(static_cast<int>(c.x() + 1), static_cast<int>(c.y()));

  EXPECT_EQ(probe(inside_triangle), QColor("#b0b0b0"));
  list.set_playing("/data/slot1.wav");
  EXPECT_EQ(probe(left_bar), QColor("#39FF14"));
  EXPECT_NE(probe(inside_triangle), QColor("#39FF14"));  // the gap of the pause sign
  EXPECT_NE(test::painted(vp()).pixelColor(QRectF(_row_buttons(row(1)).first).center().toPoint() + QPoint(1, 0)),
            QColor("#39FF14"));
  list.set_playing(QString());
  test::move_to(vp(), play(0), Qt::NoButton);
  EXPECT_EQ(probe(inside_triangle), QColor("#ffffff"));
  // The leave goes to the list itself, not its viewport; its handling must reset _hover and
  // repaint the button in the idle colour.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&list, &leave);
  EXPECT_EQ(list._hover, QPoint(-1, -1));
  EXPECT_EQ(probe(inside_triangle), QColor("#b0b0b0"));
}

TEST_F(Library, ADragCarriesTheCurrentEntryInOneFormat) {
  QStringList formats;
  QByteArray payload;
  list.setCurrentRow(-1);
  list.startDrag(Qt::CopyAction);
  EXPECT_FALSE(list.findChild<QDrag*>());  // no current row, no drag
  list.setCurrentRow(1);
  // The offscreen platform ends a drag at once; the drag object stays until the event loop
  // deletes it.
  list.startDrag(Qt::CopyAction | Qt::MoveAction);
  // The drag is found as a child of the list, so this relies on startDrag making the list its
  // parent.
  auto* drag = list.findChild<QDrag*>();
  ASSERT_TRUE(drag);
  formats = drag->mimeData()->formats();
  payload = drag->mimeData()->data(QString::fromLatin1(MIX_MIME));
  EXPECT_FALSE(drag->pixmap().isNull());
  EXPECT_EQ(drag->hotSpot(), QPoint(drag->pixmap().width() / 2, drag->pixmap().height() / 2));
  // Move was offered to startDrag too, but the drag narrows it to copy, so a drop target cannot
  // ask for the row's removal.
  EXPECT_EQ(drag->supportedActions(), Qt::CopyAction);
  EXPECT_EQ(formats, QStringList{QString::fromLatin1(MIX_MIME)});
  EXPECT_EQ(payload.toStdString(), R"({"profile": 2, "slot": 2, "path": "/data/slot2.wav", "duration": 1.5})");
  EXPECT_EQ(list.count(), 2);  // the row stays
}

}  // namespace
