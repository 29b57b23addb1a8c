// The trim editor window on real slot files in a temporary data folder: loading and its
// failures, the frame, the page switch, every way of ending, and the trim page's play, cut,
// reset, volume and save.
#include "editor/trim_editor_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include "app/support/files.h"
#include "editor/support/editor_window.h"
#include "editor/support/qt_printers.h"

using namespace vorlix::trim_editor;
using vorlix::test::EditorWindow;
using vorlix::test::read_wav;
using vorlix::test::tone_wav;
using vorlix::test::Wav;
using vorlix::test::write_wav;
using vorlix::testing::put;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

using TrimWindow = EditorWindow;

// Opening a slot whose recording cannot be loaded still returns a window object, marked
// load_failed and already rejected. A missing file is the one case here that prints nothing to
// stdout.
TEST_F(TrimWindow, LoadFailuresShowTheNoticeAndNoWindow) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool logs;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, false},
      {"text named .wav", [](const fs::path& p) { put(p, "just some text, not a recording\n"); }, true},
      {"zero frames", [](const fs::path& p) { write_wav(p, Wav{}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file left by the case before, so that "missing" really finds none; removing a
    // path that does not exist is no error.
    fs::remove(slot(1));
    c.make(slot(1));
    notices.seen.clear();
    ::testing::internal::CaptureStdout();
    // The error notice is modal and comes up while the window is being opened. The notice answerer
    // clicks it away from the event loop, otherwise this call would not return.
    auto w = open(1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(w->load_failed);
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(notices.titles(), QStringList{"Error"});
    EXPECT_TRUE(notices.said("Error", "Failed to load audio file"));
    // A find result of 0 means the output starts with the prefix; silence gives npos, which counts
    // as not logged.
    EXPECT_EQ(printed.find("Error loading audio: ") == 0, c.logs) << printed;
  }
}

TEST_F(TrimWindow, TruncatedFileOpensWithTheFramesItHolds) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  // Half the bytes go but the header stays as written, so it announces more frames than the file
  // still holds. The duration must follow the frames really read, about 24000 of 48000; the
  // tolerance covers the header's share of the bytes.
  fs::resize_file(slot(1), fs::file_size(slot(1)) / 2);
  auto w = open(1);
  ASSERT_FALSE(w->load_failed);
  EXPECT_NEAR(w->duration, 0.5, 0.01);
}

TEST_F(TrimWindow, StereoFileKeepsItsRateAndChannels) {
  write_wav(slot(2), tone_wav(0.0, 2.0, 0.0, 2, 44100));
  auto w = open(2);
  ASSERT_FALSE(w->load_failed);
  EXPECT_EQ(w->sample_rate, 44100);
  EXPECT_EQ(w->_channels, 2);
  // Frames are counted per channel: 2 s at 44100 Hz is 88200, though the stereo data holds twice
  // as many samples.
  EXPECT_EQ(w->audio_data->frames(), 88200u);
  EXPECT_EQ(w->info_label->text(), QString::fromUtf8("Duration: 2.00s \u2022 Sample Rate: 44100Hz"));
  EXPECT_EQ(w->windowTitle(), "Trim Editor - Slot 2");
  EXPECT_EQ(w->size(), QSize(900, 820));
  EXPECT_EQ(w->save_hint->text(), "Saves the trimmed clip.");
}

TEST_F(TrimWindow, ThePositionLabelShowsTheClipsLengthBeforePlay) {
  write_wav(slot(1), tone_wav(0.0, 3.0));
  auto w = open(1);
  ASSERT_FALSE(w->load_failed);
  EXPECT_EQ(w->time_label->text(), "0.00s / 3.00s");
  // Calls the position handler directly, so the label is checked without a running player.
  w->_on_playback_position(1.5);
  EXPECT_EQ(w->time_label->text(), "1.50s / 3.00s");
}

TEST_F(TrimWindow, LeadingSilenceIsGoneFromTheStart) {
  write_wav(slot(0), tone_wav(0.5, 1.0));
  ::testing::internal::CaptureStdout();
  auto w = open(0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // One 10-ms window of the silence stays before the first sound.
  EXPECT_NEAR(w->duration, 1.01, 1e-9);
  EXPECT_EQ(*w->_original_audio_data, *w->audio_data);
  EXPECT_NE(w->_original_audio_data, w->audio_data);  // a copy, not the same clip
  EXPECT_EQ(printed, "[TRIM] Loaded audio: 1.500s -> 1.010s (removed 0.490s leading silence)\n");
  EXPECT_TRUE(w->info_label->text().startsWith("Duration: 1.01s"));
}

TEST(TrimWindowProfile, ProfileComesFromTheWholeFolderName) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"/x/profile_3_data", 3},       {"/x/old_profile_3_data", std::nullopt}, {"/x/profile_12_data", 12},
      {"/x/profile__data", std::nullopt}, {"/x/profile_3_data_old", std::nullopt}, {"/x/profile_x_data", std::nullopt},
  };
  // The pattern has to match the last folder name from end to end, with digits for the number: a
  // prefix such as "old_", a suffix such as "_old", no digits or a letter each give no profile.
  for (const auto& [dir, want] : cases) EXPECT_EQ(profile_of_bank_dir(dir), want) << dir;
}

