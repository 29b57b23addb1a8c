// The microphone test window without audio devices: streams that record what is done to
// them (their callbacks run by hand), a clock moved by hand and levels fed to `_on_level`.
// Covers the smoothing, the verdict and its hold, the peak-hold mark, the closing routes,
// the hear-yourself switch, the start failures and the launch from the main window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "common/clock.h"
#include "common/qt_text.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "kit/sheet_dialog.h"

namespace mt = vorlix::mic_test_dialog;
namespace pa = vorlix::pa;

namespace {

constexpr int kMic = 3, kHead = 4, kCable = 7;

class RecordingStream : public pa::Stream {
 public:
  RecordingStream(pa::StreamParams p, pa::Callback cb) : params(p), callback(std::move(cb)) {}
  void start() override {
    ++starts;
    if (fail_start) throw pa::Error("Error starting stream: Device unavailable\nsecond line");
    running = true;
  }
  void stop() override {
    ++stops;
    if (fail_stop) throw pa::Error("Error stopping stream: Internal PortAudio error");
    running = false;
  }
  void close() override { ++closes; }
  bool active() const override { return running; }
  bool stopped() const override { return !running; }
  bool valid() const override { return closes == 0; }

  pa::StreamParams params;
  pa::Callback callback;
  int starts = 0, stops = 0, closes = 0;
  bool running = false;
  bool fail_start = false, fail_stop = false;
};

// The devices and streams one dialog sees.
struct Rig {
  std::map<int, mt::DeviceInfo> devices{{kMic, {"Microphone (USB Audio)", 2}},
                                        {kHead, {"Headphones", 0}},
                                        {kCable, {"CABLE Output (VB-Audio Virtual Cable)", 1}}};
  std::vector<std::shared_ptr<RecordingStream>> streams;
  std::optional<int> fail_open_device;  // opening a stream from this input throws `fail_open`
  std::string fail_open;
  bool fail_start_of_monitor = false;
  bool mic_lost = false;  // what the engine says of its pass-through
  bool cable_down = false;
  // What the sound server has of the devices (asked on the window's own thread).
  std::shared_ptr<std::atomic<bool>> cable_there = std::make_shared<std::atomic<bool>>(true),
                                     mic_there = std::make_shared<std::atomic<bool>>(true);

  mt::AudioAccess access() {
    mt::AudioAccess a;
    a.device_there = [cable = cable_there, mic = mic_there](int i) {
      return i == kCable ? cable->load() : i == kMic ? mic->load() : true;
    };
    a.passthrough_loss = [this] {
      return mic_lost     ? mt::PassthroughLoss::microphone
             : cable_down ? mt::PassthroughLoss::cable
                          : mt::PassthroughLoss::none;
    };
    a.device_info = [this](int i) {
      auto it = devices.find(i);
      if (it == devices.end()) throw pa::Error("Invalid device");
      return it->second;
    };
    a.open_stream = [this](const pa::StreamParams& p, pa::Callback cb) {
      if (fail_open_device && p.input_device == fail_open_device) throw pa::Error(fail_open);
      auto s = std::make_shared<RecordingStream>(p, std::move(cb));
      s->fail_start = fail_start_of_monitor && p.output_channels > 0;
      streams.push_back(s);
      return std::shared_ptr<pa::Stream>(s);
    };
    return a;
  }
  std::shared_ptr<RecordingStream> meter() const {
    for (auto& s : streams)
      if (s->params.output_channels == 0) return s;
    return nullptr;
  }
  std::shared_ptr<RecordingStream> monitor() const {
    for (auto& s : streams)
      if (s->params.output_channels > 0) return s;
    return nullptr;
  }
};

class MicTestDialogTest : public ::testing::Test {
 protected:
  vorlix::common::ManualClock clock{1000.0};
  Rig rig;

  void SetUp() override { clock.install(); }

  std::unique_ptr<mt::MicTestDialog> make(std::optional<int> mic = kMic, bool passthrough = true,
                                          std::optional<int> capture = kCable, std::optional<int> head = kHead) {
    return std::make_unique<mt::MicTestDialog>(nullptr, mic, head, capture, passthrough, rig.access());
  }

