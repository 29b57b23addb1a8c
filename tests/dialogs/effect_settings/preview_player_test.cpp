// The preview: the wobble producer with fixed sliders, the queue and the callback, and runs
// started, stopped and abandoned in quick succession on streams that play on threads of their
// own (run these under ThreadSanitizer and AddressSanitizer too).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <QLabel>
#include <QPushButton>

#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/preview_waveform.h"
#include "dialogs/effect_settings/wobble_preview.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "kit/wave_slider.h"
#include "dialogs/support/preview_support.h"

namespace vorlix::test {
namespace {

namespace ws = wobble_settings_qt;

TEST(WobbleProducer, TargetRatesOfTheDefaults) {
  const long long expect[] = {48000, 61461, 55923, 41199, 37486, 47999};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(ws::wobble_target_rate(k * 1920, 5.0, 4.5), expect[k]) << k;
  for (int rate = 10; rate <= 120; rate += 7) {
    for (std::size_t pos = 0; pos < 48000 * 3; pos += 1920) {
      const long long r = ws::wobble_target_rate(pos, rate / 10.0, 12.0);
      ASSERT_GE(r, 24000);
      ASSERT_LE(r, 96000);
    }
  }
}

// Everything a producer queued, in order; nullptr for the end marker.
std::vector<std::shared_ptr<std::vector<float>>> drain(ws::ChunkQueue& q) {
  std::vector<std::shared_ptr<std::vector<float>>> out;
  ws::ChunkQueue::Item it;
  while (q.try_pop(it)) out.push_back(it.end ? nullptr : std::make_shared<std::vector<float>>(it.data, it.data + it.size));
  return out;
}

TEST(WobbleProducer, ChunksFollowTheSlidersAndTheClipEndsWithASilentBlock) {
  ws::ChunkQueue q(64);
  ws::Feed feed(q, std::make_shared<common::Event>());
  ws::WobbleKnobs knobs;  // 5.0 Hz, 4.5 st
  const auto clip = tone(1920 * 5 + 2, 440.0, 0.5);
  ws::produce_wobble(clip, knobs, feed);
  auto items = drain(q);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0]->size(), 1920u);
  EXPECT_NEAR(static_cast<double>(items[1]->size()), 2458.0, 2.0) << "stretched: lower";
  EXPECT_NEAR(static_cast<double>(items[4]->size()), 1499.0, 2.0) << "shortened: higher";
  ASSERT_EQ(items[5]->size(), 1920u);
  for (float v : *items[5]) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(items[6], nullptr);

  // Depth at its lowest: every chunk keeps nearly its length.
  knobs.depth_tenths.store(5);
  ws::produce_wobble(tone(1920 * 5, 440.0, 0.5), knobs, feed);
  items = drain(q);
  ASSERT_EQ(items.size(), 6u);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(static_cast<double>(items[k]->size()), 1920.0, 60.0);
}

TEST(WobbleProducer, AStoppedRunDropsTheItemAndEndsWithoutTheMarker) {
  ws::ChunkQueue q(2);
  auto stop = std::make_shared<common::Event>();
  ws::Feed feed(q, stop, 0.01);
  ws::WobbleKnobs knobs;
  std::thread t([&] { ws::produce_wobble(tone(48000, 440.0, 0.5), knobs, feed); });
  ASSERT_TRUE(wait_until([&] { return !q.room(); }, 5.0));  // full (asked, never pushed: one writer)
  stop->set();
  t.join();
  EXPECT_EQ(drain(q).size(), 2u);
}

