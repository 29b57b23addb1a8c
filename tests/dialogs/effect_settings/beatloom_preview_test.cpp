// The Beatloom preview: its bars from a seeded generator (count, gain, final fade), the end
// rule of its stream, and runs of the dialog on streams that play on threads of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <QLabel>
#include <QPushButton>

#include "dialogs/effect_settings/beatloom_settings_preview.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/preview_waveform.h"
#include "engine/beatloom/beatloom.h"
#include "kit/tick_box.h"
#include "dialogs/support/preview_support.h"

namespace vorlix::test {
namespace {

namespace bs = beatloom_settings_qt;
namespace ws = wobble_settings_qt;
namespace eng = vorlix_engine_embeddable;
using common::json;

json settings(json over) {
  json cfg = eng::DEFAULT_RAP_SETTINGS;
  for (const auto& [k, v] : over.items()) cfg[k] = v;
  return cfg;
}

std::unique_ptr<eng::detail::RapGen> seeded(const json& cfg, std::uint64_t seed = 7) {
  return std::make_unique<eng::detail::RapGen>(tone(48000, 300.0, 0.5), 48000, &cfg,
                                               std::make_unique<eng::SystemRandom>(seed));
}

// Everything queued, in order; the end marker as an empty entry flagged in `ended`.
std::vector<std::vector<float>> drain(ws::ChunkQueue& q, bool& ended) {
  std::vector<std::vector<float>> out;
  ws::ChunkQueue::Item it;
  ended = false;
  while (q.try_pop(it)) {
    if (it.end) {
      ended = true;
      break;
    }
    out.emplace_back(it.data, it.data + it.size);
  }
  return out;
}

TEST(RapPreviewLimit, FromTheLengthSetting) {
  EXPECT_EQ(bs::rap_max_samples(settings({{"endless", false}, {"length_seconds", 30}})), 1440000);
  EXPECT_EQ(bs::rap_max_samples(settings({{"endless", false}, {"length_seconds", 4}})), 5 * 48000);
  EXPECT_EQ(bs::rap_max_samples(settings({{"endless", false}, {"length_seconds", 180}})), 180 * 48000);
  EXPECT_EQ(bs::rap_max_samples(settings({{"endless", true}, {"length_seconds", 30}})), std::nullopt);
}

TEST(RapPreviewBars, ATimedLoopEndsWithTheBarThatReachesItsLengthFadedOut) {
  struct Case {
    int bpm, seconds;
    std::size_t bars, bar_len;
  };
  const Case cases[] = {
      {96, 30, 12, 120000},   // 1,440,000 is exactly twelve bars
      {100, 30, 13, 115200},  // twelve and a half: the thirteenth crosses it
      {96, 4, 2, 120000},     // 4 s counts as 5 s: two bars exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpm * 1000 + c.seconds);
    const json cfg = settings({{"tempo_auto", false}, {"tempo_bpm", c.bpm}, {"endless", false},
                               {"length_seconds", c.seconds}});
    auto gen = seeded(cfg);
    eng::detail::RapBarSource bars(*gen, bs::rap_max_samples(cfg), bs::PREVIEW_GAIN);
    ws::ChunkQueue q(64);
    ws::Feed feed(q, std::make_shared<common::Event>());
    bs::produce_rap(bars, feed);
    bool ended = false;
    const auto got = drain(q, ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(got.size(), c.bars);

    // The same generator again gives the bars before gain and fade.
    auto ref = seeded(cfg);
    for (std::size_t k = 0; k < got.size(); ++k) {
      const eng::Clip raw = ref->next_bar();
      ASSERT_EQ(got[k].size(), c.bar_len);
      ASSERT_EQ(raw.size(), c.bar_len);
      const std::size_t n = raw.size();
      if (k + 1 < got.size()) {
        for (std::size_t i = 0; i < n; i += 997) ASSERT_FLOAT_EQ(got[k][i], raw[i] * 0.9f) << k << " " << i;
        continue;
      }
      // The last bar: 1.0 at its first sample down to 0.0 at its last.
      EXPECT_FLOAT_EQ(got[k][0], raw[0] * 0.9f);
      EXPECT_EQ(got[k][n - 1], 0.0f);
      const std::size_t mid = n / 2;
      EXPECT_NEAR(got[k][mid], raw[mid] * 0.9f * (1.0 - double(mid) / double(n - 1)), 1e-6);
      double loud_end = 0;
      for (std::size_t i = n - 100; i < n; ++i) loud_end = std::max(loud_end, double(std::fabs(got[k][i])));
      EXPECT_LT(loud_end, 0.95 * 0.9 * 100.0 / double(n));
    }
  }
}

TEST(RapPreviewBars, AnEndlessLoopNeverFadesAndEndsWithoutAMarkerWhenStopped) {
  const json cfg = settings({{"tempo_auto", false}, {"tempo_bpm", 180}, {"endless", true}, {"length_seconds", 10}});
  auto gen = seeded(cfg, 11);
  eng::detail::RapBarSource bars(*gen, bs::rap_max_samples(cfg), bs::PREVIEW_GAIN);
  ws::ChunkQueue q(bs::PREVIEW_QUEUE);
  auto stop = std::make_shared<common::Event>();
  ws::Feed feed(q, stop, 0.01);
  std::thread producer([&] { bs::produce_rap(bars, feed); });
  auto ref = seeded(cfg, 11);
  // 25 bars of 64000 samples: three times a 10-s loop.
  for (int k = 0; k < 25; ++k) {
    ws::ChunkQueue::Item it;
    ASSERT_TRUE(wait_until([&] { return q.try_pop(it); }, 10.0)) << k;
    ASSERT_FALSE(it.end);
    const eng::Clip raw = ref->next_bar();
    ASSERT_EQ(it.size, raw.size());
    ASSERT_FLOAT_EQ(it.data[it.size - 1], raw.back() * 0.9f) << "bar " << k << " is not faded";
  }
  stop->set();
  producer.join();
  bool ended = false;
  drain(q, ended);
  EXPECT_FALSE(ended);
}

TEST(RapPreviewStream, EndsWithTheFirstBlockThatGetsNothingAfterTheMarker) {
  struct Case {
    std::size_t chunk;  // samples queued before the marker
    std::vector<int> results;
  };
  // 256-frame blocks: a marker at a block's start ends the stream with that block; one that
  // arrives part-way lets its block (with the silent tail) play, and the next one ends it.
  const Case cases[] = {
      {512, {paContinue, paContinue, paComplete}},
      {300, {paContinue, paContinue, paComplete}},
      {0, {paComplete}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    ws::ChunkQueue q(4);
    ws::PlayCursor buf;
    if (c.chunk) {
      std::vector<float> a(c.chunk, 0.5f);
      ASSERT_TRUE(q.try_push(a));
    }
    ASSERT_TRUE(q.try_push_end());
    std::vector<float> out(256, 9.0f);
    for (int expect : c.results) EXPECT_EQ(ws::fill_block(q, buf, out.data(), 256, ws::EndRule::EmptyBlock), expect);
    for (float v : out) ASSERT_EQ(v, 0.0f);
  }
  // An empty queue before the marker: silence, and the stream goes on.
  ws::ChunkQueue q(4);
  ws::PlayCursor buf;
  std::vector<float> out(256);
  EXPECT_EQ(ws::fill_block(q, buf, out.data(), 256, ws::EndRule::EmptyBlock), paContinue);
}

class RapPreviewRuns : public DataFolderTest {
 protected:
  // The dialog with a preview whose streams play on threads of their own; the streams are kept.
  std::unique_ptr<bs::RapSettingsDialog> dialog(std::chrono::microseconds period = std::chrono::microseconds(200)) {
    auto d = std::make_unique<bs::RapSettingsDialog>();
    ws::PreviewOptions o = fake_output(bs::rap_preview_options(), period);
    o.open_stream = [this, period](const pa::StreamParams& p, pa::Callback cb) -> std::shared_ptr<pa::Stream> {
      ++opened;
      auto s = std::make_shared<ThreadStream>(p, std::move(cb), period);
      stream = s;
      return s;
    };
    d->_preview = std::make_unique<ws::PreviewPlayer>(o);
    return d;
  }
  bool idle(bs::RapSettingsDialog& d, double s = 20.0) {
    return run_ended_then(*d._preview->last_run(), [&] { return d._play_btn->isEnabled(); }, s);
  }
  std::atomic<int> opened{0};
  std::shared_ptr<ThreadStream> stream;
};

TEST_F(RapPreviewRuns, WithoutASlotClipItAsksForOneAndOpensNoStream) {
  auto d = dialog();
  d->_play_btn->click();
  EXPECT_FALSE(d->_play_btn->isEnabled());
  EXPECT_TRUE(d->_stop_btn->isEnabled());
  EXPECT_TRUE(d->_waveform->_playing);
  ASSERT_TRUE(idle(*d));
  EXPECT_EQ(d->_preview_msg->text(), bs::NO_CLIP_MSG);
  EXPECT_FALSE(d->_stop_btn->isEnabled());
  EXPECT_FALSE(d->_waveform->_playing);
  EXPECT_EQ(opened.load(), 0);
}

TEST_F(RapPreviewRuns, AnErrorBeforeTheStreamRunsPrintsItsLineAndShowsTheMessage) {
  std::filesystem::create_directories(slot1().parent_path());
  std::ofstream(slot1()) << "not a sound";
  auto d = dialog();
  ::testing::internal::CaptureStdout();
  d->_play_btn->click();
  ASSERT_TRUE(idle(*d));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[RAP PREVIEW] Error: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(d->_preview_msg->text(), bs::START_FAILED_MSG);
  EXPECT_EQ(opened.load(), 0);

  // The next start clears the message.
  std::filesystem::remove(slot1());
  d->_play_btn->click();
  EXPECT_TRUE(d->_preview_msg->text().isEmpty());
  ASSERT_TRUE(idle(*d));
}

TEST_F(RapPreviewRuns, ATimedPreviewPlaysOutAndEndsByItself) {
  save_wav(slot1(), tone(44100, 300.0, 0.5, 44100.0), 1, 44100);
  auto d = dialog();
  d->_tempo_auto->setChecked(false);
  d->_tempo->setValue(180);
  d->_endless->setChecked(false);
  d->_length->setValue(10);
  d->_play_btn->click();
  d->_length->setValue(180);  // heard from the next start only
  ASSERT_TRUE(idle(*d));
  EXPECT_TRUE(d->_preview_msg->text().isEmpty());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->params.output_channels, 1);
  EXPECT_EQ(stream->params.sample_rate, 48000.0);
  EXPECT_EQ(stream->params.frames_per_buffer, 0u);
  EXPECT_EQ(stream->params.latency, pa::Latency::High);
  // Eight bars of 64000 samples (512,000 >= 480,000) in 256-frame blocks, then the completing
  // block; more when the fast stream ran dry for a while.
  EXPECT_GE(stream->blocks.load(), 8 * 64000 / 256 + 1);
}

TEST_F(RapPreviewRuns, StopAndCloseEndTheRunWithoutAMessage) {
  save_wav(slot1(), tone(48000 * 2, 300.0, 0.5), 1, 48000);
  // Not shown: the painting's own threads stay out of the ThreadSanitizer run.
  auto d = dialog(std::chrono::milliseconds(2));
  for (int round = 0; round < 3; ++round) {
    d->_play_btn->click();
    auto run = d->_preview->last_run();
    ASSERT_TRUE(wait_until([&] { return run->producer_started.load(); }));
    if (round == 0) d->_stop_btn->click();
    if (round == 1) d->reject();
    if (round == 2) d->close();
    ASSERT_TRUE(idle(*d, 5.0)) << round;
    EXPECT_TRUE(d->_preview_msg->text().isEmpty());
  }
}

TEST_F(RapPreviewRuns, AProducerErrorEndsTheRunWithItsMessage) {
  // A producer that fails after its first item: the run ends with the error at once instead
  // of playing silence until Stop.
  ws::PreviewPlayer player(fake_output(bs::rap_preview_options(), std::chrono::milliseconds(1)));
  std::optional<ws::PreviewEnd> end;
  std::mutex mu;
  ::testing::internal::CaptureStdout();
  player.start(
      [] {
        return std::optional<ws::Producer>([](ws::Feed& feed) {
          feed.push(std::vector<float>(480, 0.1f));
          throw std::runtime_error("bar failed");
        });
      },
      [&](const ws::PreviewEnd& e) {
        std::lock_guard<std::mutex> lk(mu);
        end = e;
      });
  ASSERT_TRUE(wait_until([&] { return player.last_run()->ended(); }, 5.0));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[RAP PREVIEW] Error: bar failed\n");
  std::lock_guard<std::mutex> lk(mu);
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(bs::preview_message(*end), bs::START_FAILED_MSG);
}

TEST_F(RapPreviewRuns, ADialogDeletedMidPreviewIsNeverTouched) {
  save_wav(slot1(), tone(48000 * 2, 300.0, 0.5), 1, 48000);
  std::shared_ptr<const ws::RunStatus> run;
  {
    auto d = dialog(std::chrono::milliseconds(5));
    d->_play_btn->click();
    run = d->_preview->last_run();
    ASSERT_TRUE(wait_until([&] { return run->producer_started.load(); }));
  }
  ASSERT_TRUE(wait_until([&] { return run->ended(); }));
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace vorlix::test
