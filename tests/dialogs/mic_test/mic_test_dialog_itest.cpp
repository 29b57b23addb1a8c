// The microphone test on the test environment's virtual devices, with the engine running
// and passing the microphone to the cable: a tone played into the microphone's feed reaches
// the test window's meter through "CABLE Output", and with the pass-through on the window's
// own stream plays it into the headphones, heard on "Headphones Monitor".
// The engine's state names a member "slots": it comes before any Qt header.
#include "engine/engine_state.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/device_resolution.h"
#include "engine/streams/pa_stream.h"
#include "engine/vorlix_engine_embeddable.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/mic_test/mic_test_dialog.h"
#include "engine/support/device_audio.h"
#include "test_paths.h"

extern char** environ;

namespace mt = vorlix::mic_test_dialog;
namespace pa = vorlix::pa;
namespace engine = vorlix::vorlix_engine_embeddable;

namespace {

constexpr double kRate = 48000.0;
constexpr double kToneHz = 440.0;

// The ALSA device of that exact name with channels in the wanted direction.
using vorlix::test::device;

// The last `seconds` that an input device delivered, kept in a ring read under a lock.
class Recorder {
 public:
  explicit Recorder(int idx) {
    pa::StreamParams p;
    p.input_channels = 1;
    p.input_device = idx;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    stream_ = pa::open_stream(p, [this](const float* in, float*, unsigned long n, const PaStreamCallbackTimeInfo*,
                                        PaStreamCallbackFlags) {
      std::lock_guard<std::mutex> lk(mu_);
      for (unsigned long i = 0; i < n; ++i) ring_[(at_ + i) % ring_.size()] = in ? in[i] : 0.0f;
      at_ += n;
      return static_cast<int>(paContinue);
    });
    stream_->start();
  }
  ~Recorder() { pa::stop_and_close(stream_, pa::AfterFailedStop::leave_open); }
  // Amplitude of the tone from the RMS of the last 0.25 s (a block lost under load shifts
  // the phase, not the level).
  double tone_amplitude() {
    std::lock_guard<std::mutex> lk(mu_);
    const std::size_t n = 12000;
    if (at_ < n) return 0.0;
    double sum = 0.0;
    for (std::size_t i = at_ - n; i < at_; ++i) sum += double(ring_[i % ring_.size()]) * ring_[i % ring_.size()];
    return std::sqrt(2.0 * sum / static_cast<double>(n));
  }

 private:
  std::mutex mu_;
  std::vector<float> ring_ = std::vector<float>(48000);
  std::size_t at_ = 0;
  std::shared_ptr<pa::Stream> stream_;
};

// Events for up to `timeout_s` until `done` holds; whether it did.
bool wait_until(const std::function<bool()>& done, double timeout_s) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QTest::qWait(20);
  }
  return true;
}

class MicTestOnDevices : public ::testing::Test {
 protected:
  std::filesystem::path root;
  pid_t player = 0;
  std::optional<int> cable_in, cable_out, headphones, microphone, cable_b, head_monitor;

  void SetUp() override {
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH", "VORLIX_TEST_MIC_FEED_SINK"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    char tmpl[] = "/tmp/vorlix_mictest_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;

    engine::load_engine();
    cable_in = device("CABLE Input (VB-Audio Virtual Cable)", false);
    cable_out = device("CABLE Output (VB-Audio Virtual Cable)", true);
    headphones = device("Headphones", false);
    microphone = device("Microphone", true);
    cable_b = device("CABLE-B Output (VB-Audio Cable B)", true);
    head_monitor = device("Headphones Monitor", true);
    ASSERT_TRUE(cable_in && cable_out && headphones && microphone && cable_b && head_monitor);

    // The engine on the virtual devices, passing the microphone to the cable.
    engine::EngineState& st = engine::state();
    st.timing.hotkey_release_wait.store(0.0);
    st.use_wasapi_loopback.store(false);
    std::filesystem::create_directories(root / "bank");
    st.BANK_DIR.store(root / "bank");
    engine::steps().setup_hotkeys = [] {};
    engine::init_engine(cable_in, headphones, microphone, cable_b);
    ASSERT_TRUE(st._passthrough_stream.load());
  }