  // One tick 33 ms on, with a block of `rms`/`peak` delivered just before it (none when
  // `rms` is nullopt).
  void tick(mt::MicTestDialog& d, std::optional<double> rms, double peak = -60.0) {
    clock.advance(0.033);
    if (rms) d._on_level(*rms, peak);
    d._tick();
  }
};

}  // namespace

TEST_F(MicTestDialogTest, OpensTheMeterAndTheHearYourselfStreamAsTheDevicesAsk) {
  auto d = make();
  auto meter = rig.meter(), monitor = rig.monitor();
  ASSERT_TRUE(meter && monitor);
  EXPECT_EQ(meter->params.input_device, kCable);
  EXPECT_EQ(meter->params.input_channels, 1);
  EXPECT_EQ(meter->params.frames_per_buffer, 1024u);
  EXPECT_EQ(meter->params.sample_rate, 48000.0);
  EXPECT_EQ(meter->params.latency, pa::Latency::High);
  EXPECT_EQ(meter->starts, 1);
  EXPECT_EQ(monitor->params.input_device, kMic);
  EXPECT_EQ(monitor->params.input_channels, 2);
  EXPECT_EQ(monitor->params.output_device, kHead);
  EXPECT_EQ(monitor->params.output_channels, 2);
  EXPECT_EQ(monitor->params.frames_per_buffer, 2048u);
  EXPECT_EQ(monitor->params.latency, pa::Latency::High);
  EXPECT_FALSE(d->_error);
  EXPECT_EQ(d->details->source, QStringLiteral("CABLE Output"));
  EXPECT_TRUE(d->details->passthrough);

  // No headphones chosen: PortAudio's default output.
  rig.streams.clear();
  auto d2 = make(kMic, true, kCable, std::nullopt);
  EXPECT_FALSE(rig.monitor()->params.output_device);

  // Devices through the sound server's plugin report its 32 channels: the two front ones are
  // recorded, which the server fills from a mono microphone (it may leave the first of 32 silent).
  rig.devices[kMic].max_input_channels = 32;
  rig.devices[kCable].max_input_channels = 32;
  rig.streams.clear();
  auto d3 = make();
  EXPECT_EQ(rig.meter()->params.input_channels, 2);
  EXPECT_EQ(rig.monitor()->params.input_channels, 2);
}

TEST_F(MicTestDialogTest, WindowGeometryFollowsTheLayout) {
  auto d = make();
  d->show();
  EXPECT_EQ(d->size(), QSize(600, 634));
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Microphone Test"));
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->status->size(), QSize(544, 58));
  EXPECT_EQ(d->scope->size(), QSize(544, 236));
  EXPECT_EQ(d->details->size(), QSize(544, 36));
  EXPECT_EQ(d->status->mapTo(d.get(), QPoint(0, 0)), QPoint(28, 158 + 22));
  EXPECT_EQ(d->scope->mapTo(d.get(), QPoint(0, 0)).y(), 158 + 22 + 58 + 14);
  auto* footer = d->findChild<QWidget*>(QStringLiteral("micFooter"));
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->geometry(), QRect(0, 634 - 64, 600, 64));
  d->close();
}

TEST_F(MicTestDialogTest, SmoothingRisesFastAndFallsSlowly) {
  auto d = make();
  std::vector<double> rise;
  for (int i = 0; i < 4; ++i) {
    tick(*d, -20.0);
    rise.push_back(d->_smoothed);
  }
  const std::vector<double> want_rise{-42.0, -32.1, -26.655, -23.66};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rise[i], want_rise[i], 1e-3) << i;

  // From -20 dB to no audio: the target becomes the floor after 0.5 s without blocks.
  d->_smoothed = -20.0;
  clock.advance(0.6);
  const std::vector<double> want_fall{-24.8, -29.024, -32.741, -36.012};
  for (int i = 0; i < 4; ++i) {
    tick(*d, std::nullopt);
    EXPECT_NEAR(d->_smoothed, want_fall[i], 1e-3) << i;
  }
  // The scope went live above -55 dB and stays live through the silence.
  EXPECT_TRUE(d->scope->active);
  EXPECT_EQ(d->scope->values.back(), d->_smoothed);
  EXPECT_EQ(d->scope->level, d->_smoothed);
  EXPECT_EQ(d->status->level, d->_smoothed);
}

