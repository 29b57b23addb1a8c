// The engine's output paths on the test environment's virtual devices: the engine runs on
// the cable, the headphones and the microphone (a tone played into the microphone's feed),
// and what reaches the cable's output and the headphones' monitor is read back and measured.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <cmath>
#include <thread>

#include "support/playback_support.h"

// POSIX leaves this declaration to the program. The environment is handed to the spawned player,
// which needs `PULSE_SERVER` to reach the test's sound server.
extern char** environ;

namespace vorlix::test {
namespace {

constexpr double kRate = 48000.0;
// 300 and 1000 Hz, like the 500 and 700 Hz used further down, fit a whole number of cycles into
// the 0.1 s windows of `envelope` (30 and 100 here). So one tone adds practically nothing to the
// amplitude measured for another. A new test tone should be a multiple of 10 Hz.
constexpr double kMicFreq = 300.0, kMicLevel = 0.3;
constexpr double kClipFreq = 1000.0, kClipLevel = 0.5;

// Finds an ALSA device by its exact name. An input and an output can share a name, so the channel
// count of the wanted direction decides. The lock is held for the whole scan because the info
// structures belong to PortAudio. An error from `Pa_GetDeviceCount` is negative, so the loop does
// not run and the result is empty.
std::optional<int> device(const std::string& name, bool input) {
  auto lk = pa::lock_library();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    if (!api || api->type != paALSA || name != info->name) continue;
    if ((input ? info->maxInputChannels : info->maxOutputChannels) > 0) return i;
  }
  return std::nullopt;
}

// Everything an input device delivers.
class Recorder {
 public:
  // The buffer gets its full size here, so the audio callback only copies and never allocates. A
  // recording keeps its first `seconds`; later audio is dropped.
  Recorder(const std::string& name, double seconds) : samples_(static_cast<std::size_t>(seconds * kRate)) {
    std::optional<int> idx = device(name, true);
    if (!idx) throw std::runtime_error("no input " + name);
    pa::StreamParams p;
    p.input_channels = 1;
    p.input_device = idx;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    stream_ = pa::open_stream(p, [this](const float* in, float*, unsigned long n, const PaStreamCallbackTimeInfo*,
                                        PaStreamCallbackFlags) {
      // Only the callback writes `frames_`, and it does so after copying, so a reader that sees n
      // frames finds n samples in place. Once the buffer is full k is 0 and the count stands
      // still. If `in` is null the frames still count and stay at zero, which keeps the timing
      // right.
      std::size_t at = frames_.load();
      std::size_t k = std::min<std::size_t>(n, samples_.size() - at);
      if (in) std::copy_n(in, k, samples_.begin() + static_cast<std::ptrdiff_t>(at));
      frames_.store(at + k);
      return static_cast<int>(paContinue);
    });
    stream_->start();
  }
  // The callback uses `this`, so the stream has to be stopped before the members go. An exception
  // leaving a destructor would end the whole test program, hence the catch.
  ~Recorder() {
    try {
      stream_->stop();
      stream_->close();
    } catch (...) {
    }
  }
  std::size_t frames() const { return frames_.load(); }
  // Waits until `seconds` more have arrived.
  void wait(double seconds) {
    // Time is counted in delivered frames and not by the clock, so a slow machine only makes the
    // wait longer. It gives up without an error after 4000 sleeps of 5 ms, at least 20 s, for
    // instance when the buffer is full.
    const std::size_t until = frames() + static_cast<std::size_t>(seconds * kRate);
    for (int i = 0; i < 4000 && frames() < until; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<float> span(std::size_t from, std::size_t to) const {
    // Both ends are cut to what has arrived, `to` first. A range that starts past the end comes
    // back empty instead of reading samples not yet written.
    to = std::min(to, frames());
    from = std::min(from, to);
    return {samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.begin() + static_cast<std::ptrdiff_t>(to)};
  }

 private:
  std::vector<float> samples_;
  std::atomic<std::size_t> frames_{0};
  std::shared_ptr<pa::Stream> stream_;
};

// Amplitude of the `freq` component of x (Goertzel over the whole window).
double amplitude(const std::vector<float>& x, double freq) {
  if (x.empty()) return 0.0;
  // Correlates x with a cosine and a sine of `freq`. Taking both makes the result independent of
  // the phase. A sine of amplitude 0.5 over N samples gives a magnitude of 0.5 * N / 2, which the
  // factor 2 / N turns back into 0.5.
  const double w = 2 * M_PI * freq / kRate;
  double re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(w * i);
    im -= x[i] * std::sin(w * i);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Per 0.1 s window of x, the amplitude at `freq`.
std::vector<double> envelope(const std::vector<float>& x, double freq) {
  std::vector<double> out;
  // 0.1 s at 48000 Hz. A remainder shorter than a window is dropped: 10000 frames give two values.
  // `seconds_above` relies on this length when it counts 0.1 s per value.
  const std::size_t win = 4800;
  for (std::size_t at = 0; at + win <= x.size(); at += win)
    out.push_back(amplitude(std::vector<float>(x.begin() + at, x.begin() + at + win), freq));
  return out;
}

double max_of(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
// Takes a copy because `nth_element` reorders it. For an even count the upper of the two middle
// values is returned.
double median_of(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}
// Seconds during which the `freq` component is above half of `level`.
double seconds_above(const std::vector<float>& x, double freq, double level) {
  // The result moves in steps of 0.1 s, and a window that the tone only partly fills may fall on
  // either side of the threshold. Callers therefore need a tolerance of a few windows.
  auto env = envelope(x, freq);
  return 0.1 * static_cast<double>(std::count_if(env.begin(), env.end(), [&](double a) { return a > level / 2; }));
}

// Frequency from the rising zero crossings of a window holding one tone.
double frequency_of(const std::vector<float>& x) {
  double first = -1, last = -1;
  long n = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      // Places the crossing between two samples by a straight line: from -0.1 to 0.3 it lies a
      // quarter of a sample after the first. Whole sample positions would be too coarse for a
      // window this short.
      double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++n;
    }
  }
  // n crossings enclose n - 1 periods: three of them spread over 96 frames give 2 * 48000 / 96 =
  // 1000 Hz. With fewer than two there is no period to measure, and the result is 0.
  return n > 1 ? double(n - 1) * kRate / (last - first) : 0.0;
}

// Waits until the microphone's tone arrives steadily on the cable (the feed starts late).
bool wait_for_microphone(Recorder& cable_out) {
  // Up to 100 rounds of 0.1 s, each measuring the latest half second. This uses up the recorder's
  // buffer, so its length must cover these 10 s as well as the test that follows.
  for (int i = 0; i < 100; ++i) {
    cable_out.wait(0.1);
    if (cable_out.frames() < 24000) continue;
    auto last = cable_out.span(cable_out.frames() - 24000, cable_out.frames());
    if (std::fabs(amplitude(last, kMicFreq) - kMicLevel) < 0.02) return true;
  }
  return false;
}

class PlaybackDevices : public PlaybackTest {
 protected:
  // Stays 0 until the player has been spawned. `TearDown` tests for that because `kill` with pid 0
  // would signal the test's own process group.
  pid_t mic_player = 0;
  std::optional<int> cable, headphones, microphone, cable_b;

  void SetUp() override {
    PlaybackTest::SetUp();
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    cable = device("CABLE Input (VB-Audio Virtual Cable)", false);
    headphones = device("Headphones", false);
    microphone = device("Microphone", true);
    cable_b = device("CABLE-B Output (VB-Audio Cable B)", true);
    ASSERT_TRUE(cable && headphones && microphone && cable_b);
    // The microphone: a long tone played into its feed.
    auto tone = root / "mic.wav";
    // The player runs once through these 60 s, so every check that expects the microphone has to
    // be done by then.
    write_wav(tone, sine(static_cast<std::size_t>(60 * kRate), kMicFreq, kMicLevel), 1, 48000, SF_FORMAT_FLOAT);
    std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_MIC_FEED_SINK");
    std::string file = tone.string();
    // `posix_spawnp` wants writable strings and a null at the end. `dev` and `file` own the text
    // and must live until the call returns.
    char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&mic_player, "paplay", nullptr, nullptr, argv, environ), 0);
    // The clip of slot 0 and the engine on the virtual devices (the "ab" capture method).
    write_wav(bank / "slot0.wav", sine(static_cast<std::size_t>(2 * kRate), kClipFreq, kClipLevel), 1, 48000,
              SF_FORMAT_FLOAT);
    engine::state().use_wasapi_loopback.store(false);
    // An empty step, so that the engine registers no hotkeys during the tests.
    engine::steps().setup_hotkeys = [] {};
    // Comes after slot0.wav has been written: the tests play slot 0 without loading it themselves.
    // The two checks below stop a test early if an output did not open.
    engine::init_engine(cable, headphones, microphone, cable_b);
    ASSERT_TRUE(engine::state()._passthrough_stream.load());
    ASSERT_TRUE(engine::state()._local_out_stream.load());
  }

