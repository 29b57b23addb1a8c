// The remix lab's save pop-up (its pickers, first picks and note) and the files a save writes
// into a profile folder, on real files in a temporary data folder.
#include "editor/mix_save.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/support/files.h"
#include "editor/trim_editor_slot_files.h"
#include "kit/upload_drop_down.h"
#include "platform/support/temp_dir.h"

using namespace vorlix::trim_editor;
using vorlix::testing::put;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

class MixSave : public ::testing::Test {
 protected:
  vorlix::test::TempDir dir;
  fs::path pdir(int p) const { return dir.path / ("profile_" + std::to_string(p) + "_data"); }
  std::unique_ptr<MixSaveDialog> dialog(int profile, int slot) {
    return std::make_unique<MixSaveDialog>(nullptr, profile, slot, [this](int p) { return pdir(p); });
  }
};

TEST_F(MixSave, PickersCaptionsAndFirstPicks) {
  auto d = dialog(3, 7);
  EXPECT_EQ(d->width(), 420);
  ASSERT_EQ(d->pc->count(), 9);
  ASSERT_EQ(d->sc->count(), 10);
  EXPECT_EQ(d->pc->itemText(0), "Profile 1");
  EXPECT_EQ(d->pc->itemText(2), "Profile 3 (Current)");
  EXPECT_EQ(d->sc->itemText(9), "Slot 9");
  EXPECT_EQ(d->pc->currentIndex(), 2);
  EXPECT_EQ(d->sc->currentIndex(), 7);
  QStringList captions;
  for (auto* l : d->findChildren<QLabel*>()) captions << l->text();
  EXPECT_TRUE(captions.contains("PROFILE"));
  EXPECT_TRUE(captions.contains("SLOT"));

  // First picks outside the range show the nearest; the " (Current)" mark stays on the
  // profile given.
  const struct {
    int profile, slot, pc, sc;
  } cases[] = {{0, -1, 0, 0}, {12, 10, 8, 9}, {-5, 99, 0, 9}};
  for (const auto& c : cases) {
    auto e = dialog(c.profile, c.slot);
    EXPECT_EQ(e->pc->currentIndex(), c.pc) << c.profile;
    EXPECT_EQ(e->sc->currentIndex(), c.sc) << c.slot;
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(e->pc->itemText(i).endsWith("(Current)")) << c.profile;
  }
}

TEST_F(MixSave, TheNoteFollowsThePicks) {
  fs::create_directories(pdir(2));
  put(vorlix::vorlix_engine_embeddable::SlotFiles(pdir(2), 4).recording(), "x");
  auto d = dialog(2, 4);
  EXPECT_EQ(d->note->text(), "This slot already has a clip. It will be replaced, and the old one is kept as a backup.");
  EXPECT_EQ(d->note->styleSheet(), "color: #f0b429; font-size: 11px;");
  EXPECT_TRUE(d->note->wordWrap());
  EXPECT_GE(d->note->minimumHeight(), 34);
  // A pick from the list reports through on_change: another slot, then a profile whose
  // folder does not exist.
  d->sc->setCurrentIndex(5);
  d->sc->on_change();
  EXPECT_EQ(d->note->text(), "This slot is empty.");
  EXPECT_EQ(d->note->styleSheet(), "color: #8a8e8a; font-size: 11px;");
  d->sc->setCurrentIndex(4);
  d->sc->on_change();
  EXPECT_TRUE(d->note->text().startsWith("This slot already"));
  d->pc->setCurrentIndex(8);
  d->pc->on_change();
  EXPECT_EQ(d->note->text(), "This slot is empty.");
  // Save takes the picks.
  d->_ok();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->profile, 9);
  EXPECT_EQ(d->slot, 4);
}

// A capture that lands in the picked slot while the pop-up is open changes the note (and a
// clip deleted meanwhile too); what the gate compares with stays what the pick found.
TEST_F(MixSave, TheNoteFollowsWhatThePickedSlotHoldsNow) {
  fs::create_directories(pdir(1));
  const fs::path picked = vorlix::vorlix_engine_embeddable::SlotFiles(pdir(1), 2).recording();
  auto d = dialog(1, 2);
  ASSERT_EQ(d->note->text(), "This slot is empty.");
  put(picked, "a capture");
  EXPECT_TRUE(QTest::qWaitFor([&] { return d->note->text().startsWith("This slot already"); }, 5000));
  EXPECT_EQ(d->note->styleSheet(), "color: #f0b429; font-size: 11px;");
  EXPECT_FALSE(d->shown_recording.stamp);  // the save still asks about the newer recording
  fs::remove(picked);
  EXPECT_TRUE(QTest::qWaitFor([&] { return d->note->text() == "This slot is empty."; }, 5000));
}

TEST_F(MixSave, FilesOfASave) {
  const EditorClip<float> mix = frames_clip(std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}, 2);
  vorlix::vorlix_engine_embeddable::RecordingVersion empty;
  const auto never = [](const vorlix::vorlix_engine_embeddable::RecordingVersion&) { return false; };
  // A missing profile folder is made with its parents; the volume file has no line end.
  EXPECT_TRUE(write_mix_into_slot(pdir(5) / "deeper", 1, mix, 44100, 100, empty, never));
  EXPECT_TRUE(fs::exists(vorlix::vorlix_engine_embeddable::SlotFiles(pdir(5) / "deeper", 1).recording()));
  EXPECT_EQ(slurp(vorlix::vorlix_engine_embeddable::SlotFiles(pdir(5) / "deeper", 1).gain_file()), "100");
  EXPECT_FALSE(fs::exists(vorlix::vorlix_engine_embeddable::SlotFiles(pdir(5) / "deeper", 1).backup()));
  // A file in the place of the folder: the error names it and nothing is written.
  put(pdir(6), "not a folder");
  try {
    write_mix_into_slot(pdir(6), 1, mix, 44100, 100, empty, never);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("profile_6_data"), std::string::npos) << e.what();
  }
  EXPECT_EQ(slurp(pdir(6)), "not a folder");
}

}  // namespace