TEST_F(MicTestDialogTest, ClassificationUsesStrictComparisons) {
  auto d = make();
  struct Case {
    double db, peak;
    const char* state;
  };
  for (const Case& k : {Case{-55.01, 0.0, "idle"}, Case{-55.0, -60.0, "quiet"}, Case{-42.01, -60.0, "quiet"},
                        Case{-42.0, -60.0, "good"}, Case{-12.0, -1.0, "good"}, Case{-11.99, -60.0, "loud"},
                        Case{-55.0, -0.9, "loud"}, Case{-30.0, -0.9, "loud"}, Case{-120.0, -120.0, "idle"}})
    EXPECT_EQ(d->_classify(k.db, k.peak), QLatin1String(k.state)) << k.db << " " << k.peak;
}

TEST_F(MicTestDialogTest, APeakInsideAFreshVerdictsHoldLeavesNoTrace) {
  for (bool fresh : {true, false}) {
    auto d = make();
    d->_smoothed = -20.0;
    d->_state = QStringLiteral("good");
    d->_state_since = fresh ? clock.now() : clock.now() - 1.0;
    // One clipping block 33 ms in, then steady blocks with a modest peak.
    bool loud = false;
    for (int i = 0; i < 20; ++i) {
      tick(*d, -20.0, i == 0 ? -0.5 : -14.0);
      loud = loud || d->_state == QLatin1String("loud");
    }
    EXPECT_EQ(loud, !fresh) << (fresh ? "fresh verdict" : "old verdict");
    EXPECT_EQ(d->_state, QLatin1String("good"));
  }
}

TEST_F(MicTestDialogTest, PeakHoldMarkFallsBy0_6PerTickAndNeverBelowTheLevel) {
  auto d = make();
  for (int i = 0; i < 30; ++i) tick(*d, -10.0);
  EXPECT_NEAR(d->scope->peak_hold, d->_smoothed, 1e-9);
  const double top = d->scope->peak_hold;
  for (int i = 1; i <= 80; ++i) {
    tick(*d, -50.0);
    EXPECT_GE(d->scope->peak_hold, d->_smoothed);
    if (d->scope->peak_hold > d->_smoothed) {
      EXPECT_NEAR(d->scope->peak_hold, top - 0.6 * i, 1e-9) << i;
    }
  }
  EXPECT_EQ(d->scope->peak_hold, d->_smoothed);  // it met the falling level
}

