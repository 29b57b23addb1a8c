// The remix lab's save in the editor window on real profile folders: the empty mix, the pop-up
// answered from the event loop, the backup and volume files, which saves the engine hears of,
// and failures that leave the old recording and the editor as they were.
#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QTimer>

#include "app/support/files.h"
#include "editor/support/mix_lab.h"

using namespace vorlix::trim_editor;
using vorlix::test::MixLab;
using vorlix::test::read_wav;
using vorlix::test::tone_wav;
using vorlix::test::write_wav;
using vorlix::testing::put;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

class MixSaving : public MixLab {
 protected:
  std::optional<vorlix::test::SaveOffer> seen_dialog;
  void answer(int p, int s) { vorlix::test::answer_save(w.get(), seen_dialog, p, s); }
  fs::path pfile(int p, int s, const std::string& suffix = ".wav") const {
    return bank.parent_path() / ("profile_" + std::to_string(p) + "_data") / ("slot" + std::to_string(s) + suffix);
  }
};

TEST_F(MixSaving, AnEmptyMixIsRefusedWithoutTheDialog) {
  for (auto list : {std::vector<std::shared_ptr<MixSegment>>{}, {piece(0), piece(0)}}) {
    pieces(list);
    notices.seen.clear();
    answer(2, 3);
    w->_save_mix();
    EXPECT_EQ(notices.titles(), QStringList{"Cannot Save"});
    EXPECT_TRUE(notices.said("Cannot Save", "The clip is empty."));
    EXPECT_FALSE(seen_dialog);
  }
  EXPECT_FALSE(fs::exists(pfile(2, 3)));
}

TEST_F(MixSaving, IntoTheEditedSlotWithItsBackup) {
  const std::string old_bytes = slurp(slot(1));
  const auto old_time = fs::last_write_time(slot(1)) - std::chrono::hours(2);
  fs::last_write_time(slot(1), old_time);
  pieces({piece(24000, 0.25f), piece(24000, 0.25f)});
  w->volume = 100;
  preview_and_live();
  answer(2, 1);
  w->_save_mix();
  ASSERT_TRUE(seen_dialog);
  EXPECT_EQ(seen_dialog->profile, 2);
  EXPECT_EQ(seen_dialog->slot, 1);
  EXPECT_EQ(seen_dialog->current, "Profile 2 (Current)");
  EXPECT_EQ(notices.titles(), QStringList{"Clip Saved"});
  EXPECT_TRUE(notices.said("Clip Saved", "Saved to Profile 2, Slot 1."));
  EXPECT_EQ(w->result(), QDialog::Accepted);
  // The listening stopped before the pop-up.
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_FALSE(w->_mix_live);
  // The backup is the file as it was, with its time; the new one is the mix.
  EXPECT_EQ(slurp(slot(1, "_backup.wav")), old_bytes);
  EXPECT_EQ(fs::last_write_time(slot(1, "_backup.wav")), old_time);
  const auto saved = read_wav(slot(1));
  EXPECT_EQ(saved.frames(), 48000u);
  EXPECT_EQ(saved.rate, 48000);
  EXPECT_EQ(saved.channels, 1);
  EXPECT_EQ(slurp(slot(1, "_volume.txt")), "100");
  // The engine takes up the slot of its own profile.
  EXPECT_EQ(engine.reloads, std::vector<int>{1});
  EXPECT_EQ(engine.volume_reloads, std::vector<int>{1});
}