  void TearDown() override {
    stop_tone();
    engine::shutdown_engine();
    engine::steps() = engine::EngineSteps{};
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A long tone of `amplitude` played into the microphone's feed.
  void play_tone(double amplitude) {
    stop_tone();
    const auto file = root / "tone.wav";
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> x(static_cast<std::size_t>(30 * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * kToneHz * static_cast<double>(i) / kRate));
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
    std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
    std::string path = file.string();
    char* argv[] = {const_cast<char*>("paplay"), dev.data(), path.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&player, "paplay", nullptr, nullptr, argv, environ), 0);
  }

  void stop_tone() {
    if (player <= 0) return;
    ::kill(player, SIGTERM);
    int status = 0;
    ::waitpid(player, &status, 0);
    player = 0;
  }

  std::unique_ptr<mt::MicTestDialog> open_test(bool passthrough, std::optional<int> capture) {
    auto d = std::make_unique<mt::MicTestDialog>(nullptr, microphone, headphones, capture, passthrough);
    d->show();
    return d;
  }

  // A command of scripts/testenv on this test environment; its exit status.
  static int testenv(const char* command) {
    return std::system(("bash " VORLIX_SOURCE_DIR "/scripts/testenv " + std::string(command) + " " +
                        std::getenv("VORLIX_TESTENV") + " >/dev/null")
                           .c_str());
  }

  // The engine's stream monitor looks every second until the result goes.
  static std::shared_ptr<void> quick_stream_monitor() {
    std::atomic<double>& interval = engine::playback_timing().monitor_interval;
    const double was = interval.load();
    interval.store(1.0);
    return std::shared_ptr<void>(nullptr, [&interval, was](void*) { interval.store(was); });
  }

  static QString label(const mt::MicTestDialog& d) {
    return QLatin1String(mt::state_text(d.status->state).label);
  }
};

}  // namespace

TEST_F(MicTestOnDevices, VerdictsOfTonesMeasuredOnTheCablesOutput) {
  struct Case {
    const char* name;
    double amplitude;  // of the tone; 0: nothing plays
    const char* label;
  };
  // A sine whose RMS level is `db`.
  auto at_rms = [](double db) { return std::sqrt(2.0) * std::pow(10.0, db / 20.0); };
  const Case cases[] = {
      {"-20 dBFS", at_rms(-20.0), "SOUNDING GOOD"},
      {"-50 dBFS", at_rms(-50.0), "TOO QUIET"},
      {"clipping", 0.99, "TOO LOUD"},
      {"nothing", 0.0, "NO INPUT"},
  };
  Recorder cable(*cable_out);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double amplitude = k.amplitude;
    if (amplitude > 0) {
      play_tone(amplitude);
    } else {
      stop_tone();
    }
    // The engine passes the feed on to the cable (the feed starts late).
    ASSERT_TRUE(wait_until([&] { return std::fabs(cable.tone_amplitude() - amplitude) < 0.1 * amplitude + 1e-4; }, 10.0))
        << cable.tone_amplitude();

    auto d = open_test(false, cable_out);
    ASSERT_FALSE(d->_error) << d->_error->toStdString();
    EXPECT_EQ(d->details->source, QStringLiteral("CABLE Output"));
    QSignalSpy blocks(d->audio_signals, &mt::AudioSignals::level);
    if (std::string(k.label) == "NO INPUT") {
      // Blocks keep arriving (silence), and the verdict never leaves "no input".
      bool left = false;
      EXPECT_TRUE(wait_until(
          [&] {
            left = left || label(*d) != QLatin1String("NO INPUT");
            return blocks.size() > 60;
          },
          8.0));
      EXPECT_FALSE(left);
      EXPECT_FALSE(d->scope->active);
    } else {
      EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String(k.label); }, 6.0))
          << label(*d).toStdString() << " at " << d->_smoothed << " dB";
      // It stays there while the tone plays.
      QTest::qWait(600);
      EXPECT_EQ(label(*d), QLatin1String(k.label))
          << d->_smoothed << " dB; tone on the cable " << cable.tone_amplitude();
      EXPECT_NEAR(d->_smoothed, mt::_db(amplitude / std::sqrt(2.0)), 1.5);
    }
    EXPECT_FALSE(d->monitor_stream);
    d->close();
  }
}