TEST_F(MicTestDialogTest, MeterCallbackMeasuresTheFirstChannelAndSilenceIsIdle) {
  rig.devices[kCable].max_input_channels = 2;
  auto d = make();
  auto meter = rig.meter();
  ASSERT_EQ(meter->params.input_channels, 2);
  QSignalSpy levels(d->audio_signals, &mt::AudioSignals::level);

  // Channel 0 a full-scale square wave, channel 1 quiet: 0 dB RMS and peak.
  std::vector<float> block(2 * 1024);
  for (std::size_t i = 0; i < 1024; ++i) {
    block[2 * i] = (i % 2) ? 1.0f : -1.0f;
    block[2 * i + 1] = 0.01f;
  }
  meter->callback(block.data(), nullptr, 1024, nullptr, 0);
  std::vector<float> silence(2 * 1024, 0.0f);
  meter->callback(silence.data(), nullptr, 1024, nullptr, 0);
  d->audio_signals->deliver();
  ASSERT_EQ(levels.size(), 2);
  EXPECT_NEAR(levels[0][0].toDouble(), 0.0, 1e-9);
  EXPECT_NEAR(levels[0][1].toDouble(), 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(levels[1][0].toDouble(), -120.0);
  EXPECT_DOUBLE_EQ(levels[1][1].toDouble(), -120.0);
  EXPECT_DOUBLE_EQ(d->_target_db, -120.0);

  // Digital silence for a while: the level sinks below the floor and the verdict is idle.
  for (int i = 0; i < 60; ++i) {
    clock.advance(0.033);
    meter->callback(silence.data(), nullptr, 1024, nullptr, 0);
    d->audio_signals->deliver();
    d->_tick();
  }
  EXPECT_LT(d->_smoothed, -100.0);
  EXPECT_EQ(d->_state, QLatin1String("idle"));
  EXPECT_EQ(d->status->state, QLatin1String("idle"));
}

TEST_F(MicTestDialogTest, LevelQueueDropsWhatFindsItFull) {
  mt::detail::LevelQueue q;
  int taken = 0;
  for (int i = 0; i < 100; ++i) q.post(i, -i);
  double r = 0, p = 0;
  while (q.take(r, p)) EXPECT_EQ(r, taken++);
  EXPECT_EQ(taken, static_cast<int>(mt::detail::LevelQueue::CAPACITY));
  EXPECT_TRUE(q.post(1.5, 2.5));
  ASSERT_TRUE(q.take(r, p));
  EXPECT_EQ(std::make_pair(r, p), std::make_pair(1.5, 2.5));
}

TEST_F(MicTestDialogTest, HearYourselfCopiesTheFirstInputChannelToBothEars) {
  for (int channels : {1, 3}) {
    std::vector<float> in(static_cast<std::size_t>(channels) * 4), out(8, 9.0f);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f + static_cast<float>(i);
    mt::detail::passthrough_callback(channels, in.data(), out.data(), 4);
    for (std::size_t f = 0; f < 4; ++f) {
      EXPECT_EQ(out[2 * f], in[f * channels]);
      EXPECT_EQ(out[2 * f + 1], in[f * channels]);
    }
  }
  std::vector<float> out(8, 9.0f);
  mt::detail::passthrough_callback(1, nullptr, out.data(), 4);
  for (float s : out) EXPECT_EQ(s, 0.0f);
}

TEST_F(MicTestDialogTest, DoneEscapeAndTheCrossCloseWithResultZero) {
  enum Route { Done, Escape, Cross };
  for (Route route : {Done, Escape, Cross}) {
    rig.streams.clear();
    auto d = make();
    d->show();
    QSignalSpy finished(d.get(), &QDialog::finished);
    QSignalSpy rejected(d.get(), &QDialog::rejected);
    // Return and Enter leave it open.
    QTest::keyClick(d.get(), Qt::Key_Return);
    QTest::keyClick(d.get(), Qt::Key_Enter);
    ASSERT_TRUE(d->isVisible());
    ASSERT_EQ(finished.size(), 0);

    if (route == Done) QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("done_btn")), Qt::LeftButton);
    if (route == Escape) QTest::keyClick(d.get(), Qt::Key_Escape);
    if (route == Cross) QTest::mouseClick(d->_sheet_x, Qt::LeftButton);

    EXPECT_FALSE(d->isVisible()) << route;
    ASSERT_EQ(finished.size(), 1) << route;
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(rejected.size(), route == Done ? 0 : 1) << route;
    EXPECT_FALSE(d->_timer->isActive());
    EXPECT_FALSE(d->stream);
    EXPECT_FALSE(d->monitor_stream);
    for (auto& s : rig.streams) EXPECT_EQ(std::make_pair(s->stops, s->closes), std::make_pair(1, 1));

    // A second close stops nothing again and tells nobody.
    d->close();
    EXPECT_EQ(finished.size(), 1);
    for (auto& s : rig.streams) EXPECT_EQ(std::make_pair(s->stops, s->closes), std::make_pair(1, 1));
  }
}

TEST_F(MicTestDialogTest, ShutdownFinishesWhateverStopAndCloseDo) {
  auto d = make();
  rig.meter()->fail_stop = true;
  d->_shutdown();
  EXPECT_FALSE(d->stream);
  EXPECT_FALSE(d->monitor_stream);
  for (auto& s : rig.streams) EXPECT_EQ(s->closes, 1);  // closed although the stop failed
  d->_shutdown();
  for (auto& s : rig.streams) EXPECT_EQ(s->closes, 1);
}