  void TearDown() override {
    // The engine goes first, while the microphone feed and the base fixture it works with are
    // still there.
    engine::shutdown_engine();
    if (mic_player > 0) {
      ::kill(mic_player, SIGTERM);
      // Waiting for the killed player collects its exit status, so it neither stays behind as a
      // zombie nor feeds its tone into the next test.
      int status = 0;
      ::waitpid(mic_player, &status, 0);
    }
    PlaybackTest::TearDown();
  }
};

TEST_F(PlaybackDevices, SlotPlayReachesTheCableMixedWithTheMicrophoneAndTheHeadphones) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  Recorder head_out("Headphones Monitor", 20);
  // Nothing plays: the cable carries the microphone alone.
  ASSERT_TRUE(wait_for_microphone(cable_out));
  cable_out.wait(1.0);
  auto idle = cable_out.span(cable_out.frames() - 48000, cable_out.frames());
  // Medians of 0.1 s windows: a block lost on a busy machine does not count.
  EXPECT_NEAR(median_of(envelope(idle, kMicFreq)), kMicLevel, 0.03);
  // A tone that must be absent is checked by its maximum, so that a single window holding it fails
  // the test.
  EXPECT_LT(max_of(envelope(idle, kClipFreq)), 0.01);

  // Each recorder has its own frame count, so each needs its own mark. Everything before the marks
  // is left out of the measurements.
  const std::size_t c0 = cable_out.frames(), h0 = head_out.frames();
  engine::play_slot(0);
  cable_out.wait(3.0);
  // The waits follow the cable's recorder; this short one lets the headphones' recorder catch up.
  head_out.wait(0.1);
  auto cable_env = envelope(cable_out.span(c0, cable_out.frames()), kClipFreq);
  auto head_rec = head_out.span(h0, head_out.frames());
  EXPECT_NEAR(max_of(cable_env), 0.9 * kClipLevel, 0.03);  // the clip at 0.9 on the cable
  // The maximum is used for the clip because it fills only two of the three seconds, and the
  // median would depend on the silence around it.
  EXPECT_NEAR(max_of(envelope(head_rec, kClipFreq)), kClipLevel, 0.03);
  EXPECT_NEAR(seconds_above(head_rec, kClipFreq, kClipLevel), 2.0, 0.25);
  // The microphone goes on under the clip, and does not reach the headphones.
  EXPECT_NEAR(median_of(envelope(cable_out.span(c0, cable_out.frames()), kMicFreq)), kMicLevel, 0.03);
  EXPECT_LT(max_of(envelope(head_rec, kMicFreq)), 0.01);
}

