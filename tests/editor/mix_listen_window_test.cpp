// The remix lab's listening in the editor window: the whole-mix preview and the row it
// highlights, one piece with its waveform line, library clips at their own rate, and Play in
// Chat with its reset timer, over a journal of the players and a stand-in for the engine.
#include <gtest/gtest.h>

#include <QTest>

#include <stdexcept>

#include "app/support/files.h"
#include "editor/support/mix_lab.h"

using namespace vorlix::trim_editor;
using vorlix::test::MixLab;
using vorlix::test::tone_wav;
using vorlix::test::Wav;
using vorlix::test::write_wav;
namespace fs = std::filesystem;

namespace {

using MixListen = MixLab;

TEST_F(MixListen, WholeMixPreviewFollowsThePieces) {
  pieces({piece(48000), piece(0), piece(24000)});
  w->_mix_toggle_preview();
  EXPECT_EQ(w->_mix_mode, "mix");
  EXPECT_EQ(w->preview_mix_btn->text(), "Stop");
  EXPECT_EQ(w->_mix_bounds, (std::vector<double>{1.0, 1.0, 1.5}));
  ASSERT_EQ(out.plays.size(), 1u);
  EXPECT_EQ(out.plays.back().samples.size(), 72000u);
  EXPECT_TRUE(w->mix_player->playing);

  const struct {
    double pos;
    int row;
    const char* text;
  } reports[] = {{0.5, 0, "0.50s / 1.50s"}, {1.0, 2, "1.00s / 1.50s"}, {1.49, 2, "1.49s / 1.50s"},
                 {2.0, 2, "2.00s / 1.50s"}, {0.0, 0, "0.00s / 1.50s"}};
  for (const auto& r : reports) {
    w->_mix_on_pos(r.pos);
    EXPECT_EQ(w->strip->playing(), r.row) << r.pos;
    EXPECT_EQ(w->mix_summary->text(), r.text) << r.pos;
  }
  // The end: the player's last report, then stop all.
  emit w->mix_player->playback_finished();
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_EQ(w->strip->playing(), -1);
  EXPECT_EQ(w->preview_mix_btn->text(), "Play Clip");
  EXPECT_FALSE(w->mix_summary->text().contains(" / "));

  // The second press stops.
  w->_mix_toggle_preview();
  w->_mix_toggle_preview();
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_FALSE(w->mix_player->playing);

  // Pieces that all render empty: nothing starts, nothing is shown.
  pieces({piece(0), piece(0)});
  const std::size_t before = out.plays.size();
  w->_mix_toggle_preview();
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_EQ(out.plays.size(), before);
  EXPECT_TRUE(notices.seen.empty());
}

TEST_F(MixListen, OnePieceAndItsWaveformLine) {
  auto a = piece(48000), b = piece(48000);
  b->effect = "reverse";
  b->start = 0.2;
  b->end = 0.8;
  pieces({a, b});
  w->_mix_on_select(1);
  ASSERT_TRUE(w->strip->edit_wave);

  // The selected reversed piece: the line starts at its end and runs back.
  w->_mix_toggle_piece(1);
  EXPECT_EQ(w->_mix_mode, "piece");
  EXPECT_EQ(w->_piece_idx, 1);
  EXPECT_EQ(w->strip->_piece_playing, 1);
  EXPECT_TRUE(w->strip->edit_wave->show_playback_line);
  EXPECT_DOUBLE_EQ(w->strip->edit_wave->playback_pos, 0.8);
  const double total = w->_piece_playing.second;
  EXPECT_NEAR(total, 0.6, 1e-9);
  w->_mix_on_pos(total / 2);
  EXPECT_NEAR(w->strip->edit_wave->playback_pos, 0.5, 1e-9);
  w->_mix_on_pos(total * 3);  // beyond the end: held at the start of the range
  EXPECT_NEAR(w->strip->edit_wave->playback_pos, 0.2, 1e-9);

  // Another row switches at once; the selected row's line is hidden and stays put.
  w->_mix_toggle_piece(0);
  EXPECT_EQ(w->_piece_idx, 0);
  EXPECT_EQ(w->strip->_piece_playing, 0);
  EXPECT_FALSE(w->strip->edit_wave->show_playback_line);
  const double pos = w->strip->edit_wave->playback_pos;
  w->_mix_on_pos(0.3);
  EXPECT_EQ(w->strip->edit_wave->playback_pos, pos);
  EXPECT_EQ(out.plays.back().samples.size(), 48000u);

  // The same row again stops it.
  w->_mix_toggle_piece(0);
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_EQ(w->strip->_piece_playing, -1);
  EXPECT_FALSE(w->mix_player->playing);

  // No index and no selection, an index out of range, a piece without frames: nothing.
  pieces({a, piece(0)});
  const std::size_t before = out.plays.size();
  for (std::optional<int> i : {std::optional<int>(), std::optional<int>(2), std::optional<int>(-1),
                               std::optional<int>(1)})
    w->_mix_toggle_piece(i);
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_EQ(out.plays.size(), before);
}

TEST_F(MixListen, LibraryClipsPlayAtTheirOwnRate) {
  // Long enough that the player's own end never comes while the test runs, however slow.
  const fs::path stereo = dir.path / "lib44.wav";
  write_wav(stereo, tone_wav(0.0, 4.0, 0.0, 2, 44100));
  const nlohmann::ordered_json entry{{"profile", 2}, {"slot", 7}, {"path", stereo.string()}, {"duration", 4.0}};
  w->_mix_preview_lib(entry);
  EXPECT_EQ(w->_mix_mode, "lib");
  EXPECT_EQ(w->_mix_lib_path, stereo);
  EXPECT_EQ(w->mix_player->sample_rate, 44100);
  ASSERT_FALSE(out.plays.empty());
  EXPECT_EQ(out.plays.back().channels, 2);
  EXPECT_EQ(out.plays.back().samples.size(), 2u * 4u * 44100u);
  EXPECT_EQ(w->source_list->playing_path.toStdString(), stereo.string());

  // 8 channels at 192 kHz are handed over as they are; an output that refuses them gives the
  // notice and nothing plays.
  const fs::path wide = dir.path / "wide.wav";
  write_wav(wide, tone_wav(0.0, 0.1, 0.0, 8, 192000));
  w->_mix_preview_lib({{"profile", 2}, {"slot", 6}, {"path", wide.string()}, {"duration", 0.1}});
  EXPECT_EQ(w->mix_player->sample_rate, 192000);
  EXPECT_EQ(out.plays.back().channels, 8);
  const auto journal = w->mix_player->output;
  w->mix_player->output.play = [](std::vector<float>, int, double, std::optional<int>) {
    throw std::runtime_error("Invalid number of channels");
  };
  w->_mix_preview_lib(entry);
  EXPECT_TRUE(notices.said("Remix Lab", "Invalid number of channels"));
  EXPECT_FALSE(w->_mix_mode);
  w->mix_player->output = journal;
  w->_mix_preview_lib(entry);
  ASSERT_EQ(w->_mix_mode, "lib");

  // A file that vanished or is not audio: the notice, and the clip that plays goes on.
  const fs::path text = dir.path / "notes.wav";
  vorlix::testing::put(text, "not a recording");
  for (const fs::path& bad : {dir.path / "gone.wav", text}) {
    notices.seen.clear();
    w->_mix_preview_lib({{"profile", 2}, {"slot", 8}, {"path", bad.string()}, {"duration", 1.0}});
    ASSERT_EQ(notices.titles(), QStringList{"Remix Lab"}) << bad;
    EXPECT_TRUE(notices.said("Remix Lab", "Could not play that clip:")) << bad;
    EXPECT_EQ(w->_mix_mode, "lib");
    EXPECT_EQ(w->_mix_lib_path, stereo);
  }

  // The same clip again stops it.
  w->_mix_preview_lib(entry);
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_TRUE(w->source_list->playing_path.isEmpty());
}

TEST_F(MixListen, PlayInChatHandsTheMixToTheEngine) {
  pieces({piece(480000)});
  w->_mix_toggle_piece(0);  // a headphone preview of 10 s
  ASSERT_EQ(w->_mix_mode, "piece");

  // The engine off: the warning, the button as it was, the preview goes on.
  engine.running = false;
  w->_mix_toggle_live();
  EXPECT_EQ(notices.titles(), QStringList{"Engine Not Running"});
  EXPECT_TRUE(notices.said("Engine Not Running", "Start the Vorlix engine first, then press Play in Chat again."));
  EXPECT_EQ(w->live_mix_btn->text(), "Play in Chat");
  EXPECT_FALSE(w->_mix_live);
  EXPECT_EQ(w->_mix_mode, "piece");
  // An exception counts as the engine off, with its line.
  engine.running = true;
  engine.error = "boom";
  ::testing::internal::CaptureStdout();
  w->_mix_toggle_live();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[MIX] live play failed: boom\n");
  EXPECT_EQ(notices.titles(), (QStringList{"Engine Not Running", "Engine Not Running"}));
  EXPECT_EQ(w->_mix_mode, "piece");
  engine.error.reset();

  pieces({piece(4800), piece(4800)});
  w->volume = 150;
  w->_mix_toggle_piece(0);
  // Accepted: the mix at the editor's rate and layout with the volume as gain; the
  // headphones stop.
  w->_mix_toggle_live();
  ASSERT_EQ(engine.plays.size(), 1u);
  EXPECT_EQ(engine.plays[0].samples, 9600u);
  EXPECT_EQ(engine.plays[0].channels, 1);
  EXPECT_EQ(engine.plays[0].rate, 48000.0);
  EXPECT_EQ(engine.plays[0].gain, 1.5);
  EXPECT_TRUE(w->_mix_live);
  EXPECT_EQ(w->live_mix_btn->text(), "Stop");
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_FALSE(w->mix_player->playing);

  // Press, press: cut off at once; the first timer later does nothing.
  w->_mix_toggle_live();
  EXPECT_EQ(engine.stops, 1);
  EXPECT_EQ(w->live_mix_btn->text(), "Play in Chat");

  // Start, stop, start: only the second start's timer (0.2 s of mix: 600 ms) resets the
  // button, and no timer calls the engine.
  w->_mix_toggle_live();
  w->_mix_toggle_live();
  QTest::qWait(250);
  w->_mix_toggle_live();
  QTest::qWait(450);  // the first start's timer has fired
  EXPECT_EQ(w->live_mix_btn->text(), "Stop");
  EXPECT_TRUE(w->_mix_live);
  QTest::qWait(300);
  EXPECT_EQ(w->live_mix_btn->text(), "Play in Chat");
  EXPECT_FALSE(w->_mix_live);
  EXPECT_EQ(engine.stops, 2);

  // "Play Clip" during Play in Chat cuts the live clip, also when the press ends a preview.
  w->_mix_toggle_live();
  w->_mix_toggle_preview();
  EXPECT_FALSE(w->_mix_live);
  EXPECT_EQ(engine.stops, 3);
  EXPECT_EQ(w->_mix_mode, "mix");
  w->_mix_toggle_preview();
  EXPECT_EQ(engine.stops, 3);
  EXPECT_FALSE(w->_mix_mode);
}

}  // namespace