TEST_F(TrimWindow, VolumeFileSetsSliderLabelAndBothPlayers) {
  write_wav(slot(3), tone_wav(0.0, 0.5));
  // The first entry spells out the tuple type and the braced ones convert to it. The percentage is
  // clamped to 0..200 and a trailing newline is accepted. "1.5" is not read as a whole percentage
  // and falls back to 100. The gain is the percentage over 100, so 250 becomes 200 and then 2.0.
  for (const auto& [text, slider, label, gain] : {std::tuple{"150", 150, "150%", 1.5}, {"250\n", 200, "200%", 2.0},
                                                  {"-40", 0, "0%", 0.0}, {"1.5", 100, "100%", 1.0}}) {
    SCOPED_TRACE(text);
    put(slot(3, "_volume.txt"), text);
    auto w = open(3);
    EXPECT_EQ(w->volume_slider->value(), slider);
    EXPECT_EQ(w->volume_label->text(), label);
    EXPECT_DOUBLE_EQ(w->player->volume, gain);
    EXPECT_DOUBLE_EQ(w->mix_player->volume, gain);
    EXPECT_EQ(w->_cur_profile, 2);
  }
}

TEST_F(TrimWindow, PageSwitchesStopTheTrimPlayer) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  auto w = open(1);
  for (int page : {1, 0}) {
    w->_play();
    ASSERT_TRUE(w->player->playing);
    ASSERT_EQ(w->play_btn->text(), "Pause");
    // Counted after playback has begun, so a rise proves that the output itself was told to stop
    // and not only that the player's flag changed.
    const int stops = out.stops;
    emit w->tab_switch->changed(page);  // also for the page already shown
    EXPECT_FALSE(w->player->playing);
    EXPECT_GT(out.stops, stops);
    EXPECT_EQ(w->play_btn->text(), "Play");
    EXPECT_EQ(w->stack->currentIndex(), page);
  }
  emit w->tab_switch->changed(1);
  EXPECT_EQ(w->save_hint->text(), "Save lets you choose which profile and slot your new clip goes into.");
}

TEST_F(TrimWindow, EveryWayOfEndingStopsAllSound) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  const std::pair<const char*, std::function<void(TrimEditorDialog&)>> ways[] = {
      {"cancel", [](TrimEditorDialog& w) { w.cancel_btn->click(); }},
      {"close cross", [](TrimEditorDialog& w) { w._sheet_x->click(); }},
      {"escape",
       [](TrimEditorDialog& w) {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         // Delivered synchronously to the dialog, so the key needs neither keyboard focus nor a
         // turn of the event loop.
         QApplication::sendEvent(&w, &e);
       }},
      {"system close", [](TrimEditorDialog& w) { w.close(); }},
  };
  for (const auto& [name, end] : ways) {
    SCOPED_TRACE(name);
    // A new window for each way, since the one before has already ended.
    auto w = open(1);
    w->show();
    w->_play();
    ASSERT_TRUE(out.sounding);
    end(*w);
    EXPECT_FALSE(out.sounding);
    // Paused counts as a failure too: the player must be fully stopped, not left in a state it
    // could resume from.
    EXPECT_FALSE(w->player->playing || w->player->paused);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
  }
}