TEST_F(MicTestOnDevices, HearYourselfPlaysTheMicrophoneIntoTheHeadphonesUntilSwitchedOff) {
  const double amplitude = 0.3;
  play_tone(amplitude);
  Recorder heard(*head_monitor);
  auto d = open_test(true, cable_out);
  ASSERT_FALSE(d->_error) << d->_error->toStdString();
  ASSERT_TRUE(d->monitor_stream);
  EXPECT_TRUE(wait_until([&] { return std::fabs(heard.tone_amplitude() - amplitude) < 0.03; }, 8.0))
      << heard.tone_amplitude();

  d->update_passthrough_state(false);
  EXPECT_FALSE(d->monitor_stream);
  EXPECT_TRUE(wait_until([&] { return heard.tone_amplitude() < 0.003; }, 4.0)) << heard.tone_amplitude();
  // The meter goes on measuring the cable.
  EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("SOUNDING GOOD"); }, 4.0));

  // On again while open: heard again. After the window closed: never again.
  d->update_passthrough_state(true);
  EXPECT_TRUE(wait_until([&] { return heard.tone_amplitude() > amplitude / 2; }, 8.0)) << heard.tone_amplitude();
  d->close();
  EXPECT_TRUE(wait_until([&] { return heard.tone_amplitude() < 0.003; }, 4.0)) << heard.tone_amplitude();
  d->update_passthrough_state(true);
  EXPECT_FALSE(d->monitor_stream);
  QTest::qWait(700);
  EXPECT_LT(heard.tone_amplitude(), 0.003);
}

TEST_F(MicTestOnDevices, ADeviceThatCannotBeOpenedShowsTheErrorAndTheWindowStaysUsable) {
  testing::internal::CaptureStdout();
  // The headphones have no recording side.
  auto d = open_test(true, headphones);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(d->_error);
  // PortAudio's text is one line: shown whole, and written whole after the tag (the engine
  // may write lines of its own meanwhile).
  EXPECT_NE(out.find("[MIC TEST] Failed to start: " + d->_error->toStdString() + "\n"), std::string::npos) << out;
  EXPECT_FALSE(d->_error->isEmpty());
  EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("DEVICE ERROR"); }, 2.0));
  EXPECT_EQ(d->status->error_text, *d->_error);
  EXPECT_TRUE(d->scope->error);
  QSignalSpy finished(d.get(), &QDialog::finished);
  QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("done_btn")), Qt::LeftButton);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(d->isVisible());
}

// The test opened while the microphone is unplugged: the cable is metered all the same (no
// device error), and the chip says that the microphone is missing.
TEST_F(MicTestOnDevices, WithTheMicrophoneUnpluggedTheCableIsMeteredAndTheChipSaysSo) {
  struct Replug {
    ~Replug() { testenv("plug-microphone"); }
  } replug;
  const auto restore = quick_stream_monitor();
  ASSERT_EQ(testenv("unplug-microphone"), 0);
  // The engine's monitor finds the microphone gone. The window hands the test the microphone
  // as the device scan found it: the sound server's source.
  ASSERT_TRUE(wait_until([] { return engine::stream_health().microphone_away; }, 10.0));
  const int mic = pa::server_device_index(std::getenv("VORLIX_TEST_MICROPHONE_SOURCE"), true, 1, "Microphone");
  testing::internal::CaptureStdout();
  auto d = std::make_unique<mt::MicTestDialog>(nullptr, mic, headphones, cable_out, true);
  d->show();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[MIC TEST] Microphone not connected"), std::string::npos) << out;
  EXPECT_FALSE(d->monitor_stream);
  EXPECT_FALSE(d->_error) << d->_error.value_or(QString()).toStdString();
  EXPECT_TRUE(d->stream);
  EXPECT_TRUE(wait_until([&] { return d->details->lost; }, 2.0));
  EXPECT_EQ(d->details->lost_text, QString::fromLatin1(mt::LOST_NO_MICROPHONE));
  EXPECT_EQ(d->details->source, QStringLiteral("CABLE Output"));
  // Metered: the verdict follows the cable's (silent) input, never the error.
  EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("NO INPUT"); }, 4.0));
  EXPECT_NE(label(*d), QLatin1String("DEVICE ERROR"));
  d->close();
}

