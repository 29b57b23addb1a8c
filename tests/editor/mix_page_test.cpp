// The remix tab of the trim editor on real profile folders: the page's parts and wiring, the
// lab's first state, the clip library per profile and adding slot clips as pieces.
#include "editor/trim_editor_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include "app/support/files.h"
#include "editor/support/editor_window.h"
#include "editor/support/qt_printers.h"

using namespace vorlix::trim_editor;
using vorlix::test::tone_wav;
using vorlix::test::Wav;
using vorlix::test::write_wav;
using vorlix::testing::put;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Drives the remix page of a real editor window and checks it against WAV files laid out in
// sibling profile folders. A test writes its slots first, since the profile list and clip library
// are checked as soon as the window is open, then opens the editor on one slot and adds clips
// through _mix_add_clip or the widgets' signals. Results are read back from the strip's segments,
// the summary and caption labels and the notices gathered by the base fixture. The helpers name
// folders relative to the parent of bank, so a test that moves bank must stay under the same
// parent.
class MixPage : public vorlix::test::EditorWindow {
 protected:
  fs::path profile(int p) const { return bank.parent_path() / ("profile_" + std::to_string(p) + "_data"); }
  // Creates the profile folder as a side effect, so naming a slot here is enough to make its
  // profile exist, even when only the path is wanted.
  fs::path slot_in(int p, int k) const {
    fs::create_directories(profile(p));
    return profile(p) / ("slot" + std::to_string(k) + ".wav");
  }
  // The path is a decoy that points at no slot. Adding a clip has to find the file from profile
  // and slot alone, so a test that passes with this entry has not used the path.
  static json entry(int p, int k) { return json{{"profile", p}, {"slot", k}, {"path", "/elsewhere.wav"}, {"duration", 1.0}}; }
  // Labels in strip order, so one comparison checks both which pieces exist and where they were
  // inserted.
  static QStringList labels(const TrimEditorDialog& w) {
    QStringList out;
    for (const auto& s : w.strip->segments) out << s->label;
    return out;
  }
  static QStringList combo_items(const TrimEditorDialog& w) {
    QStringList out;
    for (int i = 0; i < w.mix_profile_combo->count(); ++i) out << w.mix_profile_combo->itemText(i);
    return out;
  }
};

