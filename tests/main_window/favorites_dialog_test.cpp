// The favorites dialog under the offscreen platform: its pieces (outline, card, play button,
// header, waveform bars, clip card), reading clips, the two cards for each state of the
// files, the actions and the preview state machine with a stand-in player.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "dialogs/support/widget_waits.h"
#include "editor/favorites_dialog.h"
#include "kit/support/widget_image.h"
#include "platform/support/audio_fixtures.h"

using namespace vorlix::favorites_dialog;
using namespace vorlix::favorites_dialog::detail;
using vorlix::test::widget_image;
using vorlix::test_audio::sine;
using vorlix::test_audio::TempDir;
using vorlix::test_audio::write_sndfile;
using vorlix::testing::wait_for;
namespace fs = std::filesystem;

namespace {

// Wraps floats as a clip with no file behind it. The data is interleaved by frame, so with two
// channels {0.5, -0.5, -0.9, 0.9} is two frames, not four.
Audio samples(std::vector<float> data, int channels = 1) {
  auto s = std::make_shared<Samples>();
  s->data = std::move(data);
  s->channels = channels;
  return s;
}

constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

TEST(FavoritesLook, OutlineCardButtonAndHeader) {
  // A cut of 0 has to degrade to the plain rectangle, so even a point 0.2 from the corner is
  // inside.
  const QPainterPath plain = _cut_path(40, 20, 0);
  EXPECT_EQ(plain.boundingRect(), QRectF(0, 0, 40, 20));
  EXPECT_TRUE(plain.contains(QPointF(0.2, 0.2)));  // the corners stay
  const QPainterPath cut = _cut_path(40, 20, 5);
  // With a cut of 5, (1, 1) falls in the removed corner while (5, 5) is already clear of it.
  EXPECT_FALSE(cut.contains(QPointF(1, 1)));
  EXPECT_TRUE(cut.contains(QPointF(5, 5)));

  GlassCard card;
  card.resize(120, 80);
  // The alpha checks need a real rendering. On a 120 x 80 card the far corner counts from (119,
  // 79), so (117, 77) mirrors (2, 2).
  const QImage img = widget_image(card);
  EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);      // cut corner
  EXPECT_EQ(qAlpha(img.pixel(117, 77)), 0);   // cut corner at (w - 1, h - 1)
  EXPECT_EQ(qAlpha(img.pixel(60, 40)), 235);  // body
  EXPECT_GT(qGreen(img.pixel(13, 0)), qRed(img.pixel(13, 0)));  // green border at the top left
  EXPECT_GT(qAlpha(img.pixel(60, 78)), 200);  // the outline ends at h - 1: only its outer
  EXPECT_LT(qAlpha(img.pixel(60, 79)), 40);   // half pixel reaches the last row

  struct Case {
    bool active, hover, down;
    int fill, edge;
  };
  // The expected pairs follow three rules. Active gives 40/230 and overrides hover; otherwise
  // hover gives 70/200 and idle 40/120. Pressing adds 25 to the fill and leaves the edge alone, so
  // hover with down is 70 + 25 = 95 and still 200.
  for (const Case& c : {Case{true, false, false, 40, 230}, Case{true, true, false, 40, 230},
                        Case{false, true, false, 70, 200}, Case{false, false, false, 40, 120},
                        Case{true, false, true, 65, 230}, Case{false, true, true, 95, 200},
                        Case{false, false, true, 65, 120}})
    EXPECT_EQ(PlayButton::ring_alphas(c.active, c.hover, c.down), std::make_pair(c.fill, c.edge))
        << c.active << c.hover << c.down;
  PlayButton b;
  EXPECT_EQ(b.size(), QSize(48, 48));
  EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
  b.set_active(true);
  const QImage stop = widget_image(b);
  EXPECT_GT(qGreen(stop.pixel(20, 20)), 200);  // the stop square fills the centre's corner

  // Slot 0 is a real slot: its number must show in the title rather than count as "no slot".
  FavHeader h(0);
  EXPECT_EQ(h.height(), 170);
  EXPECT_EQ(h.title(), QStringLiteral("Slot 0"));
}