TEST_F(PlaybackDevices, TheCableIsLimitedWhereALoudClipMeetsTheMicrophone) {
  // A full-scale sine, so that the clip at 0.9 plus the microphone at 0.3 is sure to pass the
  // limit.
  set_slot(2, std::make_shared<const engine::Clip>(sine(static_cast<std::size_t>(kRate), kClipFreq, 1.0)));
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  const std::size_t c0 = cable_out.frames();
  engine::play_slot(2);
  cable_out.wait(2.0);
  auto rec = cable_out.span(c0, cable_out.frames());
  float peak = 0.0f;
  for (float v : rec) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.95f, 0.005f);  // 0.9 + 0.3 would be 1.2
  // A wider tolerance than elsewhere, because limiting the sum also changes the level of the
  // clip's tone in it.
  EXPECT_NEAR(max_of(envelope(rec, kClipFreq)), 0.9, 0.1);
}

TEST_F(PlaybackDevices, PitchedPlayIsHeardAtTheShiftedFrequency) {
  Recorder head_out("Headphones Monitor", 20);
  head_out.wait(0.3);
  const std::size_t h0 = head_out.frames();
  engine::pitch_play(0, 5);
  head_out.wait(2.5);
  auto rec = head_out.span(h0, head_out.frames());
  // The shift is a resampling to a whole number of frames per second, and the expected tone
  // includes that rounding: 48000 * 2^(-5/12) is cut to 35959, which gives 1000 * 48000 / 35959,
  // about 1334.9 Hz.
  const double shifted = kClipFreq * 48000.0 / std::floor(48000.0 * std::pow(2.0, -5.0 / 12.0));
  auto env = envelope(rec, shifted);
  // The loudest stretch of the recording holds the shifted tone, scaled to a peak of 0.95.
  std::size_t best = std::max_element(env.begin(), env.end()) - env.begin();
  auto window = std::vector<float>(rec.begin() + best * 4800, rec.begin() + best * 4800 + 4800);
  // Half a percent is about 7 Hz here. The neighbouring semitones are almost 6 % away, so a shift
  // that is off by one fails.
  EXPECT_NEAR(frequency_of(window), shifted, shifted * 0.005);
  EXPECT_NEAR(env[best], 0.95, 0.05);
  // The original tone must be gone: the shifted clip replaces it and is not mixed with it.
  EXPECT_LT(max_of(envelope(rec, kClipFreq)), 0.05);
}

