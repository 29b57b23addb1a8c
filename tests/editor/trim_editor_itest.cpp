// The trim editor with the engine running on the test environment's virtual devices: the
// editor plays on the headphones, and a cut saved at half volume is what the slot then plays
// into the cable.
// The device helpers first: the engine's state has members named like Qt's keyword macros.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include "editor/support/editor_window.h"
#include "editor/trim_editor_dialog.h"
#include "editor/trim_editor_launch.h"
#include "engine/playback/playback.h"

using namespace vorlix::trim_editor;
namespace test = vorlix::test;
namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

constexpr double kTone = 440.0, kLevel = 0.5;

class TrimEditorDevices : public test::PlaybackDevices {
 protected:
  test::NoticeAnswers notices;
};

TEST_F(TrimEditorDevices, ACutSavedAtHalfVolumeIsWhatTheSlotPlays) {
  // 2 s of the tone at 44.1 kHz in both channels, as an uploaded file might be.
  test::Wav wav;
  wav.channels = 2;
  wav.rate = 44100;
  for (int i = 0; i < 2 * 44100; ++i) {
    const double s = kLevel * std::sin(2 * M_PI * kTone * i / 44100.0);
    wav.data.insert(wav.data.end(), {s, s});
  }
  test::write_wav(bank / "slot4.wav", wav);
  engine::reload_slot(4);

  QWidget window;
  window.resize(400, 300);
  window.show();
  std::vector<QPointer<QWidget>> dialogs;
  QStringList lines;
  TrimLaunchHost host;
  host.window = &window;
  host.open_dialogs = &dialogs;
  host.bank_dir = [this] { return bank; };
  host.head_idx = headphones;
  host.console_log = [&](const QString& l) { lines << l; };
  host.engine_running = [] { return true; };
  _open_trim_editor(host, 4);
  ASSERT_EQ(dialogs.size(), 1u);
  auto* editor = qobject_cast<TrimEditorDialog*>(dialogs[0].data());
  ASSERT_TRUE(editor);

  {  // "Play" sounds on the headphones.
    test::Recorder head_out("Headphones Monitor", 10);
    head_out.wait(0.3);
    const std::size_t h0 = head_out.frames();
    editor->play_btn->click();
    ASSERT_EQ(editor->play_btn->text(), "Pause");
    QTest::qWait(800);
    editor->stop_btn->click();
    const auto rec = head_out.span(h0, head_out.frames());
    EXPECT_NEAR(test::max_of(test::envelope(rec, kTone)), kLevel, 0.05);
  }

  editor->waveform->set_trim_range(1.0, 2.0);
  notices.then("Remove");
  editor->_remove_segment();
  editor->volume_slider->setValue(50);
  editor->save_btn->click();
  EXPECT_EQ(notices.titles(), (QStringList{"Remove Segment", "Changes Saved"}));
  EXPECT_EQ(lines, QStringList{"[TRIM] Trim editor closed for slot 4"});

  const test::Wav saved = test::read_wav(bank / "slot4.wav");
  EXPECT_EQ(saved.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(saved.rate, 44100);
  EXPECT_EQ(saved.channels, 2);
  EXPECT_EQ(saved.frames(), 44100u);

  test::Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  ASSERT_TRUE(test::wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames();
  engine::play_slot(4);
  cable_out.wait(2.5);
  const auto rec = cable_out.span(c0, cable_out.frames());
  // The clip reaches the cable at 0.9 of its level, here halved by the slot's volume.
  const double expected = 0.9 * kLevel * 0.5;
  EXPECT_NEAR(test::max_of(test::envelope(rec, kTone)), expected, 0.03);
  EXPECT_NEAR(test::seconds_above(rec, kTone, expected), 1.0, 0.25);
}

}  // namespace
