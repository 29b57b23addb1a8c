// The remix lab's piece editing in the editor window: what each operation stops, what the
// selection becomes and what is rebuilt, the reorder examples, and starting over with and
// without the question.
#include <gtest/gtest.h>

#include "editor/support/mix_lab.h"

using namespace vorlix::trim_editor;
using vorlix::test::MixLab;

namespace {

class MixEdit : public MixLab {
 protected:
  // Four pieces A B C D of 0.1 s each.
  void abcd() { pieces({piece(4800, 0.5f, "A"), piece(4800, 0.5f, "B"), piece(4800, 0.5f, "C"), piece(4800, 0.5f, "D")}); }
  std::string order() const {
    std::string s;
    for (const auto& p : w->strip->segments) s += p->label.toStdString();
    return s;
  }
  // A whole-mix preview that plays on.
  void preview() {
    w->_mix_stop();
    w->_mix_toggle_preview();
    ASSERT_EQ(w->_mix_mode, "mix");
  }
};

TEST_F(MixEdit, SelectAndTrim) {
  abcd();
  w->_mix_on_select(1);
  EXPECT_EQ(w->strip->sel, 1);
  EXPECT_TRUE(w->strip->edit_wave);
  // "Done" on the open row, an index past the list: nothing selected, every row closed.
  for (int i : {-1, 5, 4}) {
    w->_mix_on_select(1);
    preview();
    w->_mix_on_select(i);
    EXPECT_EQ(w->strip->sel, -1) << i;
    EXPECT_FALSE(w->strip->edit_wave) << i;
    EXPECT_FALSE(w->_mix_mode) << i;
  }
  // A trim with nothing selected changes nothing; with a selection it sets the range as
  // given and leaves a preview playing.
  w->_mix_on_piece_trim(0.01, 0.05);
  for (const auto& p : w->strip->segments) EXPECT_EQ(p->start, 0.0);
  w->_mix_on_select(2);
  preview();
  w->strip->sel = 2;
  w->_mix_on_piece_trim(0.01, 0.05);
  EXPECT_EQ(w->strip->segments[2]->start, 0.01);
  EXPECT_EQ(w->strip->segments[2]->end, 0.05);
  EXPECT_EQ(w->_mix_mode, "mix");
}

TEST_F(MixEdit, ResetEffectAndVolume) {
  abcd();
  auto& b = *w->strip->segments[1];
  b.volume = 150;
  b.effect = "robot";
  b.start = 0.02;
  b.end = 0.06;
  w->_mix_on_select(1);
  preview();
  w->_mix_reset_piece();  // the selected piece
  EXPECT_FALSE(w->_mix_mode);
  EXPECT_EQ(b.start, 0.0);
  EXPECT_EQ(b.end, b.duration);
  EXPECT_EQ(b.effect, "none");
  EXPECT_EQ(b.volume, 150);
  EXPECT_EQ(w->strip->sel, 1);
  EXPECT_TRUE(w->strip->edit_wave);
  // No index and no selection, or an index out of range: nothing.
  w->strip->sel = -1;
  b.effect = "robot";
  w->_mix_reset_piece();
  w->_mix_reset_piece(9);
  EXPECT_EQ(b.effect, "robot");

  // Echo stops what plays and plays the piece with it; No Effect only stops.
  preview();
  w->_mix_set_effect(2, "echo");
  EXPECT_EQ(w->strip->segments[2]->effect, "echo");
  EXPECT_EQ(w->_mix_mode, "piece");
  EXPECT_EQ(w->_piece_idx, 2);
  EXPECT_GT(out.plays.back().samples.size(), 4800u);  // the echo's tail
  w->_mix_set_effect(2, "none");
  EXPECT_FALSE(w->_mix_mode);
  w->_mix_set_effect(7, "echo");
  EXPECT_FALSE(w->_mix_mode);

  // A volume change during the whole mix: no stop, the sound as it was.
  preview();
  const std::size_t plays = out.plays.size();
  w->_mix_set_volume(0, 150.7);
  w->_mix_set_volume(9, 10);
  EXPECT_EQ(w->strip->segments[0]->volume, 150);
  EXPECT_EQ(w->_mix_mode, "mix");
  EXPECT_EQ(out.plays.size(), plays);
}

TEST_F(MixEdit, MoveReorderAndRemove) {
  abcd();
  // Moving the selected third piece up keeps it selected; moving the piece below the
  // selected one up keeps the same piece selected, one place lower.
  w->strip->sel = 2;
  w->_mix_move(2, 1);
  EXPECT_EQ(order(), "ACBD");
  EXPECT_EQ(w->strip->sel, 1);
  w->_mix_move(2, 1);
  EXPECT_EQ(order(), "ABCD");
  EXPECT_EQ(w->strip->sel, 2);
  w->_mix_move(3, 4);
  w->_mix_move(-1, 0);
  EXPECT_EQ(order(), "ABCD");

  const struct {
    int src, dst;
    const char* after;
    bool stops;
  } cases[] = {{0, 3, "BCAD", true},  {0, 4, "BCDA", true},  {3, 0, "DABC", true},  {1, 2, "ABCD", false},
               {1, 1, "ABCD", false}, {1, 99, "ACDB", true}, {2, -3, "CABD", true}, {4, 0, "ABCD", false}};
  for (const auto& c : cases) {
    abcd();
    w->strip->sel = 3;
    preview();
    w->_mix_reorder(c.src, c.dst);
    EXPECT_EQ(order(), c.after) << c.src << " " << c.dst;
    EXPECT_EQ(!w->_mix_mode, c.stops) << c.src << " " << c.dst;
    EXPECT_EQ(w->strip->sel, c.stops ? -1 : 3) << c.src << " " << c.dst;
  }

  // Removing clears the selection; the last piece can go too.
  abcd();
  w->strip->sel = 0;
  w->_mix_remove(2);
  EXPECT_EQ(order(), "ABD");
  EXPECT_EQ(w->strip->sel, -1);
  w->_mix_remove(3);
  EXPECT_EQ(order(), "ABD");
  pieces({piece(4800)});
  w->_mix_remove(0);
  EXPECT_TRUE(w->strip->segments.empty());
  EXPECT_EQ(w->mix_summary->text(), "empty");
}

TEST_F(MixEdit, StartOverAsksOnlyWhenThereIsWorkToLose) {
  // Empty list, or one untrimmed piece whatever its effect: no question.
  pieces({});
  w->_mix_start_over();
  ASSERT_EQ(w->strip->segments.size(), 1u);
  EXPECT_EQ(w->strip->segments[0]->label, "THIS CLIP");
  EXPECT_EQ(w->strip->segments[0]->sr, 48000);
  EXPECT_EQ(w->strip->segments[0]->audio->frames(), 48000u);
  w->strip->segments[0]->effect = "echo";
  w->_mix_start_over();
  EXPECT_EQ(w->strip->segments[0]->effect, "none");
  EXPECT_TRUE(notices.seen.empty());

  // Two pieces, or one trimmed: asked; "Keep Mixing" keeps everything.
  abcd();
  w->strip->sel = 1;
  notices.then("Keep Mixing");
  w->_mix_start_over();
  ASSERT_EQ(notices.titles(), QStringList{"Start Over"});
  EXPECT_TRUE(notices.said("Start Over", "Throw away this mix and start again from the original clip?"));
  EXPECT_EQ(order(), "ABCD");
  EXPECT_EQ(w->strip->sel, 1);
  notices.then("Start Over");
  w->_mix_start_over();
  EXPECT_EQ(order(), "THIS CLIP");
  EXPECT_EQ(w->strip->sel, -1);
  w->strip->segments[0]->start = 0.5;
  notices.then("Start Over");
  w->_mix_start_over();
  EXPECT_EQ(notices.seen.size(), 3u);
  EXPECT_EQ(w->strip->segments[0]->start, 0.0);
}

}  // namespace