TEST(FavoritesLook, WaveformBars) {
  MiniWaveform wave;
  EXPECT_EQ(wave.height(), 48);
  struct Case {
    const char* what;
    Audio audio;
    int bars;
    std::vector<double> expect;
  };
  // Channels are mixed to one before peaks are taken, so opposite phases give 0. Each bar is its
  // span's absolute peak divided by the loudest one: 0.8, 0.4, 0.4 become 1, 0.5, 0.5. With two
  // frames for four bars, each frame fills two. A near-silent clip is not scaled up: normalised,
  // its 1e-7 would show as a full bar of 1.
  const Case cases[] = {
      {"zero frames", samples({}), 4, {}},
      {"silent", samples({0, 1e-7f, 0, 0}), 2, {1e-7, 0}},
      {"opposite-phase stereo", samples({0.5f, -0.5f, -0.9f, 0.9f}, 2), 2, {0, 0}},
      {"fewer frames than bars", samples({0.2f, -0.4f}), 4, {0.5, 0.5, 1, 1}},
      {"peaks per span", samples({0.1f, -0.8f, 0.4f, 0.2f, 0.0f, 0.4f}), 3, {1, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    wave.load(c.audio, 48000);
    wave._build_cache(c.bars);
    // The cache must exist even for zero frames, where it is empty. An unset cache means "not
    // built yet", and the lines below dereference it.
    ASSERT_TRUE(wave._cache) << c.what;
    ASSERT_EQ(wave._cache->size(), c.expect.size()) << c.what;
    for (std::size_t i = 0; i < c.expect.size(); ++i) EXPECT_NEAR((*wave._cache)[i], c.expect[i], 1e-6) << c.what;
  }

  // Bars per width, clamping, and the lit bars at a position.
  wave.load(samples(sine(48000, 1, 0.5, 440, 0.8)), 48000);
  // Bars sit 4 pixels apart and the width is divided rounding down: 7 gives 1 bar, 301 gives 75.
  // The cache is built by painting, so each resize is followed by a rendering before the count is
  // read.
  wave.resize(7, 48);
  widget_image(wave);
  EXPECT_EQ(wave._cache_w, 1);
  wave.resize(301, 48);
  widget_image(wave);
  EXPECT_EQ(wave._cache_w, 75);
  // Positions outside 0 to 1 are clamped at both ends instead of being refused.
  wave.set_position(-0.5);
  EXPECT_EQ(wave._pos, 0.0);
  wave.set_position(3);
  EXPECT_EQ(wave._pos, 1.0);
  wave.resize(300, 48);
  wave.set_position(0.5);
  const QImage img = widget_image(wave);
  int lit = 0, dim = 0;
  for (int i = 0; i < 75; ++i) {
    // Samples each bar once, 2 pixels into its 4-pixel step and at mid-height, where even a low
    // bar has ink. Half of 75 bars is 37.5, so bars 0 to 37 are lit (38) and 38 to 74 are dim
    // (37).
    const int a = qAlpha(img.pixel(i * 4 + 2, 24));
    (a > 150 ? lit : dim) += 1;
  }
  EXPECT_EQ(lit, 38);
  EXPECT_EQ(dim, 37);
  const auto* cache = &*wave._cache;
  wave.resize(302, 48);  // 302 / 4 is still 75: the cache stays
  widget_image(wave);
  EXPECT_EQ(&*wave._cache, cache);
  wave.load(wave._audio, 48000);  // load resets position and cache
  EXPECT_EQ(wave._pos, 0.0);
  EXPECT_FALSE(wave._cache);
}

TEST(FavoritesLook, ClipCardStates) {
  int deletes = 0;
  // The null audio, not the rate, makes this card empty. The first flag picks the dot's colour and
  // the second enables the action, which is why the action works here without a clip. The delete
  // callback alone does not bring a delete button.
  ClipCard empty("SAVED FAVORITE", nullptr, 48000, "No favorite saved yet", "Restore to Slot", false, true, nullptr,
                 nullptr, [&] { ++deletes; });
  EXPECT_TRUE(empty.dot->styleSheet().contains("#444"));
  EXPECT_TRUE(empty.title_label->styleSheet().contains("#7a7a7a"));
  EXPECT_EQ(empty.dur_label->text(), QString());
  ASSERT_NE(empty.placeholder, nullptr);
  EXPECT_EQ(empty.placeholder->text(), "No favorite saved yet");
  EXPECT_EQ(empty.placeholder->height(), 48);
  EXPECT_EQ(empty.delete_btn, nullptr);
  EXPECT_EQ(empty.play_btn, nullptr);
  EXPECT_TRUE(empty.action->isEnabled());
  // An empty card has no waveform or play button to update, so both calls must simply do nothing.
  empty.set_playing(true);
  empty.set_position(0.5);

  // A missing rate and a rate of 0 both have to give a duration of 0; dividing the two frames by 0
  // would give infinity. The clip keeps its play button all the same.
  for (std::optional<double> rate : {std::optional<double>(), std::optional<double>(0.0)}) {
    ClipCard card("IN SLOT 2 NOW", samples({0.1f, 0.2f}), rate, "x", "Save as Favorite", true, false, nullptr, nullptr);
    EXPECT_EQ(card.duration, 0.0);
    EXPECT_EQ(card.dur_label->text(), "0.00s");
    EXPECT_NE(card.play_btn, nullptr);
    EXPECT_FALSE(card.action->isEnabled());
  }
  // Audio with zero frames is still a clip, unlike null audio: the delete button is there and the
  // length reads 0.00s.
  ClipCard zero("Z", samples({}), 48000, "x", "a", true, true, nullptr, nullptr, [] {});
  EXPECT_TRUE(zero.dot->styleSheet().contains("#39FF14"));
  EXPECT_NE(zero.delete_btn, nullptr);
  EXPECT_EQ(zero.dur_label->text(), "0.00s");

  // 72000 frames at 48000 per second make 1.5 s.
  ClipCard clip("C", samples(std::vector<float>(72000, 0.1f)), 48000, "x", "a", true, true, nullptr, nullptr);
  EXPECT_EQ(clip.dur_label->text(), "1.50s");
  clip.set_playing(true);
  clip.set_position(0.4);
  clip.set_playing(true);  // true does not move the position
  EXPECT_DOUBLE_EQ(clip.wave->_pos, 0.4);
  EXPECT_TRUE(clip.play_btn->_active);
  // Stopping, unlike a repeated start, rewinds the waveform to the beginning.
  clip.set_playing(false);
  EXPECT_EQ(clip.wave->_pos, 0.0);
  EXPECT_FALSE(clip.play_btn->_active);
}

TEST(FavoritesDialogRead, ClipsAsTheFilesHoldThem) {
  TempDir dir;
  // The two channels are in opposite phase, so mixing them to mono cancels the tone. If only one
  // channel were kept, the maximum checked below would be near 0.5. The length counts frames, not
  // samples: 0.5 s x 44100 = 22050.
  write_sndfile(dir / "stereo.wav", kWav, 44100, 2, sine(44100, 2, 0.5, 440, 0.5, true));
  const Clip opposite = FavoritesDialog::_read(dir / "stereo.wav");
  ASSERT_TRUE(opposite.audio);
  EXPECT_EQ(opposite.sr, 44100.0);
  EXPECT_EQ(opposite.audio->frames(), 22050u);
  EXPECT_EQ(opposite.audio->channels, 1);
  EXPECT_LT(*std::max_element(opposite.audio->data.begin(), opposite.audio->data.end()), 1e-6f);

  // Many channels and a high rate pass through without resampling: 0.1 s x 192000 = 19200 frames.
  write_sndfile(dir / "eight.wav", kWav, 192000, 8, sine(192000, 8, 0.1, 440, 0.5));
  const Clip eight = FavoritesDialog::_read(dir / "eight.wav");
  ASSERT_TRUE(eight.audio);
  EXPECT_EQ(eight.sr, 192000.0);
  EXPECT_EQ(eight.audio->frames(), 19200u);

  // A valid file without frames must yield audio of length 0, not the null audio that marks an
  // unreadable file.
  write_sndfile(dir / "empty.wav", kWav, 48000, 1, {});
  const Clip zero = FavoritesDialog::_read(dir / "empty.wav");
  ASSERT_TRUE(zero.audio);
  EXPECT_EQ(zero.audio->frames(), 0u);

  std::ofstream(dir / "junk.wav") << "not audio at all";
  write_sndfile(dir / "whole.wav", kWav, 48000, 1, sine(48000, 1, 1.0, 440, 0.5));
  // 30 bytes is less than the 44 of a plain PCM WAV header, so the file starts like a WAV but
  // cannot be opened.
  fs::resize_file(dir / "whole.wav", 30);  // the header cut off
  // Every unreadable kind ends alike, with neither audio nor rate and no exception. A card can
  // then treat null audio as its single sign of failure.
  for (const fs::path& p : {dir / "junk.wav", dir / "whole.wav", dir / "missing.wav"}) {
    const Clip c = FavoritesDialog::_read(p);
    EXPECT_FALSE(c.audio) << p;
    EXPECT_FALSE(c.sr) << p;
  }
  EXPECT_FALSE(FavoritesDialog::_read(std::nullopt).audio);
}

// The dialog over a folder with the slot's two files as a case gives them.
class FavoritesDialogTest : public ::testing::Test {
 public:
  // Builds the dialog over freshly written files. Old ones are removed first, because a test may
  // call this several times on the same folder and a leftover would make an absent file readable.
  // Both paths are passed even when a file is absent; `rec` and `fav` become the flags that say
  // so.
  std::unique_ptr<FavoritesDialog> open(int slot, bool rec, bool fav, bool readable = true) {
    const fs::path rp = dir / "rec.wav", fp = dir / "fav.wav";
    fs::remove(rp);
    fs::remove(fp);
    for (auto [want, p] : {std::pair{rec, rp}, std::pair{fav, fp}}) {
      if (!want) continue;
      if (readable)
        write_sndfile(p, kWav, 48000, 1, sine(48000, 1, 0.5, 440, 0.5));
      else
        std::ofstream(p) << "junk";
    }
    FavoritesDialogOptions o;
    o.slot = slot;
    o.has_slot = rec;
    o.has_fav = fav;
    o.slot_path = rp;
    o.fav_path = fp;
    // Each callback appends its name, so a test sees which one ran and also that it ran just once.
    o.on_save = [this] { calls << "save"; };
    o.on_restore = [this] { calls << "restore"; };
    o.on_delete = [this] { calls << "delete"; };
    return std::make_unique<FavoritesDialog>(o, &window, [this](PreviewRun& run) { player(run); });
  }
  // Reduces a card to one string for the case tables: its placeholder text, or "clip" when it has
  // a waveform.
  static QString shown(ClipCard* c) { return c->placeholder ? c->placeholder->text() : QStringLiteral("clip"); }

  TempDir dir;
  QWidget window;
  QStringList calls;
  // The stand-in player: waits until stopped, or returns at once when `instant`.
  std::atomic<bool> instant{false};
  // Atomic because the player counts up on the preview's thread while the test reads it on its
  // own.
  std::atomic<int> started{0};
  // Waits in steps of at most 10 ms, so a stop, or `instant` being set during a run, is noticed
  // quickly.
  std::function<void(PreviewRun&)> player = [this](PreviewRun& run) {
    ++started;
    while (!instant && !run.stop) run.stopped.wait(0.01);
  };
};

TEST_F(FavoritesDialogTest, CardsFollowTheFiles) {
  struct Case {
    bool rec, fav, readable;
    QString slot_shows, fav_shows;
    bool save_on, restore_on, has_delete;
  };
  // Save and restore follow the flags, while the delete button needs a favorite that could be
  // read. In the last row both files exist but hold junk, so the actions stay on, the previews are
  // unavailable and delete is gone.
  const Case cases[] = {
      {true, true, true, "clip", "clip", true, true, true},
      {false, true, true, "Nothing recorded in this slot", "clip", false, true, true},
      {true, false, true, "clip", "No favorite saved yet", true, false, false},
      {true, true, false, "Preview unavailable", "Preview unavailable", true, true, false},
  };
  for (const Case& c : cases) {
    auto d = open(4, c.rec, c.fav, c.readable);
    EXPECT_EQ(shown(d->slot_card), c.slot_shows);
    EXPECT_EQ(shown(d->fav_card), c.fav_shows);
    EXPECT_EQ(d->slot_card->action->isEnabled(), c.save_on);
    EXPECT_EQ(d->fav_card->action->isEnabled(), c.restore_on);
    EXPECT_EQ(d->fav_card->delete_btn != nullptr, c.has_delete);
    EXPECT_EQ(d->slot_card->delete_btn, nullptr);
  }
  auto d = open(0, true, true);
  EXPECT_EQ(d->windowTitle(), "Slot 0 Favorites");
  EXPECT_EQ(d->slot_card->title_label->text(), "IN SLOT 0 NOW");
  EXPECT_EQ(d->fav_card->title_label->text(), "SAVED FAVORITE");
  EXPECT_EQ(d->slot_card->action->text(), "Save as Favorite");
  EXPECT_EQ(d->fav_card->action->text(), "Restore to Slot");
  EXPECT_EQ(d->width(), 440);
  EXPECT_FALSE(d->isModal());
}

TEST_F(FavoritesDialogTest, EveryActionStopsCallsBackAndCloses) {
  struct Case {
    const char* what;
    std::function<QPushButton*(FavoritesDialog&)> button;
  };
  const Case cases[] = {
      {"save", [](FavoritesDialog& d) { return d.slot_card->action; }},
      {"restore", [](FavoritesDialog& d) { return d.fav_card->action; }},
      {"delete", [](FavoritesDialog& d) { return d.fav_card->delete_btn; }},
  };
  for (const Case& c : cases) {
    calls.clear();
    auto d = open(1, true, true);
    d->show();
    // Exactly two also proves that the previous round's dialog and backdrop were removed from the
    // window.
    EXPECT_EQ(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);  // backdrop + dialog
    d->slot_card->play_btn->click();
    // Waits until the player really runs; otherwise the action could arrive before there was
    // anything to stop.
    ASSERT_TRUE(wait_for([&] { return started.load() > 0; }));
    c.button(*d)->click();
    EXPECT_EQ(calls, QStringList{c.what});
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->_active, nullptr);
    EXPECT_FALSE(d->slot_card->play_btn->_active);
    // Without this reset the next round's wait would pass at once on the old count.
    started = 0;
  }
  // The close cross and Escape end a preview and take the backdrop away.
  for (int way = 0; way < 2; ++way) {
    auto d = open(1, true, true);
    d->show();
    d->fav_card->play_btn->click();
    // The active card is set within the click itself, so no waiting is needed here.
    ASSERT_NE(d->_active, nullptr);
    if (way == 0)
      d->_sheet_x->click();
    else
      QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->_active, nullptr);
    EXPECT_EQ(d->_overlay, nullptr);
    EXPECT_EQ(d->result(), QDialog::Rejected);
  }
}