TEST(PreviewCallback, SilentTailThenComplete) {
  ws::ChunkQueue q(8);
  ws::PlayCursor buf;
  std::vector<float> a(1000, 0.5f), b(500, 0.25f);
  ASSERT_TRUE(q.try_push(a));
  std::vector<float> out(1920, 9.0f);
  // Nothing more queued yet: the block is the chunk and silence, the stream goes on.
  EXPECT_EQ(ws::fill_block(q, buf, out.data(), 1920), paContinue);
  EXPECT_EQ(out[999], 0.5f);
  EXPECT_EQ(out[1000], 0.0f);
  ASSERT_TRUE(q.try_push(b));
  ASSERT_TRUE(q.try_push_end());
  EXPECT_EQ(ws::fill_block(q, buf, out.data(), 1920), paContinue) << "the marker's block plays";
  EXPECT_EQ(out[499], 0.25f);
  EXPECT_EQ(out[500], 0.0f) << "with a silent tail";
  EXPECT_EQ(ws::fill_block(q, buf, out.data(), 1920), paComplete);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(PreviewCallback, BlocksSpanChunks) {
  ws::ChunkQueue q(8);
  ws::PlayCursor buf;
  for (int k = 0; k < 3; ++k) {
    std::vector<float> c(700, static_cast<float>(k + 1));
    ASSERT_TRUE(q.try_push(c));
  }
  std::vector<float> out(1920);
  EXPECT_EQ(ws::fill_block(q, buf, out.data(), 1920), paContinue);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[700], 2.0f);
  EXPECT_EQ(out[1400], 3.0f);
  EXPECT_EQ(out[1919], 3.0f);
  EXPECT_EQ(ws::fill_block(q, buf, out.data(), 1920), paContinue);
  EXPECT_EQ(out[179], 3.0f);
  EXPECT_EQ(out[180], 0.0f);
}

class PreviewRuns : public DataFolderTest {};

TEST_F(PreviewRuns, MissingSlotEndsAtOnceWithoutAStream) {
  std::atomic<int> opened{0}, ends{0};
  ws::PreviewOptions o = fake_output(ws::wobble_preview_options());
  o.open_stream = [&](const pa::StreamParams&, pa::Callback) -> std::shared_ptr<pa::Stream> {
    ++opened;
    return nullptr;
  };
  ws::PreviewPlayer player(o);
  player.start(ws::wobble_preview(std::make_shared<ws::WobbleKnobs>()), [&](const ws::PreviewEnd& e) {
    EXPECT_FALSE(e.error);
    ++ends;
  });
  ASSERT_TRUE(wait_until([&] { return player.last_run()->ended(); }));
  EXPECT_EQ(ends.load(), 1);
  EXPECT_EQ(opened.load(), 0);
}

TEST_F(PreviewRuns, ADamagedSlotPrintsTheErrorLine) {
  std::filesystem::create_directories(slot1().parent_path());
  std::ofstream(slot1()) << "not a sound";
  ws::PreviewPlayer player(fake_output(ws::wobble_preview_options()));
  std::optional<std::string> error;
  ::testing::internal::CaptureStdout();
  player.start(ws::wobble_preview(std::make_shared<ws::WobbleKnobs>()),
               [&](const ws::PreviewEnd& e) { error = e.error; });
  ASSERT_TRUE(wait_until([&] { return player.last_run()->ended(); }));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(error);
  EXPECT_EQ(out, "[WOBBLE PREVIEW] Error: " + *error + "\n");
}

TEST_F(PreviewRuns, AClipPlaysOnceAndTheStreamCompletes) {
  save_wav(slot1(), tone(44100, 440.0, 0.5, 44100.0), 1, 44100);  // 1 s, another rate
  std::shared_ptr<ThreadStream> stream;
  ws::PreviewOptions o = fake_output(ws::wobble_preview_options());
  o.open_stream = [&](const pa::StreamParams& p, pa::Callback cb) -> std::shared_ptr<pa::Stream> {
    stream = std::make_shared<ThreadStream>(p, std::move(cb), std::chrono::microseconds(100));
    return stream;
  };
  ws::PreviewPlayer player(o);
  std::atomic<int> ends{0};
  player.start(ws::wobble_preview(std::make_shared<ws::WobbleKnobs>()), [&](const ws::PreviewEnd&) { ++ends; });
  ASSERT_TRUE(wait_until([&] { return player.last_run()->ended(); }));
  EXPECT_EQ(ends.load(), 1);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->params.frames_per_buffer, 1920u);
  EXPECT_EQ(stream->params.output_channels, 1);
  EXPECT_EQ(stream->params.sample_rate, 48000.0);
  EXPECT_EQ(stream->params.latency, pa::Latency::High);
  // At least the 25 chunks of the resampled second, the marker's block and the completing one
  // (more when the fast stream ran dry of chunks for a while).
  EXPECT_GE(stream->blocks.load(), 27);
}