// The microphone pulled out during the test, as a headset unplugged: the pass-through chip
// turns from on to lost once the engine's monitor finds the microphone gone, while the meter
// shows no input; plugged in again, the chip is on again once the engine has it back.
TEST_F(MicTestOnDevices, ThePassthroughChipIsLostWhileTheMicrophoneIsAway) {
  const auto restore = quick_stream_monitor();
  bool plugged = true;
  struct Replug {
    std::function<int(const char*)> run;
    bool* plugged;
    ~Replug() {
      if (!*plugged) run("plug-microphone");
    }
  } replug{testenv, &plugged};

  play_tone(0.1);
  auto d = open_test(true, cable_out);
  ASSERT_FALSE(d->_error) << d->_error->toStdString();
  EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("SOUNDING GOOD"); }, 8.0));
  EXPECT_TRUE(d->details->passthrough);
  EXPECT_FALSE(d->details->lost);

  plugged = false;
  ASSERT_EQ(testenv("unplug-microphone"), 0);
  EXPECT_TRUE(wait_until([&] { return d->details->lost; }, 10.0)) << "the chip still reads on";
  EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("NO INPUT"); }, 4.0));
  EXPECT_TRUE(d->details->passthrough);  // the setting stays as the user left it

  ASSERT_EQ(testenv("plug-microphone"), 0);
  plugged = true;
  EXPECT_TRUE(wait_until([&] { return !d->details->lost; }, 15.0)) << "the chip still reads lost";
  d->close();
}

// The cable taken off the server while the test window is open, then put back: while it is
// away the window says the measured device is not connected (no green dot); once it is back
// the window builds its own recording stream again and the tone into the microphone, which
// the engine passes to the cable again, reaches the meter.
TEST_F(MicTestOnDevices, TheMeterFollowsTheCableThroughALossAndBack) {
  const auto restore = quick_stream_monitor();
  play_tone(0.1);
  auto d = open_test(false, cable_out);
  ASSERT_FALSE(d->_error) << d->_error->toStdString();
  ASSERT_TRUE(wait_until([&] { return label(*d) == QLatin1String("SOUNDING GOOD"); }, 8.0)) << label(*d).toStdString();
  EXPECT_FALSE(d->details->source_away);
  {
    vorlix::test::SinkAway away(std::getenv("VORLIX_TEST_CABLE_SINK"), "CABLE Input (VB-Audio Virtual Cable)",
                                std::getenv("VORLIX_TEST_CABLE_SOURCE"));
    ASSERT_TRUE(away.taken());
    EXPECT_TRUE(wait_until([&] { return d->details->source_away; }, 4.0)) << "the chip still shows the cable there";
    EXPECT_FALSE(d->stream);
    EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("NO INPUT"); }, 4.0)) << label(*d).toStdString();
  }
  EXPECT_TRUE(wait_until([&] { return !d->details->source_away; }, 6.0)) << "the chip still shows the cable away";
  EXPECT_TRUE(wait_until([&] { return label(*d) == QLatin1String("SOUNDING GOOD"); }, 20.0))
      << label(*d).toStdString() << " at " << d->_smoothed << " dB";
  EXPECT_TRUE(d->stream && d->stream->active());
  d->close();
}
