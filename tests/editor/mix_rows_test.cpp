// The remix lab's piece rows on the offscreen platform: the rows and their controls, the
// trim view, in-place refreshes, the badge's drag threshold, drop positions and the checks a
// drop passes, the drop marker and the row looks.
#include "editor/mix_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QPointer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "editor/mini_wave.h"
#include "editor/support/mix_clips.h"
#include "editor/support/qt_printers.h"
#include "editor/support/widget_events.h"
#include "editor/trim_editor.h"
#include "editor/waveform_widget.h"
#include "kit/popup_kit_buttons.h"

using namespace vorlix::trim_editor;
using vorlix::test::deliver_drag;
using vorlix::test::mime;
using vorlix::test::tone_piece;

namespace {

// The connected lambdas capture this, so a Rows has to stay at the address where it was built. The
// signals land in seen in the order they were emitted, which lets a test compare a whole run of
// clicks with one list.
struct Rows {
  MixRows rows;
  QStringList seen;  // every signal as "name(args)"

  explicit Rows(int n, int sel = -1) {
    const char* labels[] = {"THIS CLIP", "P3 \u00b7 SLOT 5", "P1 \u00b7 SLOT 0", "P2 \u00b7 SLOT 9"};
    // Piece i is 1.0 + i seconds long, so rows 0 to 3 last 1 to 4 s. The labels repeat after four:
    // in a list of five, row 4 has row 0's label but lasts 5 s.
    for (int i = 0; i < n; ++i) rows.segments.push_back(tone_piece(QString::fromUtf8(labels[i % 4]), 1.0 + i));
    rows.sel = sel;
    // The list is made tall because the drop and marker tests aim at heights inside it, such as
    // rows.height() - 1 for a point below the last row.
    rows.resize(640, 1400);
    rows.show();
    rows.refresh();
    settle();
    // The log is connected after the first build, so whatever that build emits goes unrecorded. A
    // test that wants to see a build stay quiet has to call refresh() again.
    auto log = [this](const QString& s) { seen << s; };
    QObject::connect(&rows, &MixRows::selected, [=](int i) { log(QString("selected(%1)").arg(i)); });
    QObject::connect(&rows, &MixRows::removed, [=](int i) { log(QString("removed(%1)").arg(i)); });
    QObject::connect(&rows, &MixRows::moved, [=](int a, int b) { log(QString("moved(%1,%2)").arg(a).arg(b)); });
    QObject::connect(&rows, &MixRows::effect_changed,
                     [=](int i, const std::string& k) { log(QString("effect(%1,%2)").arg(i).arg(k.c_str())); });
    QObject::connect(&rows, &MixRows::play_piece, [=](int i) { log(QString("play(%1)").arg(i)); });
    QObject::connect(&rows, &MixRows::reset_piece, [=](int i) { log(QString("reset(%1)").arg(i)); });
    QObject::connect(&rows, &MixRows::trim_changed,
                     [=](double a, double b) { log(QString("trim(%1,%2)").arg(a).arg(b)); });
    QObject::connect(&rows, &MixRows::volume_changed,
                     [=](int i, int v) { log(QString("volume(%1,%2)").arg(i).arg(v)); });
    QObject::connect(&rows, &MixRows::reordered, [=](int a, int b) { log(QString("reordered(%1,%2)").arg(a).arg(b)); });
    // An ordered_json keeps its keys in insertion order, so the dumped text can be compared
    // literally, key order included.
    QObject::connect(&rows, &MixRows::library_dropped, [=](const nlohmann::ordered_json& e, int i) {
      log(QString("library(%1,%2)").arg(QString::fromStdString(e.dump())).arg(i));
    });
  }

  // Lays out and deletes the rows of earlier rebuilds.
  void settle() {
    // processEvents() does not deliver a deleteLater() posted at this loop level, so the deferred
    // deletes are sent by hand. They go first, so that the layout pass and later findChildren()
    // calls meet the current rows alone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Activating the layout sets the row geometry now instead of at a later layout request;
    // centre() and the pixel checks read that geometry.
    rows.layout()->activate();
    QApplication::processEvents();
  }