TEST_F(MicTestDialogTest, PassthroughSwitch) {
  // On without a microphone: the chip says on, nothing opens, nothing is reported.
  {
    testing::internal::CaptureStdout();
    auto d = make(std::nullopt, true);
    d->update_passthrough_state(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rig.streams.size(), 1u);
    EXPECT_TRUE(d->details->passthrough);
    EXPECT_FALSE(d->_error);
  }
  rig.streams.clear();
  // Off, on, on again, off, off again: one stream opened and closed.
  auto d = make(kMic, false);
  EXPECT_FALSE(rig.monitor());
  EXPECT_FALSE(d->details->passthrough);
  d->update_passthrough_state(true);
  auto monitor = rig.monitor();
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->starts, 1);
  EXPECT_TRUE(d->details->passthrough);
  d->update_passthrough_state(true);
  d->update_passthrough_state(false);
  d->update_passthrough_state(false);
  EXPECT_EQ(rig.streams.size(), 2u);
  EXPECT_EQ(std::make_pair(monitor->stops, monitor->closes), std::make_pair(1, 1));
  EXPECT_FALSE(d->monitor_stream);
  EXPECT_FALSE(d->details->passthrough);

  // A stop that fails keeps the stream for the next try; only a line on standard output.
  d->update_passthrough_state(true);
  monitor = rig.streams.back();
  monitor->fail_stop = true;
  testing::internal::CaptureStdout();
  d->update_passthrough_state(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[MIC TEST] Failed to update passthrough: Error stopping stream: Internal PortAudio error\n");
  EXPECT_TRUE(d->monitor_stream);
  EXPECT_FALSE(d->_error);
  monitor->fail_stop = false;
  d->update_passthrough_state(false);
  EXPECT_FALSE(d->monitor_stream);

  // After the window closed: the setting is recorded, nothing opens.
  d->close();
  const std::size_t opened = rig.streams.size();
  d->update_passthrough_state(true);
  EXPECT_EQ(rig.streams.size(), opened);
  EXPECT_TRUE(d->passthrough_enabled);
  EXPECT_TRUE(d->details->passthrough);
}

// The chip follows the engine's pass-through at every tick: lost while the microphone is
// away, on again once it is back, off (never lost) while the setting is off.
TEST_F(MicTestDialogTest, PassthroughChipShowsTheLossWhileTheMicrophoneIsAway) {
  auto d = make(kMic, true);
  EXPECT_TRUE(d->details->passthrough);
  EXPECT_FALSE(d->details->lost);
  const struct {
    bool mic_lost;
    std::optional<bool> setting;  // switched before the tick
    bool passthrough, lost;
  } steps[] = {
      {true, std::nullopt, true, true},   {false, std::nullopt, true, false}, {true, std::nullopt, true, true},
      {true, false, false, false},        {true, true, true, true},           {false, std::nullopt, true, false},
  };
  int n = 0;
  for (const auto& st : steps) {
    rig.mic_lost = st.mic_lost;
    if (st.setting) d->update_passthrough_state(*st.setting);
    tick(*d, -30.0);
    EXPECT_EQ(d->details->passthrough, st.passthrough) << "step " << n;
    EXPECT_EQ(d->details->lost, st.lost) << "step " << n;
    ++n;
  }
  // Built while the microphone is away: lost from the first paint on.
  rig.mic_lost = true;
  EXPECT_TRUE(make(kMic, true)->details->lost);
  EXPECT_FALSE(make(kMic, false)->details->lost);
}