TEST_F(PreviewRuns, TheSourceIsTheFirstChannelAt48000Hz) {
  std::vector<float> stereo(2 * 44100);
  const auto left = tone(44100, 440.0, 0.5, 44100.0);
  for (std::size_t i = 0; i < left.size(); ++i) stereo[2 * i] = left[i];  // the right channel stays silent
  save_wav(slot1(), stereo, 2, 44100);
  const auto clip = ws::read_preview_clip(slot1());
  EXPECT_NEAR(static_cast<double>(clip.size()), 48000.0, 2.0);
  double peak = 0;
  for (std::size_t i = 1000; i < 47000; ++i) peak = std::max(peak, double(std::fabs(clip[i])));
  EXPECT_NEAR(peak, 0.5, 0.01) << "the first channel alone, not mixed with the silent one";
}

// A stream that stops being active of its own accord right after its start.
class DeadStream : public pa::Stream {
 public:
  void start() override {}
  void stop() override {}
  void close() override {}
  bool active() const override { return false; }
  bool stopped() const override { return true; }
  bool valid() const override { return true; }
};

TEST_F(PreviewRuns, AStreamThatEndsByItselfEndsTheProducerToo) {
  save_wav(slot1(), tone(48000 * 10, 440.0, 0.5), 1, 48000);
  ws::PreviewOptions o = fake_output(ws::wobble_preview_options());
  o.open_stream = [](const pa::StreamParams&, pa::Callback) -> std::shared_ptr<pa::Stream> {
    return std::make_shared<DeadStream>();
  };
  ws::PreviewPlayer player(o);
  player.start(ws::wobble_preview(std::make_shared<ws::WobbleKnobs>()), [](const ws::PreviewEnd&) {});
  // Nothing reads the queue: the producer would wait for room for ever but for the run's end.
  ASSERT_TRUE(wait_until([&] { return player.last_run()->ended(); }, 5.0));
}

TEST_F(PreviewRuns, QuickStartStopCyclesEveryRunEnds) {
  save_wav(slot1(), tone(48000 * 5, 440.0, 0.5), 1, 48000);
  ws::PreviewPlayer player(fake_output(ws::wobble_preview_options(), std::chrono::milliseconds(2)));
  auto knobs = std::make_shared<ws::WobbleKnobs>();
  std::vector<std::shared_ptr<const ws::RunStatus>> runs;
  std::atomic<int> ends{0};
  for (int i = 0; i < 100; ++i) {
    player.start(ws::wobble_preview(knobs), [&](const ws::PreviewEnd&) { ++ends; });
    runs.push_back(player.last_run());
    knobs->rate_tenths.store(10 + i);  // the GUI thread moves a slider meanwhile
    if (i % 2) player.stop();
  }
  player.stop();
  // A bound for a run that never ends, not a speed: a hundred runs take a fifth of a second
  // here, but seconds of kernel time under ThreadSanitizer, and far more on a busy machine.
  ASSERT_TRUE(wait_until([&] {
    for (auto& r : runs)
      if (!r->ended()) return false;
    return true;
  }, 120.0));
  EXPECT_LE(ends.load(), 1) << "only the latest run tells its end";
}