  // at() throws on a bad index, and a negative i becomes a huge size_t and throws as well, so a
  // wrong row number ends the test with an error instead of reading past the vector.
  QFrame* row(int i) { return rows._rows.at(static_cast<std::size_t>(i)); }
  // The lookup goes by the exact text, and texts change with state (Trim or Done, Play or Stop),
  // so finding a button also proves the state of its row. The result is null when no button
  // matches.
  QPushButton* button(int i, const QString& text) {
    for (QPushButton* b : row(i)->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QComboBox* picker(int i) { return row(i)->findChild<QComboBox*>(); }
  QSlider* slider(int i) { return row(i)->findChild<QSlider*>(); }
  // Height of row i's centre, in the list.
  int centre(int i) { return row(i)->geometry().center().y(); }
};

TEST(MixRowsTest, EmptyListShowsTheNoticeAndNoRow) {
  Rows r(0);
  const QList<QLabel*> labels = r.rows.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), "Nothing here yet.\nPress  +  on a clip on the left, or drag one in here.");
  EXPECT_EQ(labels[0]->minimumHeight(), 120);
  EXPECT_TRUE(r.rows._rows.empty());
  // With no such row, row_widget() hands back the list itself, so its result is a usable widget
  // even for an empty list.
  EXPECT_EQ(r.rows.row_widget(0), &r.rows);
  r.rows.update();  // only repaints
  EXPECT_EQ(r.rows.findChildren<QLabel*>().size(), 1);
}

TEST(MixRowsTest, RowControlsFollowTheirPlaceAndTheOpenRow) {
  {
    // A single row is first and last at once, so neither arrow has anywhere to move it. The inner
    // block ends this list before the next one is built.
    Rows one(1);
    EXPECT_FALSE(one.button(0, QString::fromUtf8("\u25B2"))->isEnabled());
    EXPECT_FALSE(one.button(0, QString::fromUtf8("\u25BC"))->isEnabled());
  }
  Rows r(4, 2);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.row(i)->findChild<QLabel*>(QStringLiteral("badge"))->text(), QString::number(i + 1));
    EXPECT_EQ(r.button(i, QString::fromUtf8("\u25B2"))->isEnabled(), i > 0);
    EXPECT_EQ(r.button(i, QString::fromUtf8("\u25BC"))->isEnabled(), i < 3);
    EXPECT_EQ(r.row(i)->findChild<WaveformWidget*>() != nullptr, i == 2);
  }
  EXPECT_EQ(r.rows.row_widget(3), r.row(3));
  EXPECT_EQ(r.rows.row_widget(4), &r.rows);
  // Both ends of the range fall back to the list: 4 is one past the last of four rows, and -1 is
  // the value that sel takes when no row is open.
  EXPECT_EQ(r.rows.row_widget(-1), &r.rows);
  QPushButton* done = r.button(2, "Done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->property("on").toString(), "true");
  EXPECT_EQ(r.button(1, "Trim")->property("on").toString(), "false");
  // Clicks only report here: no connected handler changes sel or the pieces. Row 2 therefore stays
  // open after Done, and its Reset piece button can still be found further down. Done asks for
  // selected(-1), while Trim on row 1 asks for selected(1).
  done->click();
  r.button(1, "Trim")->click();
  r.button(3, "Play")->click();
  r.button(1, QString::fromUtf8("\u25B2"))->click();
  r.button(1, QString::fromUtf8("\u25BC"))->click();
  r.row(0)->findChild<vorlix::popup_kit::detail::CloseX*>()->click();
  r.button(2, "Reset piece")->click();
  EXPECT_EQ(r.seen, (QStringList{"selected(-1)", "selected(1)", "play(3)", "moved(1,0)", "moved(1,2)", "removed(0)",
                                 "reset(2)"}));
}