TEST_F(PlaybackDevices, StopSilencesBothOutputs) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  Recorder head_out("Headphones Monitor", 20);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  engine::play_slot(0);
  // The clip lasts 2 s, so more than a second of it is left at the stop and would show up in the
  // measurements below if either output went on.
  cable_out.wait(0.8);
  engine::stop_playback();
  const std::size_t c_stop = cable_out.frames(), h_stop = head_out.frames();
  cable_out.wait(1.5);
  head_out.wait(0.1);
  // Some audio was already on its way; a quarter second after the stop both are silent.
  auto cable_after = cable_out.span(c_stop + 12000, cable_out.frames());
  auto head_after = head_out.span(h_stop + 12000, head_out.frames());
  EXPECT_LT(max_of(envelope(cable_after, kClipFreq)), 0.01);
  EXPECT_LT(max_of(envelope(head_after, kClipFreq)), 0.01);
  EXPECT_NEAR(median_of(envelope(cable_after, kMicFreq)), kMicLevel, 0.03);  // the microphone stays
}

TEST_F(PlaybackDevices, PauseAndResumeContinueAtTheSameFrame) {
  // First second at 500 Hz, second at 1000 Hz: the share heard of each shows where the
  // clip resumed.
  engine::Clip clip = sine(48000, 500, kClipLevel);
  engine::Clip second = sine(48000, 1000, kClipLevel);
  clip.insert(clip.end(), second.begin(), second.end());
  set_slot(1, std::make_shared<const engine::Clip>(clip));
  Recorder head_out("Headphones Monitor", 20);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  head_out.wait(0.3);
  const std::size_t h0 = head_out.frames(), c0 = cable_out.frames();
  engine::play_slot(1);
  head_out.wait(0.5);
  // About half a second into the clip, so still within the 500 Hz part.
  engine::pause_resume_playback();
  head_out.wait(1.0);
  engine::pause_resume_playback();
  head_out.wait(2.5);
  cable_out.wait(0.1);
  for (const auto& rec : {head_out.span(h0, head_out.frames()), cable_out.span(c0, cable_out.frames())}) {
    // A restart from the beginning would give about 1.5 s of 500 Hz. A clip that ran on silently
    // through the 1 s pause would leave about 0.5 s of each tone. The level is the cable's 0.9
    // share; its half, 0.225, also suits the louder headphones.
    EXPECT_NEAR(seconds_above(rec, 500, kClipLevel * 0.9), 1.0, 0.25);
    EXPECT_NEAR(seconds_above(rec, 1000, kClipLevel * 0.9), 1.0, 0.25);
  }
}