TEST_F(PreviewRuns, ADialogDeletedMidPreviewIsNeverTouched) {
  save_wav(slot1(), tone(48000 * 5, 440.0, 0.5), 1, 48000);
  std::shared_ptr<const ws::RunStatus> run;
  {
    auto dlg = std::make_unique<ws::WobbleSettingsDialog>();
    dlg->_preview = std::make_unique<ws::PreviewPlayer>(fake_output(ws::wobble_preview_options(),
                                                                    std::chrono::milliseconds(5)));
    dlg->_play_btn->click();
    EXPECT_FALSE(dlg->_play_btn->isEnabled());
    EXPECT_TRUE(dlg->_stop_btn->isEnabled());
    run = dlg->_preview->last_run();
    ASSERT_TRUE(wait_until([&] { return run->producer_started.load(); }));
    dlg->_rate_slider->setValue(90);
  }
  ASSERT_TRUE(wait_until([&] { return run->ended(); }));
  QCoreApplication::processEvents();  // a done handed over late would reach a gone dialog here
}

TEST_F(PreviewRuns, StopReturnsTheDialogToIdle) {
  save_wav(slot1(), tone(48000 * 5, 440.0, 0.5), 1, 48000);
  ws::WobbleSettingsDialog dlg;
  dlg._preview = std::make_unique<ws::PreviewPlayer>(fake_output(ws::wobble_preview_options(),
                                                                 std::chrono::milliseconds(5)));
  dlg._play_btn->click();
  ASSERT_TRUE(wait_until([&] { return dlg._preview->last_run()->producer_started.load(); }));
  dlg._stop_btn->click();
  ASSERT_TRUE(run_ended_then(*dlg._preview->last_run(), [&] { return dlg._play_btn->isEnabled(); }, 2.0));
  EXPECT_FALSE(dlg._stop_btn->isEnabled());
  EXPECT_FALSE(dlg._waveform->_playing);
}

// Play with nothing in the slot, as no file or as the file of no frames an empty capture
// stores: the window says so, opens no stream and is idle again. A run that plays clears
// the line.
template <class Dialog>
void expect_empty_slot_is_told(const std::filesystem::path& slot1) {
  std::atomic<int> opened{0};
  ws::PreviewOptions o = fake_output(ws::wobble_preview_options());
  o.open_stream = [&](const pa::StreamParams& p, pa::Callback cb) -> std::shared_ptr<pa::Stream> {
    ++opened;
    return std::make_shared<ThreadStream>(p, std::move(cb), std::chrono::microseconds(200));
  };
  Dialog dlg;
  dlg._preview = std::make_unique<ws::PreviewPlayer>(o);
  const char* name = Dialog::staticMetaObject.className();
  for (bool file : {false, true}) {
    if (file) save_wav(slot1, {}, 1, 48000);
    dlg._play_btn->click();
    ASSERT_TRUE(run_ended_then(*dlg._preview->last_run(), [&] { return dlg._play_btn->isEnabled(); })) << name;
    EXPECT_EQ(dlg._preview_msg->text(), "Profile 1, Slot 1 is empty. Save a clip there first, then try again.")
        << name << (file ? ": a file of no frames" : ": no file");
    EXPECT_FALSE(dlg._stop_btn->isEnabled()) << name;
  }
  EXPECT_EQ(opened.load(), 0) << name;
  save_wav(slot1, tone(48000, 440.0, 0.5), 1, 48000);
  dlg._play_btn->click();
  EXPECT_EQ(dlg._preview_msg->text(), "") << name;
  ASSERT_TRUE(wait_until([&] { return opened.load() == 1; })) << name;
  dlg._stop_btn->click();
  ASSERT_TRUE(run_ended_then(*dlg._preview->last_run(), [&] { return dlg._play_btn->isEnabled(); })) << name;
  EXPECT_EQ(dlg._preview_msg->text(), "") << name;
  std::filesystem::remove(slot1);
}

TEST_F(PreviewRuns, AnEmptySlotIsToldByTheWobbleAndTheBeatloomWindowAlike) {
  expect_empty_slot_is_told<ws::WobbleSettingsDialog>(slot1());
  expect_empty_slot_is_told<beatloom_settings_qt::RapSettingsDialog>(slot1());
}

}  // namespace
}  // namespace vorlix::test