TEST(MixRowsTest, EffectAndVolumeControls) {
  Rows r(3);
  r.rows.segments[1]->volume = 150;
  // An effect key the picker does not list must still give a valid choice: the row shows entry 0,
  // whose data is "none", and reports no change.
  r.rows.segments[2]->effect = "no_such_effect";
  r.rows.segments[0]->effect = "echo";
  r.rows.refresh();
  r.settle();
  EXPECT_TRUE(r.seen.isEmpty()) << "building rows emits nothing";
  QComboBox* fx = r.picker(0);
  ASSERT_EQ(fx->count(), 9);
  EXPECT_EQ(fx->currentText(), "Echo");
  EXPECT_EQ(fx->size(), QSize(124, 28));
  EXPECT_EQ(r.picker(2)->currentIndex(), 0);
  EXPECT_EQ(r.picker(2)->currentData().toString(), "none");
  // Picking the item already shown emits again.
  emit fx->activated(fx->currentIndex());
  // QComboBox emits activated for a user's pick, not for setCurrentIndex(), so the test emits it
  // itself. The log holds a single effect(0,pitch_up), which shows that the change made by code
  // reported nothing.
  fx->setCurrentIndex(1);
  emit fx->activated(1);

  QSlider* vol = r.slider(1);
  EXPECT_EQ(vol->value(), 150);
  EXPECT_EQ(vol->maximum(), 200);
  // Finds the volume label by its trailing percent sign. An empty string means the row has no such
  // label, and that fails the comparisons below.
  auto pct = [&](int i) {
    for (QLabel* l : r.row(i)->findChildren<QLabel*>())
      if (l->text().endsWith('%')) return l->text();
    return QString();
  };
  EXPECT_EQ(pct(1), "150%");
  QString shown_at_emit;
  // The slot runs inside setValue(), so it reads the label at the moment of the signal. Reading it
  // after setValue() returned could not tell which of the two came first.
  QObject::connect(&r.rows, &MixRows::volume_changed, [&] { shown_at_emit = pct(1); });
  vol->setValue(0);
  EXPECT_EQ(shown_at_emit, "0%") << "the label changes before the signal";
  EXPECT_EQ(r.seen, (QStringList{"effect(0,echo)", "effect(0,pitch_up)", "volume(1,0)"}));
}

TEST(MixRowsTest, NameLabelAndTrimView) {
  Rows r(2);
  // The end lies past the piece's 1.0 s. The name label shows the length there really is, 1.00s,
  // while the info line prints the end as it is stored, 2.50s.
  r.rows.segments[0]->end = 2.5;
  r.rows.segments[1]->start = 0.5;
  r.rows.sel = 0;
  r.rows.refresh();
  r.settle();
  const QString name = r.rows._len_lbls[0]->text();
  EXPECT_EQ(name,
            "<span style='color:#e8e8e8; font-size:12px; font-weight:bold;'>This Clip</span><br>"
            "<span style='color:#9a9e9a; font-size:11px;'>1.00s</span>");
  EXPECT_TRUE(r.rows._len_lbls[1]->text().contains(QString::fromUtf8("P3 \u00b7 Slot 5")));
  ASSERT_TRUE(r.rows._info_lbl);
  ASSERT_TRUE(r.rows.edit_wave);
  EXPECT_EQ(r.rows.edit_wave->height(), 96);
  EXPECT_DOUBLE_EQ(r.rows.edit_wave->duration, 1.0);
  EXPECT_FALSE(r.rows.edit_wave->show_playback_line);
  EXPECT_EQ(r.rows._info_lbl->text(), QString::fromUtf8("Keeping 0.00s \u2192 2.50s"));
  // The signal carries the two times and no row index: the trim view exists in the open row alone,
  // so sel already says which piece is meant.
  emit r.rows.edit_wave->trim_changed(0.25, 0.75);
  EXPECT_EQ(r.seen, QStringList{"trim(0.25,0.75)"});

  // Value changes refresh in place: an effect that changes the length shows in the label.
  r.rows.segments[0]->start = 0.25;
  r.rows.segments[0]->end = 0.75;
  r.rows.segments[0]->effect = "echo";
  r.rows.set_info(*r.rows.segments[0]);
  r.rows.update();
  EXPECT_EQ(r.rows._info_lbl->text(), QString::fromUtf8("Keeping 0.25s \u2192 0.75s"));
  // The "s<" ties the match to the end of the figure, where the closing span tag follows, so the
  // complete length has to agree and not just its first digits.
  EXPECT_TRUE(r.rows._len_lbls[0]->text().contains(QString::number(r.rows.segments[0]->out_length(), 'f', 2) + "s<"));
  // The trim alone would give 0.75 - 0.25 = 0.5 s. Without this check, the one above would also
  // pass if echo left the length as it was.
  EXPECT_NE(r.rows.segments[0]->out_length(), 0.5);

  r.rows.sel = -1;
  r.rows.refresh();
  // Closing the row has to null the pointer along with the label, because set_info() below is
  // called with no trim view in place.
  EXPECT_EQ(r.rows._info_lbl, nullptr);
  r.rows.set_info(*r.rows.segments[1]);  // no trim view: nothing, no error
  // Labels past the pieces stay as they are.
  r.rows.segments.pop_back();
  // One piece is left but there are still two labels, as no refresh() has run since the pop.
  // refresh_info() must stop at the shorter of the two lists.
  const QString kept = r.rows._len_lbls[1]->text();
  r.rows.refresh_info();
  EXPECT_EQ(r.rows._len_lbls[1]->text(), kept);
}