TEST_F(MicTestDialogTest, StartFailuresShowTheFirstLineAndKeepTheDialogUsable) {
  struct Case {
    const char* name;
    std::optional<int> capture;
    std::string open_error;  // of the meter's open
    bool monitor_start_fails;
    const char* shown;
    bool meter_runs;
  };
  const Case cases[] = {
      {"no device", std::nullopt, "", false, "Invalid device", false},
      {"unknown index", 42, "", false, "Invalid device", false},
      {"open fails", kCable, "Error opening stream: Device unavailable\nmore detail", false,
       "Error opening stream: Device unavailable", false},
      {"empty text", kCable, "", false, "Unknown error", false},
  };
  for (const Case& k : cases) {
    rig = Rig();
    if (k.capture == kCable && !k.monitor_start_fails) {
      rig.fail_open_device = kCable;
      rig.fail_open = k.open_error;
    }
    rig.fail_start_of_monitor = k.monitor_start_fails;
    testing::internal::CaptureStdout();
    auto d = make(kMic, true, k.capture);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(d->_error) << k.name;
    EXPECT_EQ(*d->_error, QString::fromLatin1(k.shown)) << k.name;
    const std::string whole = k.monitor_start_fails ? "Error starting stream: Device unavailable\nsecond line"
                              : k.capture == kCable ? k.open_error
                                                    : "Invalid device";
    // The whole error is printed, its line break shown as an escape on the one line.
    EXPECT_EQ(out, "[MIC TEST] Failed to start: " + vorlix::common::visible_text(whole) + "\n") << k.name;
    EXPECT_EQ(bool(d->stream), k.meter_runs) << k.name;
    if (!k.capture || *k.capture == 42) {
      EXPECT_EQ(d->details->source, QStringLiteral("Unknown device"));
    }

    // The verdict turns to the error at the next tick, at once, and stays.
    tick(*d, -20.0);
    EXPECT_EQ(d->_state, QLatin1String("error")) << k.name;
    EXPECT_TRUE(d->scope->error);
    EXPECT_EQ(d->status->error_text, QString::fromLatin1(k.shown));
    for (int i = 0; i < 20; ++i) tick(*d, -20.0);
    EXPECT_EQ(d->_state, QLatin1String("error"));

    // Done still closes it.
    d->show();
    QSignalSpy finished(d.get(), &QDialog::finished);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("done_btn")), Qt::LeftButton);
    EXPECT_EQ(finished.size(), 1) << k.name;
  }
}

// The hear-yourself stream that cannot start never takes the meter with it: the cable is
// measured, and the chip says why the pass-through carries nothing. The engine's cable stream
// down is not blamed on the microphone.
TEST_F(MicTestDialogTest, AFailedHearYourselfKeepsTheMeterAndTheChipSaysWhy) {
  struct Case {
    const char* name;
    bool mic_there;       // the microphone's device can be read
    bool engine_cable_down;
    const char* chip;     // nullptr: not lost
    const char* line;     // the console's line
  };
  const Case cases[] = {
      {"microphone unplugged", false, false, mt::LOST_NO_MICROPHONE,
       "[MIC TEST] Microphone not connected: the cable is measured without hearing yourself\n"},
      {"microphone there, stream fails", true, false, mt::LOST_STREAM_FAILED,
       "[MIC TEST] Hear-yourself failed to start: Error starting stream: Device unavailable\\nsecond line\n"},
      {"microphone unplugged, cable down too", false, true, mt::LOST_NO_MICROPHONE, nullptr},
  };
  for (const Case& k : cases) {
    rig = Rig();
    rig.fail_start_of_monitor = true;
    rig.cable_down = k.engine_cable_down;
    if (!k.mic_there) rig.devices.erase(kMic);
    testing::internal::CaptureStdout();
    auto d = make(kMic, true);
    const std::string out = testing::internal::GetCapturedStdout();
    if (k.line) {
      EXPECT_EQ(out, k.line) << k.name;
    }
    EXPECT_FALSE(d->_error) << k.name;
    ASSERT_TRUE(d->stream) << k.name;
    EXPECT_TRUE(rig.meter()->running) << k.name;
    EXPECT_FALSE(d->monitor_stream) << k.name;
    tick(*d, -30.0);
    EXPECT_NE(d->_state, QLatin1String("error")) << k.name;
    EXPECT_TRUE(d->details->lost) << k.name;
    EXPECT_EQ(d->details->lost_text, QString::fromLatin1(k.chip)) << k.name;
    // Switched off: off, whatever was lost; on again with the microphone back: on.
    d->update_passthrough_state(false);
    EXPECT_FALSE(d->details->lost) << k.name;
    rig.fail_start_of_monitor = false;
    rig.cable_down = false;
    rig.devices[kMic] = {"Microphone (USB Audio)", 2};
    d->update_passthrough_state(true);
    EXPECT_TRUE(d->monitor_stream) << k.name;
    EXPECT_FALSE(d->details->lost) << k.name;
  }
  // Only the engine's cable stream down: the chip names the cable, not the microphone.
  rig = Rig();
  rig.cable_down = true;
  auto d = make(kMic, true);
  EXPECT_TRUE(d->details->lost);
  EXPECT_EQ(d->details->lost_text, QString::fromLatin1(mt::LOST_CABLE_DOWN));
}