// --- Trim page ---

TEST_F(TrimWindow, SaveWithoutMovingAFlagKeepsTheLoudWindows) {
  // 0.3 s of silence, 0.5 s of tone, 0.3 s of silence: in 10-ms windows, 0 to 29 silent, 30 to 79
  // loud and 80 to 109 silent.
  const Wav old = tone_wav(0.3, 0.5, 0.3);
  write_wav(slot(4), old);
  const std::string old_bytes = slurp(slot(4));
  auto w = open(4);
  // The engine takes up the saved clip before the notice: a play key pressed while it is
  // open plays what the file now holds.
  QStringList taken_up;
  // Evaluated at the moment a reload hook runs: as long as no notice has been recorded, the reload
  // came first. The list compared below also fixes the order of the two reloads, samples before
  // volume.
  const auto when = [this] { return notices.seen.empty() ? QStringLiteral("before") : QStringLiteral("after"); };
  w->mix_engine.reload_slot = [&](int s) { taken_up << QStringLiteral("slot %1 %2").arg(s).arg(when()); };
  w->mix_engine.reload_slot_volume = [&](int s) { taken_up << QStringLiteral("volume %1 %2").arg(s).arg(when()); };
  w->save_btn->click();
  EXPECT_EQ(notices.titles(), QStringList{"Changes Saved"});
  EXPECT_EQ(taken_up, (QStringList{"slot 4 before", "volume 4 before"}));
  EXPECT_EQ(w->result(), QDialog::Accepted);
  // The backup is compared byte for byte, so it has to be the old file itself and not a new
  // encoding of its samples.
  EXPECT_EQ(slurp(slot(4, "_backup.wav")), old_bytes);
  EXPECT_EQ(slurp(slot(4, "_volume.txt")), "100");
  // Windows counted from the old file's first frame: the tone fills windows 30 to 79.
  const Wav saved = read_wav(slot(4));
  EXPECT_EQ(saved.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // 50 loud windows of 480 frames make 24000. The first of them begins at old frame 30 * 480 =
  // 14400, which is the offset used in the comparison below.
  ASSERT_EQ(saved.frames(), 24000u);
  // The tolerance leaves room for rounding to 16 bits, where one step is about 3e-5. The stride of
  // 97 frames does not divide the 480-frame window, so the probes fall at varying places in it.
  for (std::size_t i = 0; i < saved.frames(); i += 97) ASSERT_NEAR(saved.data[i], old.data[14400 + i], 1e-4) << i;
}

TEST_F(TrimWindow, SilentRangeIsSavedUnchanged) {
  // 0.4 s of silence and no tone, 19200 frames in all. With no loud window to shrink to, the save
  // must keep the whole range instead of writing an empty file.
  Wav quiet = tone_wav(0.4, 0.0);
  write_wav(slot(5), quiet);
  auto w = open(5);
  w->_save();
  const Wav saved = read_wav(slot(5));
  EXPECT_EQ(saved.frames(), quiet.frames());
}

TEST_F(TrimWindow, CannotRemoveTheWholeClip) {
  write_wav(slot(1), tone_wav(0.0, 1.0));
  auto w = open(1);
  // The checks below compare pointers, not samples, so even an equal copy put in the clip's place
  // would be noticed.
  const ClipPtr before = w->audio_data;
  w->_remove_segment();
  EXPECT_EQ(notices.titles(), QStringList{"Cannot Remove"});
  EXPECT_TRUE(notices.said("Cannot Remove", "This would remove the entire clip."));
  EXPECT_EQ(w->audio_data, before);
  // One frame outside the flags: the question comes, and "Keep" changes nothing.
  w->waveform->set_trim_range(1.0 / 48000, 1.0);
  // Has to be queued before the call, which blocks until its notice is answered. With an empty
  // script the last button would be clicked instead.
  notices.then("Keep");
  w->_remove_segment();
  EXPECT_EQ(notices.titles(), (QStringList{"Cannot Remove", "Remove Segment"}));
  EXPECT_EQ(w->audio_data, before);
}

TEST_F(TrimWindow, TwoCutsThenResetRestoreTheOpenedClip) {
  write_wav(slot(1), tone_wav(0.0, 1.0, 0.0, 2));
  auto w = open(1);
  // A copy by value, so the cuts cannot change what the reset is measured against.
  const Clip opened = *w->audio_data;
  // The second range is measured on the clip the first cut has already shortened: 0.3 to 0.5 s
  // there is 0.4 to 0.6 s of the opened clip.
  for (auto [a, b] : {std::pair{0.1, 0.2}, {0.3, 0.5}}) {
    w->waveform->set_trim_range(a, b);
    notices.then("Remove");
    w->_remove_segment();
  }
  // The part between the flags is what goes: 4800 and 9600 frames leave 33600, or 0.70 s, and the
  // flags return to the ends of the shorter clip.
  EXPECT_EQ(w->audio_data->frames(), 48000u - 4800u - 9600u);
  EXPECT_EQ(w->trim_start_label->text(), "Start: 0.00s");
  EXPECT_EQ(w->trim_end_label->text(), "End: 0.70s");
  // The splice keeps every channel: frame 4800 of the cut clip is frame 9600 of the original.
  EXPECT_EQ(w->audio_data->data[4800 * 2 + 1], opened.data[9600 * 2 + 1]);
  w->_reset_trim();
  EXPECT_EQ(*w->audio_data, opened);
  EXPECT_EQ(w->waveform->trim_start, 0.0);
  EXPECT_DOUBLE_EQ(w->waveform->trim_end, 1.0);
  EXPECT_EQ(w->trim_end_label->text(), "End: 1.00s");
}

TEST_F(TrimWindow, ResumeAfterAFlagMovePlaysTheOldRange) {
  write_wav(slot(1), tone_wav(0.0, 2.0));
  auto w = open(1);
  w->waveform->set_trim_range(0.5, 1.5);
  w->_play();
  w->_play();  // pause
  ASSERT_TRUE(w->player->paused);
  EXPECT_EQ(w->play_btn->text(), "Play");
  // A paused player keeps the range it was started with, so moving the flags now must not affect
  // the resume.
  w->waveform->set_trim_range(0.0, 0.2);
  w->_play();  // resume
  EXPECT_EQ(w->play_btn->text(), "Pause");
  EXPECT_DOUBLE_EQ(w->player->end_pos, 1.5);
  // Stopping drops the paused state, so the next play is a fresh start that reads the flags again:
  // 0.0 to 0.2 s is 9600 frames at 48000 Hz.
  w->_stop();
  EXPECT_EQ(w->waveform->playback_pos, 0.0);
  w->_play();
  EXPECT_DOUBLE_EQ(w->player->start_pos, 0.0);
  EXPECT_DOUBLE_EQ(w->player->end_pos, 0.2);
  EXPECT_EQ(out.plays.back().samples.size(), 9600u);
}

TEST_F(TrimWindow, ACutWhilePlayingKeepsTheSound) {
  write_wav(slot(1), tone_wav(0.0, 2.0));
  auto w = open(1);
  w->_play();
  const int stops = out.stops;
  w->waveform->set_trim_range(0.5, 1.0);
  notices.then("Remove");
  w->_remove_segment();
  // An unchanged stop count shows that the cut never touched the output, although the clip and its
  // duration have already changed.
  EXPECT_EQ(out.stops, stops);
  EXPECT_TRUE(w->player->playing);
  EXPECT_NEAR(w->duration, 1.5, 1e-9);
}

TEST_F(TrimWindow, SaveAfterTheFileVanishedWritesItAnew) {
  write_wav(slot(6), tone_wav(0.0, 1.0));
  auto w = open(6);
  fs::remove(slot(6));
  // The clip is written from memory, so the save needs no file in the slot. With nothing there to
  // copy, no backup appears, and no question about a newer recording is asked.
  w->_save();
  EXPECT_EQ(notices.titles(), QStringList{"Changes Saved"});
  EXPECT_TRUE(fs::exists(slot(6)));
  EXPECT_FALSE(fs::exists(slot(6, "_backup.wav")));
  EXPECT_EQ(slurp(slot(6, "_volume.txt")), "100");
}

TEST_F(TrimWindow, VolumeZeroStoresZeroAndLeavesTheSamples) {
  write_wav(slot(7), tone_wav(0.0, 1.0));
  auto w = open(7);
  w->volume_slider->setValue(0);
  EXPECT_EQ(w->volume, 0);
  EXPECT_EQ(w->volume_label->text(), "0%");
  EXPECT_EQ(w->mix_player->volume, 0.0);
  w->_play();
  ASSERT_FALSE(out.plays.empty());
  // The volume is applied to the samples handed to the output, so at 0 every one of them is
  // exactly zero.
  for (float s : out.plays.back().samples) ASSERT_EQ(s, 0.0f);
  w->_save();
  EXPECT_EQ(slurp(slot(7, "_volume.txt")), "0");
  const Wav saved = read_wav(slot(7));
  // The stored recording keeps its peak of about 0.5. The volume lives only in the text file
  // beside it, so turning the slider up again later loses nothing.
  EXPECT_NEAR(*std::max_element(saved.data.begin(), saved.data.end()), 0.5, 0.01);
}

TEST_F(TrimWindow, AFailedSaveKeepsTheEditorAndTheOldRecording) {
  write_wav(slot(8), tone_wav(0.0, 1.0));
  const std::string old_bytes = slurp(slot(8));
  auto w = open(8);
  w->show();
  // A folder where the backup must go: the copy cannot be written.
  fs::create_directory(slot(8, "_backup.wav"));
  w->waveform->set_trim_range(0.2, 0.6);
  // The backup comes before anything else is written. When it fails, the recording and the volume
  // file must be as they were, and the window stays open with its flags in place for another try.
  w->_save();
  EXPECT_EQ(notices.titles(), QStringList{"Error"});
  EXPECT_TRUE(notices.said("Error", "Failed to save: "));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(slurp(slot(8)), old_bytes);
  EXPECT_FALSE(fs::exists(slot(8, "_volume.txt")));
  EXPECT_DOUBLE_EQ(w->waveform->trim_start, 0.2);
}

// A newer recording in the slot since the editor opened it: a capture (a new file renamed
// over the old one, as the engine writes) or an upload written into the same file at the
// same size. Keep leaves every file and the editor as they are; Replace saves the edit with
// the newer recording as the backup. A file only touched is still the one opened.
TEST_F(TrimWindow, ASaveNeverReplacesANewerRecordingUnasked) {
  // One way for a newer recording to reach the slot: given the slot's path and the new sound, it
  // replaces what the editor opened.
  struct Writer {
    const char* name;
    std::function<void(const fs::path&, const Wav&)> write;
  };
  const Writer writers[] = {
      {"capture",
       [](const fs::path& p, const Wav& w) {
         // Written in the slot's own folder, so that the rename stays within one file system and
         // puts a different file under the old name.
         const fs::path beside = p.parent_path() / "capture.tmp";
         write_wav(beside, w);
         fs::rename(beside, p);
       }},
      {"upload in place",
       [](const fs::path& p, const Wav& w) {
         const fs::path beside = p.parent_path() / "upload.tmp";
         write_wav(beside, w);
         const std::string bytes = slurp(beside);
         fs::remove(beside);
         // "r+b" opens the existing file without emptying it, and the new bytes go over the old
         // ones from the start. Both recordings have the same length, so neither the file's
         // identity nor its size gives the change away.
         std::FILE* f = std::fopen(p.c_str(), "r+b");
         ASSERT_TRUE(f);
         std::fwrite(bytes.data(), 1, bytes.size(), f);
         std::fclose(f);
       }},
  };
  for (const Writer& writer : writers) {
    for (const char* answer : {"Keep", "Replace"}) {
      SCOPED_TRACE(std::string(writer.name) + " / " + answer);
      // All four rounds share slot 3. A backup or volume file left by a Replace round would break
      // the next Keep round, which expects neither to exist.
      fs::remove(slot(3, "_backup.wav"));
      fs::remove(slot(3, "_volume.txt"));
      write_wav(slot(3), tone_wav(0.0, 2.0, 0.0, 1, 48000, 500.0));
      auto w = open(3);
      w->show();
      // The same length, another sound: only the bytes tell them apart.
      writer.write(slot(3), tone_wav(0.0, 2.0, 0.0, 1, 48000, 880.0));
      const std::string newer = slurp(slot(3));
      notices.seen.clear();
      // Only the first notice uses up this answer. After "Replace", the "Changes Saved" notice
      // finds the script empty and gets its last button.
      notices.then(answer);
      w->waveform->set_trim_range(0.5, 1.5);
      w->save_btn->click();
      ASSERT_FALSE(notices.seen.empty());
      EXPECT_EQ(notices.seen.front().title, "Newer Recording");
      EXPECT_TRUE(notices.said("Newer Recording", "Slot 3 got a new recording after you opened this window"));
      if (std::string(answer) == "Keep") {
        EXPECT_EQ(notices.titles(), QStringList{"Newer Recording"});
        EXPECT_EQ(slurp(slot(3)), newer);
        EXPECT_FALSE(fs::exists(slot(3, "_backup.wav")));
        EXPECT_FALSE(fs::exists(slot(3, "_volume.txt")));
        EXPECT_TRUE(w->isVisible());
        EXPECT_NE(w->result(), QDialog::Accepted);
      } else {
        EXPECT_EQ(notices.titles(), (QStringList{"Newer Recording", "Changes Saved"}));
        // The backup is the recording that was in the slot at the moment of saving, not the one
        // the editor opened, so the newer sound survives the replacement.
        EXPECT_EQ(slurp(slot(3, "_backup.wav")), newer);
        EXPECT_NEAR(static_cast<double>(read_wav(slot(3)).frames()) / 48000, 1.0, 0.05);
        EXPECT_EQ(w->result(), QDialog::Accepted);
      }
    }
  }

  // Touched, or copied back unchanged: no question.
  write_wav(slot(5), tone_wav(0.0, 1.0));
  const std::string opened = slurp(slot(5));
  auto w = open(5);
  // First the modification time changes, then the file itself is replaced by one with equal bytes.
  // Neither may count as a newer recording, so the content has to decide.
  fs::last_write_time(slot(5), fs::last_write_time(slot(5)) - std::chrono::hours(1));
  fs::remove(slot(5));
  put(slot(5), opened);
  notices.seen.clear();
  w->_save();
  EXPECT_EQ(notices.titles(), QStringList{"Changes Saved"});
  EXPECT_EQ(slurp(slot(5, "_backup.wav")), opened);
}

TEST_F(TrimWindow, SnapMovesTheStartToTheFirstLoudFrame) {
  // Supplies the default rate and channel count; the samples are then replaced by one second of
  // silence with two single loud frames.
  Wav w0 = tone_wav(0.0, 0.0);
  w0.data.assign(48000, 0.0);
  w0.data[6240] = 0.8;
  // Louder than the frame at 6240 but later: the snap has to take the first loud frame, not the
  // peak.
  w0.data[9000] = 0.9;
  w0.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  write_wav(slot(1), w0);
  auto w = open(1);
  // Loading kept one 10-ms window before the first sound: frame 6240 is now 480.
  const double end = w->waveform->trim_end;
  ::testing::internal::CaptureStdout();
  // Frame 480 at 48000 Hz is 0.010 s. Only the start flag moves; the end stays where loading put
  // it.
  w->_snap_start_to_audio();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[TRIM] Snapped start to 0.010s (frame 480)\n");
  EXPECT_DOUBLE_EQ(w->waveform->trim_start, 0.01);
  EXPECT_EQ(w->waveform->trim_end, end);
  EXPECT_EQ(w->trim_start_label->text(), "Start: 0.01s");
}

}  // namespace