TEST_F(PlaybackDevices, MicrophoneTestCopiesTheMicrophoneToTheHeadphonesUntilStopped) {
  Recorder head_out("Headphones Monitor", 20);
  capture_stdout();
  // The result has three states: true for a started test, and no value when one is already
  // running, as the second call shows.
  ASSERT_EQ(engine::start_mic_test(microphone, headphones), std::optional<bool>(true));
  EXPECT_EQ(engine::start_mic_test(microphone, headphones), std::nullopt);
  EXPECT_TRUE(engine::is_mic_test_running());
  head_out.wait(1.5);
  engine::stop_mic_test();
  std::string out = stdout_text();
  EXPECT_NE(out.find("[TEST] Microphone test started - you should hear yourself in headphones"), std::string::npos);
  EXPECT_NE(out.find("[TEST] Microphone test stopped"), std::string::npos);
  EXPECT_FALSE(engine::is_mic_test_running());
  EXPECT_FALSE(engine::state()._test_stream.load());
  EXPECT_NEAR(max_of(envelope(head_out.span(0, head_out.frames()), kMicFreq)), kMicLevel, 0.03);
  const std::size_t after = head_out.frames();
  // The second recorded here is measured without its first 12000 frames, the quarter second in
  // which audio already under way may still arrive.
  head_out.wait(1.0);
  EXPECT_LT(max_of(envelope(head_out.span(after + 12000, head_out.frames()), kMicFreq)), 0.01);
}

TEST_F(PlaybackDevices, OneShotSoundPlaysUntilAPlayStopsIt) {
  Recorder head_out("Headphones Monitor", 20);
  head_out.wait(0.3);
  const std::size_t h0 = head_out.frames();
  // Five seconds long, so that it would still be sounding at the end of the test if the play did
  // not stop it.
  engine::play_one_shot(sine(static_cast<std::size_t>(5 * kRate), 700, 0.4), 1, kRate, headphones);
  EXPECT_TRUE(engine::one_shot_playing());
  head_out.wait(1.0);
  engine::play_slot(0);  // a play stops the one-shot sound
  // No wait in between: the one-shot sound must have ended by the time `play_slot` returns.
  EXPECT_FALSE(engine::one_shot_playing());
  const std::size_t at_play = head_out.frames();
  head_out.wait(1.5);
  // Measured at 700 Hz, so the 1000 Hz clip of slot 0 that follows does not count as the one-shot
  // sound.
  EXPECT_NEAR(max_of(envelope(head_out.span(h0, at_play), 700)), 0.4, 0.03);
  EXPECT_LT(max_of(envelope(head_out.span(at_play + 12000, head_out.frames()), 700)), 0.01);
}

}  // namespace
}  // namespace vorlix::test

namespace vorlix::test {
namespace {

// Returns what the command prints to its standard output. A command that cannot be started gives
// an empty string, and the exit status is ignored, so callers have to check the effect.
std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// The module index of the sound server's module whose arguments contain `needle`.
std::string module_of(const std::string& needle) {
  std::istringstream lines(run_output("pactl list short modules"));
  for (std::string line; std::getline(lines, line);) {
    // The index is the text before the first tab. The first matching line wins, so the needle has
    // to be specific enough.
    if (line.find(needle) != std::string::npos) return line.substr(0, line.find('\t'));
  }
  return "";
}

class MonitorDevices : public PlaybackDevices {
 protected:
  // Guards `lines`: the engine's threads append through the log callback while the test reads.
  std::mutex mu;
  std::vector<std::string> lines;