TEST_F(MixPage, PageHoldsItsPartsWithTheirSizesAndNames) {
  write_wav(slot(1), tone_wav(0.0, 2.5));
  write_wav(slot_in(3, 0), tone_wav(0.0, 1.0));
  write_wav(slot_in(3, 7), tone_wav(0.0, 1.0));
  put(slot_in(5, 2), "not a recording");  // listed by name, unreadable
  auto w = open(1);
  ASSERT_FALSE(w->load_failed);
  EXPECT_EQ(w->stack->count(), 2);
  EXPECT_EQ(w->mix_add_page->objectName(), "panel");
  EXPECT_EQ(w->mix_add_page->minimumWidth(), 290);
  EXPECT_EQ(w->mix_add_page->maximumWidth(), 290);
  EXPECT_EQ(w->mix_profile_combo->height(), 30);
  EXPECT_EQ(w->mix_help_btn->text(), "?  How it works");
  EXPECT_EQ(w->mix_help_btn->objectName(), "helpbtn");
  EXPECT_EQ(w->mix_help_btn->size(), QSize(124, 30));
  EXPECT_EQ(w->preview_mix_btn->text(), "Play Clip");
  EXPECT_EQ(w->preview_mix_btn->objectName(), "primaryOutline");
  EXPECT_EQ(w->preview_mix_btn->size(), QSize(100, 30));
  EXPECT_EQ(w->live_mix_btn->text(), "Play in Chat");
  EXPECT_EQ(w->live_mix_btn->size(), QSize(112, 30));
  EXPECT_EQ(w->live_mix_btn->toolTip(),
            "Plays this clip to everyone in voice chat, without saving it.\nThe engine needs to be running.");
  EXPECT_TRUE(w->mix_listen_box->isAncestorOf(w->live_mix_btn));
  EXPECT_EQ(w->strip_scroll->objectName(), "stripScroll");
  EXPECT_EQ(w->strip_scroll->widget(), w->strip);
  EXPECT_EQ(w->strip_scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(w->mix_add_page->isAncestorOf(w->source_list));
  // The page has no member for this button, so it is looked up by its text on the second stack
  // page.
  QPushButton* over = nullptr;
  for (auto* b : w->stack->widget(1)->findChildren<QPushButton*>())
    if (b->text() == "Start Over") over = b;
  ASSERT_TRUE(over);
  EXPECT_EQ(over->size(), QSize(92, 30));

  // Profile 5 is listed although its only slot is unreadable, because the list goes by file names.
  // Its library, checked further down, then shows 0 clips.
  EXPECT_EQ(w->_mix_profiles, (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(combo_items(*w), (QStringList{"Profile 2  (this profile)", "Profile 3", "Profile 5"}));
  // Each item carries its profile number as data, since index and number differ: index 1 is
  // profile 3 here.
  EXPECT_EQ(w->mix_profile_combo->itemData(1).toInt(), 3);
  EXPECT_EQ(w->mix_profile_combo->currentIndex(), 0);
  EXPECT_EQ(w->lib_caption->text(), "1 clip");
  EXPECT_EQ(labels(*w), QStringList{"THIS CLIP"});
  EXPECT_EQ(w->strip->sel, -1);
  EXPECT_EQ(w->mix_summary->text(), QString::fromUtf8("1 piece  \u00b7  2.50s total"));

  w->mix_profile_combo->setCurrentIndex(1);
  EXPECT_EQ(w->lib_caption->text(), "2 clips");
  ASSERT_EQ(w->source_list->count(), 2);
  // Comparing the dumped text also fixes the key order and the number form: an integer duration
  // would print as 1 and not as 1.0.
  const json e = w->source_list->item(1)->data(ENTRY_ROLE).value<json>();
  EXPECT_EQ(e.dump(), json({{"profile", 3}, {"slot", 7}, {"path", slot_in(3, 7).string()}, {"duration", 1.0}}).dump());
  EXPECT_EQ(w->source_list->item(1)->sizeHint(), QSize(236, 52));
  EXPECT_EQ(w->source_list->item(1)->data(PEAKS_ROLE).toList().size(), 40);
  w->mix_profile_combo->setCurrentIndex(2);
  EXPECT_EQ(w->lib_caption->text(), "0 clips");
  // No item: nothing is called, the library stays.
  w->mix_profile_combo->setCurrentIndex(1);
  // Profile 3 was chosen again just before this, so there are two clips to lose. From profile 5's
  // empty library a wrongly cleared list would look the same.
  w->mix_profile_combo->setCurrentIndex(-1);
  EXPECT_EQ(w->lib_caption->text(), "2 clips");
  EXPECT_EQ(w->source_list->count(), 2);
}

TEST_F(MixPage, EditorOutsideAProfileFolder) {
  // The edited slot lies in a folder without a profile number.
  bank = bank.parent_path() / "loose";
  // The new folder lies beside the profile folders, so the parent of bank is unchanged and slot_in
  // still writes where the editor looks for siblings.
  fs::create_directories(bank);
  write_wav(slot(1), tone_wav(0.0, 1.0));
  {
    // The block keeps the first window to the state without any profiles. The folders written
    // after it are checked in a second window.
    auto w = open(1);
    EXPECT_FALSE(w->_cur_profile);
    EXPECT_TRUE(w->_mix_profiles.empty());
    EXPECT_EQ(w->mix_profile_combo->count(), 0);
    EXPECT_EQ(w->lib_caption->text(), "No other clips found");
    EXPECT_EQ(w->source_list->count(), 0);
  }
  write_wav(slot_in(6, 1), tone_wav(0.0, 1.0));
  write_wav(slot_in(4, 9), tone_wav(0.0, 1.0));
  auto w = open(1);
  // Profile 6 was written first, so this order comes from the numbers and not from creation. No
  // item is marked as this profile, as the editor has none, and the first one is chosen instead.
  EXPECT_EQ(combo_items(*w), (QStringList{"Profile 4", "Profile 6"}));
  EXPECT_EQ(w->mix_profile_combo->currentIndex(), 0);
  EXPECT_EQ(w->lib_caption->text(), "1 clip");
}

TEST_F(MixPage, BadProfileFoldersGiveNoSlots) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  // A plain file takes the folder's name, so slot_in must not be called for profile 3 in this
  // test: it would try to create that folder.
  vorlix::testing::put(profile(3), "a file where a folder should be");
  fs::create_directories(profile(4) / "slot3.wav");  // a folder named like a recording
  write_wav(slot_in(4, 5), tone_wav(0.0, 1.0));
  ::testing::internal::CaptureStdout();
  auto w = open(1);
  EXPECT_TRUE(w->_profile_slots(3).empty());
  // Slot 3 is a folder, yet it is returned because only names are looked at here. It drops out
  // later, when the library tries to read it, which leaves slot 5 and the caption "1 clip".
  EXPECT_EQ(w->_profile_slots(4), (std::vector<int>{3, 5}));
  // Index 1 is profile 4, since profile 3 has no slots and is left out of the list.
  w->mix_profile_combo->setCurrentIndex(1);
  // The capture began before the window was opened, so it holds what was printed both while
  // opening and on the switch to profile 4.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(w->_mix_profiles, (std::vector<int>{2, 4}));
  EXPECT_EQ(w->lib_caption->text(), "1 clip");
  EXPECT_NE(printed.find("[MIX] Could not read "), std::string::npos);
}

TEST_F(MixPage, AddingClipsAsPieces) {
  write_wav(slot(1), tone_wav(0.0, 2.0));
  write_wav(slot_in(3, 5), tone_wav(0.5, 1.0));                 // half a second of silence first
  write_wav(slot_in(3, 6), tone_wav(0.0, 2.0, 0.0, 2, 44100));  // other rate and channels
  write_wav(slot_in(3, 7), tone_wav(1.0, 0.0));                 // silent throughout
  write_wav(slot_in(3, 8), Wav{});                              // no frames
  auto w = open(1);
  // A piece is selected first so that the return to -1 after adding can be seen.
  w->strip->sel = 0;
  w->_mix_add_clip(entry(3, 5));
  EXPECT_EQ(labels(*w), (QStringList{"THIS CLIP", QString::fromUtf8("P3 \u00b7 SLOT 5")}));
  EXPECT_EQ(w->strip->sel, -1);
  // The file holds 0.5 s of silence and a 1.0 s tone. Untrimmed it would last 1.5 s; the allowed
  // range is 0.999 to 1.021 s. With the 2.00 s of the first piece the summary reads 3.01 s.
  EXPECT_NEAR(w->strip->segments[1]->duration, 1.01, 0.011) << "leading silence gone but one window";
  EXPECT_EQ(w->mix_summary->text(), QString::fromUtf8("2 pieces  \u00b7  3.01s total"));

  // An index past the end is clamped, so 99 appends.
  w->_mix_add_clip(entry(3, 6), 99);
  EXPECT_EQ(labels(*w).last(), QString::fromUtf8("P3 \u00b7 SLOT 6"));
  const auto& other = *w->strip->segments.back();
  EXPECT_EQ(other.sr, 48000);
  EXPECT_TRUE(other.audio->flat);
  EXPECT_NEAR(other.duration, 2.0, 0.001);
  // 2.0 s at 48000 Hz is 96000 frames. Changing only the stated rate would have left the 88200
  // frames of the 44.1 kHz file.
  EXPECT_EQ(other.audio->frames(), 96000u);
  // A negative index is clamped to the front.
  w->_mix_add_clip(entry(3, 7), -4);
  EXPECT_EQ(labels(*w).first(), QString::fromUtf8("P3 \u00b7 SLOT 7"));
  EXPECT_NEAR(w->strip->segments[0]->duration, 1.0, 0.001) << "a silent clip is kept whole";
  // The order is now slot 7, THIS CLIP, slot 5, slot 6. Inserting at 1 puts slot 5 second and
  // gives five rows, so the same slot may be used more than once.
  w->_mix_add_clip(entry(3, 5), 1);
  EXPECT_EQ(labels(*w)[1], QString::fromUtf8("P3 \u00b7 SLOT 5"));
  EXPECT_EQ(w->strip->_rows.size(), 5u);

  // Refusals change nothing.
  struct Bad {
    const char* name;
    json info;
    // A fragment of the error that the notice has to show.
    const char* says;
  };
  const Bad bad[] = {
      {"no frames", entry(3, 8), "clip is empty"},
      {"no such file", entry(3, 2), "No such file"},
      {"profile 0", entry(0, 5), "profile"},
      {"slot as text", json{{"profile", 3}, {"slot", "5"}}, "slot"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    // Emptied for each case, so that exactly one notice per refusal can be checked.
    notices.seen.clear();
    const QStringList before = labels(*w);
    w->_mix_add_clip(b.info);
    EXPECT_EQ(notices.titles(), QStringList{"Remix Lab"});
    // The notice shows the message's paragraphs apart: the lead line, then the error.
    EXPECT_TRUE(notices.said("Remix Lab", "Could not load that clip:"));
    EXPECT_TRUE(notices.said("Remix Lab", QString::fromUtf8(b.says)));
    EXPECT_EQ(labels(*w), before);
  }
  // The entry's own path is never read: the slot file of its profile is.
  json elsewhere = entry(3, 6);
  elsewhere["path"] = slot(1).string();
  w->_mix_add_clip(elsewhere);
  EXPECT_EQ(w->strip->segments.back()->audio->frames(), 96000u);
}

TEST_F(MixPage, SlotFilesOfEveryKindBecomePiecesAtTheEditorsRateOrANotice) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  struct Case {
    const char* name;
    Wav wav;
    bool piece;
  };
  // Takes the recording by value, so only the copy gets the other format.
  auto with_format = [](Wav w, int format) {
    w.format = format;
    return w;
  };
  const Case cases[] = {
      {"8-bit", with_format(tone_wav(0.0, 1.0), SF_FORMAT_WAV | SF_FORMAT_PCM_U8), true},
      {"24-bit", with_format(tone_wav(0.0, 1.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24), true},
      {"44.1 kHz stereo", tone_wav(0.0, 1.0, 0.0, 2, 44100), true},
      {"96 kHz six channels", tone_wav(0.0, 1.0, 0.0, 6, 96000), true},
      {"truncated header", tone_wav(0.0, 1.0), false},
  };
  auto w = open(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same slot, so each addition has to read the file afresh.
    write_wav(slot_in(3, 0), c.wav);
    // A plain WAV header is 44 bytes long, so 20 bytes end inside it and the file cannot be opened
    // as a recording.
    if (!c.piece) fs::resize_file(slot_in(3, 0), 20);
    notices.seen.clear();
    const std::size_t before = w->strip->segments.size();
    w->_mix_add_clip(entry(3, 0));
    if (!c.piece) {
      EXPECT_EQ(notices.titles(), QStringList{"Remix Lab"});
      EXPECT_EQ(w->strip->segments.size(), before);
      continue;
    }
    EXPECT_TRUE(notices.seen.empty());
    // Stops the test if nothing was added, because back() would then be the piece of the case
    // before and could pass the checks below.
    ASSERT_EQ(w->strip->segments.size(), before + 1);
    const MixSegment& seg = *w->strip->segments.back();
    EXPECT_EQ(seg.sr, 48000);
    EXPECT_TRUE(seg.audio->flat);
    // The length in seconds must survive the rate change: 44100 or 96000 frames of one second both
    // become about 48000.
    EXPECT_NEAR(seg.duration, 1.0, 0.001);
  }
}

TEST_F(MixPage, SixteenPiecesAreTheMost) {
  write_wav(slot(1), tone_wav(0.0, 0.5));
  write_wav(slot_in(3, 0), tone_wav(0.0, 0.25));
  auto w = open(1);
  // The edited clip is itself a piece, so 14 additions make 15. The next one reaches 16 without a
  // notice, and the one after that is refused.
  for (int i = 0; i < 14; ++i) w->_mix_add_clip(entry(3, 0));
  ASSERT_EQ(w->strip->segments.size(), 15u);
  EXPECT_TRUE(notices.seen.empty());
  w->_mix_add_clip(entry(3, 0));
  EXPECT_EQ(w->strip->segments.size(), 16u);
  w->_mix_add_clip(entry(3, 0));
  EXPECT_EQ(w->strip->segments.size(), 16u);
  EXPECT_EQ(notices.titles(), QStringList{"Remix Lab"});
  EXPECT_TRUE(notices.said("Remix Lab", "A clip can have up to 16 pieces."));
}

TEST_F(MixPage, ANewPieceIsScrolledIntoView) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  write_wav(slot_in(3, 0), tone_wav(0.0, 0.5));
  auto w = open(1);
  w->show();
  // Brings the remix page to the front, so that its rows are laid out and the scroll bar has a
  // range.
  w->_set_tab(1);
  for (int i = 0; i < 6; ++i) w->_mix_add_clip(entry(3, 0));
  QScrollBar* bar = w->strip_scroll->verticalScrollBar();
  // Every addition scrolls 30 ms after it; a loaded machine runs those timers late.
  const auto last_in_view = [&] {
    // Six additions after the edited clip make seven rows, so the last has index 6.
    const QRect last = w->strip->row_widget(6)->geometry();
    // Row geometry is in the strip's coordinates; taking off the scroll value gives the position
    // in the viewport. With a bottom edge at 700 and a value of 300, a viewport 400 high just
    // shows the row. The value above 0 proves that scrolling took place.
    return bar->value() > 0 && last.bottom() - bar->value() <= w->strip_scroll->viewport()->height();
  };
  EXPECT_TRUE(QTest::qWaitFor(last_in_view, 2000)) << "the last row is brought into view";
  // A piece inserted at the front must scroll the view back to the top, so the view follows the
  // new piece and not the end of the list.
  w->_mix_add_clip(entry(3, 0), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 1000));
}

TEST_F(MixPage, SummaryAndSelectedPiece) {
  write_wav(slot(1), tone_wav(0.0, 2.5));
  auto w = open(1);
  EXPECT_EQ(w->_mix_sel_seg(), nullptr);
  w->strip->sel = 0;
  EXPECT_EQ(w->_mix_sel_seg(), w->strip->segments[0]);
  // There is one piece, so index 1 is just past the end and must give null, not an access outside
  // the list.
  w->strip->sel = 1;
  EXPECT_EQ(w->_mix_sel_seg(), nullptr);
  w->strip->segments.clear();
  // Clearing the segments directly tells the page nothing, so the summary has to be updated by
  // hand.
  w->_mix_update_summary();
  EXPECT_EQ(w->mix_summary->text(), "empty");
}

TEST_F(MixPage, EveryControlReachesItsOperation) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  write_wav(slot_in(3, 4), tone_wav(0.0, 1.0));
  auto w = open(1);
  QStringList calls;
  // The handlers are replaced after the window is built, so the wiring must look them up when a
  // control fires and not copy them beforehand.
  auto& h = w->_mix_handlers;
  h.preview_lib = [&](const json& e) { calls << QString("preview_lib(%1)").arg(e.at("slot").get<int>()); };
  h.toggle_preview = [&] { calls << "toggle_preview"; };
  h.toggle_live = [&] { calls << "toggle_live"; };
  h.start_over = [&] { calls << "start_over"; };
  h.on_select = [&](int i) { calls << QString("on_select(%1)").arg(i); };
  h.remove = [&](int i) { calls << QString("remove(%1)").arg(i); };
  h.move = [&](int a, int b) { calls << QString("move(%1,%2)").arg(a).arg(b); };
  h.set_effect = [&](int i, const std::string& k) { calls << QString("set_effect(%1,%2)").arg(i).arg(k.c_str()); };
  h.toggle_piece = [&](int i) { calls << QString("toggle_piece(%1)").arg(i); };
  h.reset_piece = [&](int i) { calls << QString("reset_piece(%1)").arg(i); };
  h.on_piece_trim = [&](double a, double b) { calls << QString("trim(%1,%2)").arg(a).arg(b); };
  h.set_volume = [&](int i, int v) { calls << QString("set_volume(%1,%2)").arg(i).arg(v); };
  h.reorder = [&](int a, int b) { calls << QString("reorder(%1,%2)").arg(a).arg(b); };

  // The signals are emitted directly, which tests the page's connections without the mouse
  // handling of the list and the strip.
  emit w->source_list->preview_requested(entry(3, 4));
  w->preview_mix_btn->click();
  w->live_mix_btn->click();
  for (auto* b : w->stack->widget(1)->findChildren<QPushButton*>())
    if (b->text() == "Start Over") b->click();
  emit w->strip->selected(0);
  emit w->strip->removed(0);
  emit w->strip->moved(0, 1);
  emit w->strip->effect_changed(0, "robot");
  emit w->strip->play_piece(0);
  emit w->strip->reset_piece(0);
  emit w->strip->trim_changed(0.5, 0.75);
  emit w->strip->volume_changed(0, 120);
  emit w->strip->reordered(0, 1);
  // One list in firing order shows that each control reached its own handler once, with its
  // arguments in the right order, and set off no other.
  EXPECT_EQ(calls, (QStringList{"preview_lib(4)", "toggle_preview", "toggle_live", "start_over", "on_select(0)",
                                "remove(0)", "move(0,1)", "set_effect(0,robot)", "toggle_piece(0)", "reset_piece(0)",
                                "trim(0.5,0.75)", "set_volume(0,120)", "reorder(0,1)"}));

  // The add button appends, a drop goes in at its index.
  emit w->source_list->add_requested(entry(3, 4));
  // The dropped entry has neither path nor duration: profile and slot are enough to add the clip.
  // Adding is not among the replaced handlers, so real pieces appear, one at the end and one at
  // index 0.
  emit w->strip->library_dropped(json{{"profile", 3}, {"slot", 4}}, 0);
  EXPECT_EQ(labels(*w), (QStringList{QString::fromUtf8("P3 \u00b7 SLOT 4"), "THIS CLIP",
                                     QString::fromUtf8("P3 \u00b7 SLOT 4")}));
  // The list takes library drops only from this editor's library, and rebuilds their path.
  EXPECT_EQ(w->strip->library_source, w->source_list);
  EXPECT_EQ(w->strip->slot_path(3, 4), slot_in(3, 4));
}

}  // namespace