// Every start and every stop raises the token by one, and a report of an ended preview counts only
// if it carries the current token. The numbers below trace that rule.
TEST_F(FavoritesDialogTest, PreviewTokens) {
  auto d = open(3, true, true);
  double now = 100.0;
  // The position comes from elapsed clock time, so a hand-moved clock makes it exact: 0.25 s of a
  // 0.5 s clip is 0.5.
  d->clock = [&] { return now; };
  ClipCard* a = d->slot_card;
  ClipCard* b = d->fav_card;

  d->_toggle(a);  // idle -> playing (a, 1)
  EXPECT_EQ(d->_token, 1);
  EXPECT_EQ(d->_active, a);
  EXPECT_TRUE(a->play_btn->_active);
  ASSERT_NE(d->_pos_timer, nullptr);
  EXPECT_EQ(d->_pos_timer->interval(), 30);
  now += 0.25;  // half of the 0.5 s clip
  d->_update_position();
  EXPECT_DOUBLE_EQ(a->wave->_pos, 0.5);
  now += 5;
  d->_update_position();
  EXPECT_DOUBLE_EQ(a->wave->_pos, 1.0);  // capped

  d->_toggle(a);  // the same card: stop
  EXPECT_EQ(d->_token, 2);
  EXPECT_EQ(d->_active, nullptr);
  EXPECT_EQ(d->_pos_timer, nullptr);
  EXPECT_EQ(a->wave->_pos, 0.0);

  d->_toggle(a);
  d->_toggle(b);  // the other card: a stops (3 -> 4), b starts (5)
  EXPECT_EQ(d->_token, 5);
  EXPECT_EQ(d->_active, b);
  EXPECT_FALSE(a->play_btn->_active);
  d->_on_playback_done(3);  // a late report of the stopped preview
  EXPECT_EQ(d->_active, b);
  // The report with the current token ends the preview but does not raise the token, so the next
  // start gets 6.
  d->_on_playback_done(5);
  EXPECT_EQ(d->_active, nullptr);
  EXPECT_EQ(d->_token, 5);
  EXPECT_FALSE(b->play_btn->_active);
  d->_on_playback_done(5);  // idle: nothing
  EXPECT_EQ(d->_token, 5);

  // A preview that ends by itself comes back through the signal object.
  instant = true;
  d->_toggle(b);
  EXPECT_TRUE(wait_for([&] { return d->_active == nullptr; }));
  EXPECT_EQ(d->_token, 6);
  // A card without a clip starts nothing and leaves a running preview alone.
  instant = false;
  // The favorite has to keep playing while the empty slot card is started, hence `instant` is
  // switched off first.
  auto none = open(3, false, true);
  none->_toggle(none->fav_card);
  none->_start(none->slot_card);
  EXPECT_EQ(none->_active, none->fav_card);
  none.reset();  // destroyed while its thread plays: stopped and joined
}

}  // namespace