TEST(MixRowsTest, RemoveCrossRebuildingTheListTouchesNoDeletedRow) {
  Rows r(3);
  // The handler rebuilds the list while the cross inside the doomed row is still handling its
  // click. Deleting that row at once would destroy the button under its own mouse event, so
  // refresh() has to defer the deletion.
  QObject::connect(&r.rows, &MixRows::removed, [&](int i) {
    r.rows.segments.erase(r.rows.segments.begin() + i);
    r.rows.refresh();
  });
  QPointer<QFrame> old = r.row(1);
  auto* cross = r.row(1)->findChild<vorlix::popup_kit::detail::CloseX*>();
  QTest::mouseClick(cross, Qt::LeftButton);
  EXPECT_TRUE(old) << "deletion waits for the event loop";
  r.settle();
  EXPECT_FALSE(old);
  ASSERT_EQ(r.rows._rows.size(), 2u);
  // findChildren() also counts rows that still wait for deletion, so this holds only after
  // settle().
  EXPECT_EQ(r.rows.findChildren<QFrame*>(QStringLiteral("mixrow")).size(), 2);
  EXPECT_EQ(r.row(1)->findChild<QLabel*>(QStringLiteral("badge"))->text(), "2");
}

TEST(MixRowsTest, PlayStopTextsAndHighlightsSurviveARebuild) {
  Rows r(3);
  r.rows.set_piece_playing(2);
  EXPECT_EQ(r.button(2, "Stop"), r.rows._play_btns[2]);
  EXPECT_EQ(r.rows._play_btns[0]->text(), "Play");
  // The playing row and the playing piece are separate states: row 1 is highlighted while row 2
  // shows Stop. A rebuild has to restore both.
  r.rows.set_playing(1);
  r.rows.refresh();
  EXPECT_EQ(r.rows._play_btns[2]->text(), "Stop");
  EXPECT_EQ(r.row(1)->property("active").toString(), "true");
  EXPECT_EQ(r.row(0)->property("active").toString(), "false");
  r.rows.set_piece_playing(-1);
  for (QPushButton* b : r.rows._play_btns) EXPECT_EQ(b->text(), "Play");

  // An unchanged write restyles nothing: a property set behind its back stays.
  r.row(0)->setProperty("active", "marker");
  r.rows.setProperty("playing", 1);
  EXPECT_EQ(r.row(0)->property("active").toString(), "marker");
  // Going from 1 to 2 also rewrites row 0, which is neither the old nor the new playing row, so a
  // real change sets the property beyond the two rows it concerns.
  r.rows.setProperty("playing", 2);
  EXPECT_EQ(r.rows.playing(), 2);
  EXPECT_EQ(r.row(0)->property("active").toString(), "false");
}