  void SetUp() override {
    // Set before the engine is started below, so that a lost stream is noticed within a fraction
    // of a second.
    engine::playback_timing().monitor_interval.store(0.3);
    PlaybackDevices::SetUp();
    engine::set_log_callback([this](const std::string& line) {
      std::lock_guard<std::mutex> lk(mu);
      lines.push_back(line);
    });
  }
  void TearDown() override {
    // The callback holds `this`, so it is removed before the shutdown, whose log lines would
    // otherwise still reach this fixture.
    engine::set_log_callback(nullptr);
    PlaybackDevices::TearDown();
  }
  bool wait_line(const std::string& text, double seconds) {
    // Compares whole lines, every 10 ms. The bound is inclusive, so 0 seconds still means one
    // look. The lock is released before the sleep; otherwise the callback could hardly get a line
    // in.
    for (int i = 0; i <= seconds * 100; ++i) {
      {
        std::lock_guard<std::mutex> lk(mu);
        for (const auto& l : lines)
          if (l == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string all_lines() {
    std::lock_guard<std::mutex> lk(mu);
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};

// The sound server moves the streams of a removed sink to another sink, so PortAudio keeps
// reporting them active; the test stops the headphone stream itself, as a device loss does
// where the audio layer reports it, and closes the pass-through stream.
TEST_F(MonitorDevices, StreamsOfADeviceRemovedAndAddedBackAreRestartedOrRebuiltAndCarryAudio) {
  const std::string sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  // The space at the end keeps the name from also matching a sink whose name merely begins with
  // it.
  const std::string module = module_of("module-null-sink\tsink_name=" + sink + " ");
  ASSERT_FALSE(module.empty());
  run_output("pactl unload-module " + module);
  // The two streams are lost in different ways on purpose: the stopped one can be started again,
  // while the closed one has to be opened anew. The log lines awaited below tell the two
  // recoveries apart.
  engine::state()._local_out_stream.load()->stop();
  engine::state()._passthrough_stream.load()->close();
  run_output("pactl load-module module-null-sink sink_name=" + sink +
             " rate=48000 format=float32le channels=1 sink_properties=device.description=Headphones");
  // Feeds the new sink from a silent source, with both ends pinned so that the sound server does
  // not move the loopback elsewhere.
  run_output("pactl load-module module-loopback source=" + std::string(std::getenv("VORLIX_TEST_SILENCE_SOURCE")) +
             " sink=" + sink +
             " latency_msec=60 source_dont_move=true sink_dont_move=true sink_input_properties=media.name=vorlix-keepalive");
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] Local output stream restarted OK", 10)) << all_lines();
  ASSERT_TRUE(wait_line("[STREAM_MONITOR] pass stream rebuilt OK", 10)) << all_lines();
  // The recoveries have been logged by now, so the lines announcing them must already be there and
  // one look is enough.
  EXPECT_TRUE(wait_line("[STREAM_MONITOR] Passthrough stream died, attempting restart...", 0));
  EXPECT_TRUE(wait_line("[STREAM_MONITOR] Local output stream died, attempting restart...", 0));

  // Opened only now, because the monitor of the removed sink went away with it and a recorder has
  // to attach to the new one.
  Recorder head_out("Headphones Monitor", 20);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
  EXPECT_TRUE(wait_for_microphone(cable_out));
  const std::size_t h0 = head_out.frames(), c0 = cable_out.frames();
  engine::play_slot(0);
  head_out.wait(4.0);
  cable_out.wait(0.1);
  EXPECT_NEAR(max_of(envelope(head_out.span(h0, head_out.frames()), kClipFreq)), kClipLevel, 0.03);
  EXPECT_NEAR(max_of(envelope(cable_out.span(c0, cable_out.frames()), kClipFreq)), 0.9 * kClipLevel, 0.03);
}

}  // namespace
}  // namespace vorlix::test