// A hand-edited volume file outside the slider's range: Play in Chat and the saved mix take
// the value held to 0-200 %, never a gain of 50 or an inverted one.
TEST_F(MixSaving, AHandEditedVolumeOutsideTheRangeIsHeldToIt) {
  for (const auto& [text, percent] : {std::pair<const char*, long long>{"5000", 200}, {"-40", 0}}) {
    write_wav(slot(4), tone_wav(0.0, 0.5));
    fs::last_write_time(slot(4), fs::last_write_time(slot(4)) - std::chrono::hours(1));
    put(slot(4, "_volume.txt"), text);
    auto d = open(4);
    ASSERT_TRUE(d && !d->load_failed);
    lab(*d);
    EXPECT_EQ(d->volume, percent) << text;
    d->strip->segments = {piece(4800)};
    d->strip->sel = -1;
    d->strip->refresh();
    engine.plays.clear();
    d->_mix_toggle_live();
    ASSERT_EQ(engine.plays.size(), 1u) << text;
    EXPECT_EQ(engine.plays[0].gain, static_cast<double>(percent) / 100.0) << text;
    d->_mix_toggle_live();
    std::optional<vorlix::test::SaveOffer> offer;
    vorlix::test::answer_save(d.get(), offer, 2, 4);
    d->_save_mix();
    ASSERT_TRUE(offer) << text;
    EXPECT_EQ(slurp(slot(4, "_volume.txt")), std::to_string(percent)) << text;
  }
}

TEST_F(MixSaving, IntoAnEmptySlotOrAnotherProfile) {
  pieces({piece(4800)});
  w->volume = 70;
  put(slot(5, "_backup.wav"), "older backup");
  answer(2, 5);
  w->_save_mix();
  EXPECT_TRUE(fs::exists(slot(5)));
  EXPECT_EQ(slurp(slot(5, "_backup.wav")), "older backup");
  EXPECT_EQ(slurp(slot(5, "_volume.txt")), "70");
  EXPECT_EQ(engine.reloads, std::vector<int>{5});

  // A profile whose folder does not exist yet: made; the engine is not told.
  engine.reloads.clear();
  engine.volume_reloads.clear();
  answer(7, 0);
  w->_save_mix();
  EXPECT_TRUE(fs::exists(pfile(7, 0)));
  EXPECT_EQ(slurp(pfile(7, 0, "_volume.txt")), "70");
  EXPECT_TRUE(engine.reloads.empty());
  EXPECT_TRUE(engine.volume_reloads.empty());
}

TEST_F(MixSaving, AnEditorOutsideAProfileFolderStartsOnProfileOne) {
  const fs::path loose = dir.path / "Vorlix" / "profiles" / "loose";
  fs::create_directories(loose);
  write_wav(loose / "slot3.wav", tone_wav(0.0, 0.5));
  w = std::make_unique<TrimEditorDialog>(3, QString::fromStdString(loose.string()));
  w->mix_player->output = out.seam();
  lab(*w);
  answer(1, 3);
  w->_save_mix();
  ASSERT_TRUE(seen_dialog);
  EXPECT_EQ(seen_dialog->profile, 1);
  EXPECT_EQ(seen_dialog->slot, 3);
  EXPECT_EQ(seen_dialog->current, "Profile 1 (Current)");
  EXPECT_TRUE(fs::exists(pfile(1, 3)));
  EXPECT_TRUE(engine.reloads.empty());
}

TEST_F(MixSaving, CancelAndFailuresLeaveTheOldRecording) {
  pieces({piece(4800)});
  const std::string old_bytes = slurp(slot(1));
  answer(0, 0);
  w->_save_mix();
  EXPECT_TRUE(seen_dialog);
  EXPECT_EQ(slurp(slot(1)), old_bytes);
  EXPECT_FALSE(fs::exists(slot(1, "_backup.wav")));
  EXPECT_NE(w->result(), QDialog::Accepted);

  // A file in the place of the profile folder; a folder in the place of the backup; a
  // folder in the place of the volume file (the recording is written, the volume not).
  put(bank.parent_path() / "profile_8_data", "a file");
  fs::create_directories(slot(4, "_backup.wav"));
  write_wav(slot(4), tone_wav(0.0, 0.2));
  const std::string slot4 = slurp(slot(4));
  const struct {
    int p, s;
  } cases[] = {{8, 0}, {2, 4}};
  for (const auto& c : cases) {
    notices.seen.clear();
    answer(c.p, c.s);
    w->_save_mix();
    ASSERT_EQ(notices.titles(), QStringList{"Error"}) << c.p;
    EXPECT_TRUE(notices.said("Error", "Failed to save: ")) << c.p;
    EXPECT_NE(w->result(), QDialog::Accepted);
  }
  EXPECT_EQ(slurp(bank.parent_path() / "profile_8_data"), "a file");
  EXPECT_EQ(slurp(slot(4)), slot4);
  EXPECT_TRUE(engine.reloads.empty());
}