// Row 1 is open and playing at once, and the two looks are merged: the border comes from the open
// state, the fill from the playing one. Row 0 has neither and gives the plain colours.
TEST(MixRowsTest, SelectedAndPlayingRowShowsTheOpenBorderOnThePlayingBackground) {
  Rows r(3, 1);
  r.rows.set_playing(1);
  const struct {
    int row;
    QColor border, fill;
  } cases[] = {
      {0, QColor("#242724"), QColor("#131513")},
      {1, QColor("#2f7a22"), QColor("#151a15")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    QFrame* row = r.row(c.row);
    const QImage img = vorlix::test::painted(*row);
    const int mid = row->height() / 2;
    // The last column lies in the border and the fourth from the right already in the fill.
    // Sampling at half height keeps clear of the corners.
    EXPECT_EQ(QColor(img.pixel(row->width() - 1, mid)), c.border);
    EXPECT_EQ(QColor(img.pixel(row->width() - 4, mid)), c.fill);
  }
  // Row 2 plays without being open, so here the playing look also supplies the border. The change
  // shows without a refresh().
  r.rows.set_playing(2);
  const QImage playing = vorlix::test::painted(*r.row(2));
  EXPECT_EQ(QColor(playing.pixel(r.row(2)->width() - 1, r.row(2)->height() / 2)), QColor("#39FF14"));
}

TEST(MixRowsTest, BadgeStartsARowDragAfterMoreThanSixPixels) {
  struct Case {
    Qt::MouseButton button;
    QPoint by;
    bool drags;
  };
  // The distance is the sum of both axes and must exceed 6: (3,3) and (0,6) give 6 and do not
  // drag, while (4,3) and (-7,0) give 7 and do. The right button does not drag even at 40.
  const Case cases[] = {
      {Qt::LeftButton, {3, 3}, false},
      {Qt::LeftButton, {0, 6}, false},
      {Qt::LeftButton, {4, 3}, true},
      {Qt::LeftButton, {-7, 0}, true},
      {Qt::RightButton, {20, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by.x() * 100 + c.by.y());
    Rows r(3);
    auto* badge = r.row(1)->findChild<detail::RowHandle*>();
    ASSERT_TRUE(badge);
    // The offscreen drag ends at once; the cleared marker shows that begin_row_drag ran.
    r.rows._drop_idx = 2;
    vorlix::test::press(*badge, {10, 10}, c.button);
    vorlix::test::move_to(*badge, QPoint(10, 10) + c.by, c.button);
    EXPECT_EQ(r.rows._drop_idx == -1, c.drags);
    // A press that turned into a drag is already over for the badge, so _down must be cleared
    // before the release arrives. In the other cases the release clears it.
    EXPECT_FALSE(badge->_down && c.drags);
    vorlix::test::release(*badge, QPoint(10, 10) + c.by, c.button);
    EXPECT_FALSE(badge->_down);
  }
}

TEST(MixRowsTest, DropPositionsGiveTheInsertionIndex) {
  Rows r(5);
  // An event sent by hand has no drag behind it, so the test names the source itself. Row drags
  // are taken when they come from this very list.
  r.rows.drag_source = [&](const QDropEvent*) -> QObject* { return &r.rows; };
  const auto row2 = mime(MIX_ROW_MIME, "2");
  struct Case {
    const char* name;
    int y;
    const char* seen;
  };
  // The second number counts gaps in the list as it stands before the move: 0 is above the first
  // row, 5 below the last of five. Dropping row 2 on its own halves gives 2 or 3, the gaps on its
  // two sides, and is still reported. A point exactly on a centre belongs to the upper half, so
  // row 3's centre gives 3 and not 4.
  const Case cases[] = {
      {"lower half of row 4", r.centre(4) + 5, "reordered(2,5)"},
      {"upper half of its own row", r.centre(2) - 5, "reordered(2,2)"},
      {"lower half of its own row", r.centre(2) + 5, "reordered(2,3)"},
      {"upper half of the next row", r.centre(3) - 5, "reordered(2,3)"},
      {"exactly on row 3's centre", r.centre(3), "reordered(2,3)"},
      {"above the first row", 0, "reordered(2,0)"},
      {"below the last row", r.rows.height() - 1, "reordered(2,5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.seen.clear();
    EXPECT_TRUE(deliver_drag(r.rows, QEvent::Drop, {50, c.y}, row2.get()));
    EXPECT_EQ(r.seen, QStringList{c.seen});
    EXPECT_EQ(r.rows._drop_idx, -1);
  }
  // A drag carrying both formats counts as a row drag.
  const auto both = mime(MIX_ROW_MIME, "1");
  both->setData(QString::fromLatin1(MIX_MIME), R"({"profile":1,"slot":1})");
  r.seen.clear();
  EXPECT_TRUE(deliver_drag(r.rows, QEvent::Drop, {50, 0}, both.get()));
  EXPECT_EQ(r.seen, QStringList{"reordered(1,0)"});
}

TEST(MixRowsTest, LibraryDropsFromTheEditorsOwnLibraryWithThePathRebuilt) {
  Rows empty(0);
  QObject library;
  empty.rows.library_source = &library;
  // The file is chosen by profile and slot alone: the path in the payload is overwritten with this
  // function's result. The key keeps its place, and duration passes through unchanged.
  empty.rows.slot_path = [](int p, int s) {
    return std::filesystem::path("/data/profile_" + std::to_string(p) + "_data/slot" + std::to_string(s) + ".wav");
  };
  empty.rows.drag_source = [&](const QDropEvent*) -> QObject* { return &library; };
  const auto clip = mime(MIX_MIME, R"({"profile":3,"slot":5,"path":"/etc/passwd","duration":2.5})");
  EXPECT_TRUE(deliver_drag(empty.rows, QEvent::DragMove, {50, 300}, clip.get()));
  // With no rows to compare against, a point at height 300 still gives index 0, the only gap an
  // empty list has.
  EXPECT_EQ(empty.rows._drop_idx, 0);
  EXPECT_TRUE(deliver_drag(empty.rows, QEvent::Drop, {50, 300}, clip.get()));
  EXPECT_EQ(empty.seen,
            QStringList{R"(library({"profile":3,"slot":5,"path":"/data/profile_3_data/slot5.wav","duration":2.5},0))"});
}

TEST(MixRowsTest, RefusedDropsPrintTheReasonAndChangeNothing) {
  Rows r(3);
  QObject library, stranger;
  r.rows.library_source = &library;
  // The lambda below reads this variable by reference, so each case switches the sender by
  // assigning it.
  QObject* source = &r.rows;
  r.rows.drag_source = [&](const QDropEvent*) { return source; };
  struct Case {
    const char* name;
    const char* format;
    QByteArray payload;
    QObject* from;
  };
  // Three rows make 0 to 2 the valid row numbers, so "3" is the first one refused. Profiles run
  // from 1 to 9 and slots from 0 to 9, and both must be whole JSON numbers: text, 1.5 and true are
  // refused. The library cases come from the right source, so it is the payload that fails them.
  const Case cases[] = {
      {"empty row payload", MIX_ROW_MIME, "", &r.rows},
      {"negative row", MIX_ROW_MIME, "-1", &r.rows},
      {"row with letters", MIX_ROW_MIME, "3x", &r.rows},
      {"row past the end", MIX_ROW_MIME, "3", &r.rows},
      {"huge row", MIX_ROW_MIME, "99999999999999999999999", &r.rows},
      {"row not UTF-8", MIX_ROW_MIME, "\xff\xfe", &r.rows},
      {"not JSON", MIX_MIME, "{profile:1", &library},
      {"not an object", MIX_MIME, "[1,2]", &library},
      {"library not UTF-8", MIX_MIME, "{\"profile\":1,\"slot\":\xff}", &library},
      {"no profile", MIX_MIME, R"({"slot":1})", &library},
      {"profile as text", MIX_MIME, R"({"profile":"1","slot":1})", &library},
      {"profile 0", MIX_MIME, R"({"profile":0,"slot":1})", &library},
      {"profile 10", MIX_MIME, R"({"profile":10,"slot":1})", &library},
      {"profile 1.5", MIX_MIME, R"({"profile":1.5,"slot":1})", &library},
      {"slot 10", MIX_MIME, R"({"profile":1,"slot":10})", &library},
      {"slot missing", MIX_MIME, R"({"profile":1,"path":"/tmp/x.wav"})", &library},
      {"slot true", MIX_MIME, R"({"profile":1,"slot":true})", &library},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source = c.from;
    const auto data = mime(c.format, c.payload);
    // The marker is set beforehand so that the -1 checked below proves that a refused drop clears
    // it.
    r.rows._drop_idx = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(deliver_drag(r.rows, QEvent::Drop, {50, 10}, data.get()));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // rfind() with position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(printed.rfind("[MIX] drop failed: ", 0), 0u) << printed;
    // The reason has to stay on one line, also for payloads that are not valid UTF-8.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(r.rows._drop_idx, -1);
    EXPECT_TRUE(r.seen.isEmpty());
  }
  // A drag that another program or another widget started is not even taken in: no marker
  // while it moves, no drop.
  const struct {
    const char* name;
    const char* format;
    QObject* from;
  } strangers[] = {
      {"row from elsewhere", MIX_ROW_MIME, &stranger},
      {"library clip from another program", MIX_MIME, nullptr},
      {"library clip from another widget", MIX_MIME, &stranger},
      {"row from the library", MIX_ROW_MIME, &library},
  };
  for (const auto& c : strangers) {
    SCOPED_TRACE(c.name);
    source = c.from;
    const auto data = mime(c.format, c.format == MIX_MIME ? R"({"profile":1,"slot":1})" : "1");
    // The move is tried before the drop because moving is what would show a marker; _drop_idx is
    // still -1 from the case before.
    EXPECT_FALSE(deliver_drag(r.rows, QEvent::DragMove, {50, 10}, data.get()));
    EXPECT_EQ(r.rows._drop_idx, -1);
    EXPECT_FALSE(deliver_drag(r.rows, QEvent::Drop, {50, 10}, data.get()));
    EXPECT_TRUE(r.seen.isEmpty());
  }
  // Nor a drag of another format.
  source = &r.rows;
  const auto text = mime("text/plain", "1");
  EXPECT_FALSE(deliver_drag(r.rows, QEvent::DragEnter, {50, 10}, text.get()));
}

TEST(MixRowsTest, MarkerSitsInTheGapOrUnderTheLastRow) {
  Rows r(3);
  r.rows.drag_source = [&](const QDropEvent*) -> QObject* { return &r.rows; };
  const auto row = mime(MIX_ROW_MIME, "0");
  const QColor green("#39FF14");
  EXPECT_TRUE(deliver_drag(r.rows, QEvent::DragMove, {50, r.rows.height() - 2}, row.get()));
  EXPECT_EQ(r.rows._drop_idx, 3);
  QImage img = vorlix::test::painted(r.rows);
  // The marker for index 3 has no row below it, so it is drawn just under the last one, and 4 px
  // past the bottom edge falls inside the line.
  const int under = r.row(2)->geometry().bottom() + 4;
  EXPECT_EQ(QColor(img.pixel(20, under)), green);
  // In a list 640 px wide this is column 631, still on the line; column 637 below lies in the last
  // six, which stay free.
  EXPECT_EQ(QColor(img.pixel(r.rows.width() - 9, under)), green);
  EXPECT_NE(QColor(img.pixel(r.rows.width() - 3, under)), green) << "the marker leaves the 6-px right margin";
  // Three pixels further down is background again, which bounds the thickness of the line.
  EXPECT_NE(QColor(img.pixel(20, under + 3)), green);

  EXPECT_TRUE(deliver_drag(r.rows, QEvent::DragMove, {50, r.centre(1) - 3}, row.get()));
  EXPECT_EQ(r.rows._drop_idx, 1);
  img = vorlix::test::painted(r.rows);
  EXPECT_EQ(QColor(img.pixel(20, r.row(1)->geometry().top() - 4)), green);

  QDragLeaveEvent leave;
  // sendEvent() delivers the leave at once, so the painting that follows already shows the list
  // without its marker.
  QApplication::sendEvent(&r.rows, &leave);
  EXPECT_EQ(r.rows._drop_idx, -1);
  img = vorlix::test::painted(r.rows);
  EXPECT_NE(QColor(img.pixel(20, r.row(1)->geometry().top() - 4)), green);

  // A row drag that ends anywhere (offscreen: at once, dropped nowhere) clears the marker
  // and emits nothing.
  r.rows._drop_idx = 2;
  r.rows.begin_row_drag(1);
  // Row 7 does not exist among three rows; starting a drag for it must be harmless and emit
  // nothing.
  r.rows.begin_row_drag(7);
  EXPECT_EQ(r.rows._drop_idx, -1);
  EXPECT_TRUE(r.seen.isEmpty());
}

}  // namespace

// A refresh keeps the rows that would be built the same and builds the others anew: a new
// selection rebuilds the two rows whose openness changed, a swap the two swapped rows, a
// removal the rows from the removed place on, and a segment changed behind a row (its effect
// reset) rebuilds that row with the new value.
TEST(MixRowsTest, RefreshRebuildsOnlyTheRowsThatChanged) {
  Rows r(5);
  const auto frames = [&] {
    // A QPointer turns null once its row is deleted. A plain pointer could match by chance if a
    // new frame were given the old address.
    std::vector<QPointer<QFrame>> out;
    for (QFrame* f : r.rows._rows) out.emplace_back(f);
    return out;
  };
  const auto kept = [&](const std::vector<QPointer<QFrame>>& before) {
    std::vector<bool> same;
    for (std::size_t i = 0; i < r.rows._rows.size(); ++i) same.push_back(i < before.size() && before[i] == r.rows._rows[i]);
    return same;
  };
  auto before = frames();
  // Nothing was open before, so a single row changes here, not two.
  r.rows.sel = 2;
  r.rows.refresh();
  r.settle();
  EXPECT_EQ(kept(before), (std::vector<bool>{true, true, false, true, true}));
  ASSERT_NE(r.rows.edit_wave, nullptr);
  EXPECT_TRUE(r.row(2)->isAncestorOf(r.rows.edit_wave));
  EXPECT_EQ(r.button(2, "Done") != nullptr, true);

  before = frames();
  // The pieces trade places while sel stays 2, so the open row is untouched and its trim view
  // survives.
  std::swap(r.rows.segments[0], r.rows.segments[1]);
  r.rows.refresh();
  r.settle();
  EXPECT_EQ(kept(before), (std::vector<bool>{false, false, true, true, true}));
  EXPECT_TRUE(r.row(2)->isAncestorOf(r.rows.edit_wave)) << "the open row keeps its trim view";

  before = frames();
  // Two changes fall into one refresh: row 2 is rebuilt because it closes, and row 3 because it
  // now shows the piece that was fifth. Rows 0 and 1 see neither.
  r.rows.segments.erase(r.rows.segments.begin() + 3);
  r.rows.sel = -1;
  r.rows.refresh();
  r.settle();
  EXPECT_EQ(kept(before), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(r.rows.edit_wave, nullptr);
  EXPECT_EQ(r.rows.findChildren<QFrame*>(QStringLiteral("mixrow")).size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.row(i)->findChild<QLabel*>(QStringLiteral("badge"))->text(), QString::number(i + 1));
    // Row 3 has become the last one, so its down arrow must now be off.
    EXPECT_EQ(r.button(i, "\u25BC")->isEnabled(), i < 3) << i;
  }

  before = frames();
  // The list still holds the same piece object, so comparing pointers would find nothing new. A
  // row has to be compared by the values it was built from.
  r.rows.segments[1]->effect = "echo";
  r.rows.refresh();
  r.settle();
  EXPECT_EQ(kept(before), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(r.picker(1)->currentText(), "Echo");
  // The kept rows still answer for their own places.
  QTest::mouseClick(r.button(3, "Play"), Qt::LeftButton);
  // Row 3 came through the last refresh unrebuilt, and its Play button still reports the right
  // index.
  EXPECT_EQ(r.seen.back(), "play(3)");
}
