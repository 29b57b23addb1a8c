// The remix lab's listening in the editor on the test environment's virtual devices, with the
// engine running: a piece heard on the headphones for its length, cut off by a slot the engine
// plays; an unsaved 44.1 kHz stereo mix played into the chat is heard on the cable and on the
// headphones, and the second press silences both at once.
// The device helpers first: the engine's state has members named like Qt's keyword macros.
#include "engine/support/device_support.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "editor/mix_listen.h"
#include "editor/mix_segment.h"
#include "editor/support/editor_window.h"
#include "editor/trim_editor_dialog.h"
#include "engine/playback/playback.h"

using namespace vorlix::trim_editor;
namespace test = vorlix::test;
namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

constexpr double kTone = 440.0, kLevel = 0.5;

// `seconds` of the tone at `rate` in `channels` channels, as a piece of the lab.
std::shared_ptr<MixSegment> tone_piece(double seconds, int rate, std::size_t channels, double freq = kTone) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> d(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c)
      d[i * channels + c] = static_cast<float>(kLevel * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate));
  auto clip = channels == 1 ? flat_clip(std::move(d)) : frames_clip(std::move(d), channels);
  return std::make_shared<MixSegment>(QStringLiteral("P"), std::make_shared<const EditorClip<float>>(std::move(clip)),
                                      rate);
}

class MixListenDevices : public test::PlaybackDevices {
 protected:
  test::NoticeAnswers notices;
};

TEST_F(MixListenDevices, APieceIsHeardOnTheHeadphonesUntilTheEnginePlaysASlot) {
  // The editor of slot 0 with its players on the headphones; one piece of 3 s kept to 1 s.
  TrimEditorDialog editor(0, QString::fromStdString(bank.string()), nullptr, headphones);
  ASSERT_FALSE(editor.load_failed);
  ASSERT_EQ(editor.mix_player->device, headphones);
  auto piece = tone_piece(3.0, 48000, 1);
  piece->start = 0.5;
  piece->end = 1.5;
  editor.strip->segments = {piece, tone_piece(4.0, 48000, 1)};
  editor.strip->refresh();

  {  // Heard for its length.
    test::Recorder head_out("Headphones Monitor", 10);
    head_out.wait(0.3);
    const std::size_t h0 = head_out.frames();
    editor._mix_toggle_piece(0);
    ASSERT_EQ(editor._mix_mode, "piece");
    QTest::qWait(1600);
    EXPECT_FALSE(editor._mix_mode);  // its end was reported
    const auto rec = head_out.span(h0, head_out.frames());
    EXPECT_NEAR(test::max_of(test::envelope(rec, kTone)), kLevel, 0.05);
    EXPECT_NEAR(test::seconds_above(rec, kTone, kLevel), 1.0, 0.2);
  }
  {  // A slot played by the engine ends the preview that still sounds.
    test::Recorder head_out("Headphones Monitor", 10);
    head_out.wait(0.3);
    const std::size_t h0 = head_out.frames();
    editor._mix_toggle_piece(1);
    QTest::qWait(500);
    EXPECT_NEAR(test::max_of(test::envelope(head_out.span(h0, head_out.frames()), kTone)), kLevel, 0.05);
    engine::play_slot(0);  // its clip is a 1000 Hz tone
    QTest::qWait(300);
    const std::size_t h1 = head_out.frames();
    head_out.wait(1.0);
    EXPECT_LT(test::max_of(test::envelope(head_out.span(h1, head_out.frames()), kTone)), 0.02);
    editor._mix_stop();
  }
}

TEST_F(MixListenDevices, PlayInChatIsHeardOnBothOutputsAndAStopSilencesBoth) {
  // The editor of a 44.1 kHz stereo clip, its two pieces of 1.5 s at half volume.
  test::write_wav(bank / "slot3.wav", test::tone_wav(0.0, 1.0, 0.0, 2, 44100, kTone, kLevel));
  TrimEditorDialog editor(3, QString::fromStdString(bank.string()), nullptr, headphones);
  ASSERT_FALSE(editor.load_failed);
  ASSERT_EQ(editor.mix_rate(), 44100);
  editor.strip->segments = {tone_piece(1.5, 44100, 2), tone_piece(1.5, 44100, 2)};
  editor.strip->refresh();
  editor.volume_slider->setValue(50);

  test::Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  test::Recorder head_out("Headphones Monitor", 20);
  ASSERT_TRUE(test::wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames(), h0 = head_out.frames();
  editor.live_mix_btn->click();
  ASSERT_EQ(editor.live_mix_btn->text(), "Stop");
  cable_out.wait(1.5);
  const auto cable_rec = cable_out.span(c0, cable_out.frames());
  const auto head_rec = head_out.span(h0, head_out.frames());
  // At the engine's rate: the tone keeps its pitch; half the level by the editor's volume.
  EXPECT_NEAR(test::max_of(test::envelope(cable_rec, kTone)), 0.9 * kLevel * 0.5, 0.04);
  EXPECT_GT(test::max_of(test::envelope(head_rec, kTone)), 0.2 * kLevel);
  editor.live_mix_btn->click();
  EXPECT_EQ(editor.live_mix_btn->text(), "Play in Chat");
  cable_out.wait(0.2);
  const std::size_t c2 = cable_out.frames(), h2 = head_out.frames();
  cable_out.wait(0.8);
  // Within a block or two of the stop nothing of the clip remains on either output.
  EXPECT_LT(test::max_of(test::envelope(cable_out.span(c2, cable_out.frames()), kTone)), 0.02);
  EXPECT_LT(test::max_of(test::envelope(head_out.span(h2, head_out.frames()), kTone)), 0.02);
  EXPECT_TRUE(notices.seen.empty());
}

TEST_F(MixListenDevices, PlayInChatAfterTheEngineShutDownShowsTheNotice) {
  TrimEditorDialog editor(0, QString::fromStdString(bank.string()), nullptr, headphones);
  ASSERT_FALSE(editor.load_failed);
  engine::shutdown_engine();
  editor.live_mix_btn->click();
  EXPECT_EQ(notices.titles(), QStringList{"Engine Not Running"});
  EXPECT_EQ(editor.live_mix_btn->text(), "Play in Chat");
}

}  // namespace