// A capture into the edited slot while the lab was open: Keep leaves it and the lab as they
// are; Replace saves the mix with the capture as the backup. Saving into another slot is
// checked against what the pop-up showed of it.
TEST_F(MixSaving, ANewerRecordingInTheTargetIsKeptUnlessReplaced) {
  pieces({piece(24000, 0.25f)});
  const auto capture = [](const fs::path& p, double freq) {
    const fs::path beside = p.parent_path() / "capture.tmp";
    write_wav(beside, tone_wav(0.0, 3.0, 0.0, 1, 48000, freq));
    fs::rename(beside, p);
  };
  capture(slot(1), 880.0);
  const std::string newer = slurp(slot(1));
  notices.then("Keep");
  answer(2, 1);
  w->_save_mix();
  EXPECT_EQ(notices.titles(), QStringList{"Newer Recording"});
  EXPECT_TRUE(notices.said("Newer Recording", "Profile 2, Slot 1 got a new recording after you opened this window"));
  EXPECT_EQ(slurp(slot(1)), newer);
  EXPECT_FALSE(fs::exists(slot(1, "_backup.wav")));
  EXPECT_NE(w->result(), QDialog::Accepted);
  EXPECT_TRUE(engine.reloads.empty());

  notices.seen.clear();
  notices.then("Replace");
  answer(2, 1);
  w->_save_mix();
  EXPECT_EQ(notices.titles(), (QStringList{"Newer Recording", "Clip Saved"}));
  EXPECT_EQ(slurp(slot(1, "_backup.wav")), newer);
  EXPECT_EQ(read_wav(slot(1)).frames(), 24000u);
  EXPECT_EQ(engine.reloads, std::vector<int>{1});
}

TEST_F(MixSaving, AnotherSlotIsCheckedAgainstWhatThePopUpShowed) {
  pieces({piece(4800)});
  write_wav(slot(6), tone_wav(0.0, 0.5));
  // The capture lands after the pop-up described the slot, before the files are written; the
  // question says what the pop-up had shown (a clip, or an empty slot).
  const struct {
    int s;
    const char* said;
  } cases[] = {{6, "Profile 2, Slot 6 got a new recording after you opened this window."},
               {7, "Profile 2, Slot 7 now holds a recording made after you chose it."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    notices.seen.clear();
    auto* t = new QTimer(w.get());
    t->setInterval(5);
    std::string newer;
    QObject::connect(t, &QTimer::timeout, [&, t] {
      auto* d = qobject_cast<MixSaveDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      t->stop();
      d->pc->setCurrentIndex(1);
      d->sc->setCurrentIndex(c.s);
      d->_refresh();  // as a pick by the user refreshes the note
      write_wav(slot(c.s), tone_wav(0.0, 0.7));
      newer = slurp(slot(c.s));
      d->_ok();
    });
    t->start();
    notices.then("Keep");
    w->_save_mix();
    EXPECT_EQ(notices.titles(), QStringList{"Newer Recording"});
    EXPECT_TRUE(notices.said("Newer Recording", c.said));
    EXPECT_EQ(slurp(slot(c.s)), newer);
    EXPECT_FALSE(fs::exists(slot(c.s, "_backup.wav")));
    t->deleteLater();
  }
}

}  // namespace
