// A remix saved by the editor of a 44.1 kHz stereo clip into a slot of the engine's active
// profile, with the engine running on the test environment's virtual devices: the engine takes
// it up at once, and the slot's hotkey play is the mix, at its length, pitch and saved volume,
// on the cable.
// The device helpers first: the engine's state has members named like Qt's keyword macros.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include "editor/support/mix_lab.h"
#include "editor/trim_editor_dialog.h"
#include "engine/playback/playback.h"

using namespace vorlix::trim_editor;
namespace test = vorlix::test;

namespace {

constexpr double kTone = 440.0, kLevel = 0.5;

class MixSaveDevices : public test::PlaybackDevices {
 protected:
  test::NoticeAnswers notices;
};

TEST_F(MixSaveDevices, ASaved44kStereoMixIsWhatTheSlotPlays) {
  // The edited clip: 1 s of the tone at 44.1 kHz, the right channel at half level; the mix:
  // it twice.
  test::write_wav(bank / "slot3.wav", test::tone_wav(0.0, 1.0, 0.0, 2, 44100, kTone, kLevel));
  TrimEditorDialog editor(3, QString::fromStdString(bank.string()), nullptr, headphones);
  ASSERT_FALSE(editor.load_failed);
  ASSERT_EQ(editor._cur_profile, 1);
  editor.strip->segments = {editor._mix_base_piece(), editor._mix_base_piece()};
  editor.strip->refresh();
  editor.volume_slider->setValue(50);
  std::optional<test::SaveOffer> offer;
  test::answer_save(&editor, offer, 1, 6);
  editor._save_mix();
  ASSERT_TRUE(offer);
  EXPECT_EQ(notices.titles(), QStringList{"Clip Saved"});
  const test::Wav saved = test::read_wav(bank / "slot6.wav");
  EXPECT_EQ(saved.rate, 44100);
  EXPECT_EQ(saved.channels, 2);
  EXPECT_EQ(saved.frames(), 88200u);

  test::Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  ASSERT_TRUE(test::wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames();
  vorlix::vorlix_engine_embeddable::play_slot(6);
  cable_out.wait(2.8);
  const auto rec = cable_out.span(c0, cable_out.frames());
  // The tone at its pitch (the window at 440 Hz holds it), the channels averaged, at the saved
  // volume.
  const double expected = 0.9 * 0.75 * kLevel * 0.5;
  EXPECT_NEAR(test::max_of(test::envelope(rec, kTone)), expected, 0.03);
  EXPECT_NEAR(test::seconds_above(rec, kTone, expected), 2.0, 0.25);
}

}  // namespace