TEST_F(MicTestDialogTest, LaunchKeepsTheWindowAndLaysTheBackdropUntilItCloses) {
  for (bool reject : {false, true}) {
    QWidget main_window;
    main_window.resize(900, 600);
    main_window.show();
    std::vector<QPointer<QWidget>> open_dialogs;
    std::vector<QString> console;
    auto* d = mt::open_mic_test(&main_window, kMic, kHead, kCable, false, open_dialogs,
                                [&](const QString& line) { console.push_back(line); }, rig.access());
    ASSERT_EQ(open_dialogs.size(), 1u);
    EXPECT_EQ(open_dialogs[0].data(), d);
    EXPECT_EQ(d->parentWidget(), &main_window);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->passthrough_enabled);
    EXPECT_EQ(console, std::vector<QString>{QStringLiteral("[TEST] Microphone test window opened")});
    auto backdrops = [&] {
      int n = 0;
      for (QWidget* c : main_window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (c != d && c->isVisible()) ++n;
      return n;
    };
    EXPECT_EQ(backdrops(), 1);
    if (reject)
      d->reject();
    else
      d->close();
    EXPECT_EQ(backdrops(), 0);

    // The settings switch reaches the closed window: the chip follows, nothing opens.
    const std::size_t opened = rig.streams.size();
    mt::update_passthrough_state_all(open_dialogs, true);
    EXPECT_TRUE(d->details->passthrough);
    EXPECT_EQ(rig.streams.size(), opened);
  }
}

namespace {

// One look at the devices, as the window's timer starts it, and the tick that takes its answer.
void look(mt::MicTestDialog& d) {
  d._look_at_devices();
  for (int i = 0; i < 400; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!d._looking || !d._looking->is_alive()) break;
  }
  d._tick();
}

}  // namespace

// The window follows its devices: the measured cable gone is shown as not connected and its
// stream closed; back, the meter is opened again, and so is a meter whose stream ended. The
// hear-yourself stream comes back with its microphone. A look that finds all there opens
// nothing new.
TEST_F(MicTestDialogTest, StreamsAreBuiltAgainWhenTheirDevicesComeBack) {
  auto d = make();
  ASSERT_TRUE(rig.meter() && rig.monitor());
  look(*d);
  EXPECT_EQ(rig.streams.size(), 2u);
  EXPECT_FALSE(d->details->source_away);

  *rig.cable_there = false;
  auto first = rig.meter();
  look(*d);
  EXPECT_TRUE(d->details->source_away);
  EXPECT_FALSE(d->stream);
  EXPECT_EQ(first->closes, 1);
  look(*d);
  EXPECT_EQ(rig.streams.size(), 2u);  // nothing opened while it is away

  *rig.cable_there = true;
  look(*d);
  EXPECT_FALSE(d->details->source_away);
  ASSERT_EQ(rig.streams.size(), 3u);
  EXPECT_EQ(rig.streams.back()->params.input_device, kCable);
  EXPECT_TRUE(rig.streams.back()->running);
  EXPECT_EQ(d->stream, rig.streams.back());

  // A meter whose stream ended while its device stayed.
  rig.streams.back()->running = false;
  look(*d);
  ASSERT_EQ(rig.streams.size(), 4u);
  EXPECT_TRUE(rig.streams.back()->running);

  // The microphone away and back: the hear-yourself stream is built again.
  *rig.mic_there = false;
  look(*d);
  EXPECT_EQ(rig.streams.size(), 4u);
  *rig.mic_there = true;
  look(*d);
  ASSERT_EQ(rig.streams.size(), 5u);
  EXPECT_GT(rig.streams.back()->params.output_channels, 0);
  EXPECT_EQ(d->monitor_stream, rig.streams.back());
  d->close();
}
