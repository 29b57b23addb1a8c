// Capture on the test environment's virtual devices: a tone played into the second cable
// ("ab" method) or to the default playback device ("wasapi" method) arrives in the capture
// ring, silence advances the ring at the wall clock's pace, and a capture into slot 3 writes
// a recording whose newest seconds hold the tone.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "capture_support.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kAmp = 0.25f;

std::optional<int> pa_device(const char* name, bool input) {
  auto lk = pa::lock_library();
  for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && std::strcmp(info->name, name) == 0 && (input ? info->maxInputChannels : info->maxOutputChannels) > 0)
      return i;
  }
  return std::nullopt;
}

// A sine tone on an output device (nullopt: the default output).
std::shared_ptr<pa::Stream> play_tone(std::optional<int> dev, double hz) {
  auto phase = std::make_shared<std::uint64_t>(0);  // touched by the audio thread only
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = dev;
  p.frames_per_buffer = 128;
  p.latency = pa::Latency::High;
  auto s = pa::open_stream(p, [phase, hz](const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                          PaStreamCallbackFlags) {
    for (unsigned long i = 0; i < n; ++i) out[i] = kAmp * float(std::sin(2 * kPi * hz * double(*phase + i) / 48000.0));
    *phase += n;
    return paContinue;
  });
  s->start();
  return s;
}

double rms(const float* x, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
  return n ? std::sqrt(s / double(n)) : 0.0;
}

// From the rising zero crossings.
double frequency(const float* x, std::size_t n) {
  long first = -1, last = -1, crossings = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : double(crossings - 1) * 48000.0 / double(last - first);
}

// Runs pactl (on the test environment's server) with these arguments; its exit status.
const char* speakers_sink() {
  const char* s = std::getenv("VORLIX_TEST_SPEAKERS_SINK");
  return s ? s : "vorlix_speakers";
}

int pactl(const std::string& args) { return std::system(("pactl " + args + " >/dev/null").c_str()); }

class CaptureOnDevices : public EngineTest {
 protected:
  std::filesystem::path bank;

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(std::getenv("VORLIX_TESTENV"), nullptr) << "run inside the test environment (scripts/testenv)";
    engine::load_engine();
    bank = root / "bank";
    std::filesystem::create_directories(bank);
    engine::state().BANK_DIR.store(bank);
    engine::state().timing.loopback_join_timeout.store(5.0);
  }
  void TearDown() override {
    engine::shutdown_engine();
    EngineTest::TearDown();
  }

  // The newest second of the ring once it holds a second of sound (the tone has arrived).
  engine::ClipPtr newest_second_with_sound() {
    engine::ClipPtr clip;
    wait_for([&] {
      clip = engine::grab_last(1.0);
      return clip && rms(clip->data(), clip->size()) > 0.9 * kAmp / std::sqrt(2.0);
    });
    return clip;
  }

  std::size_t write_pos() {
    std::lock_guard<std::mutex> lk(engine::state().rb_lock);
    return engine::state().write_pos;
  }

  // Frames the ring advanced per second of wall-clock time over `seconds`.
  double ring_pace(double seconds) {
    const std::size_t p0 = write_pos();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::size_t p1 = write_pos();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double((p1 + engine::RING_FRAMES - p0) % engine::RING_FRAMES) / elapsed;
  }

  void expect_tone(const float* x, std::size_t n, double hz, const std::string& where) {
    EXPECT_NEAR(frequency(x, n), hz, hz * 0.01) << where;
    EXPECT_NEAR(rms(x, n), kAmp / std::sqrt(2.0), 0.02) << where;
  }

  // Plays a tone on `output`, checks that the ring's newest second holds it, lets three
  // seconds of it arrive and captures them into slot 3.
  void hear_tone_then_capture_slot3(std::optional<int> output, double hz) {
    auto tone = play_tone(output, hz);
    engine::ClipPtr second = newest_second_with_sound();
    ASSERT_TRUE(second) << "nothing reached the ring";
    expect_tone(second->data(), second->size(), hz, "ring");
    ASSERT_TRUE(wait_for([&] {
      auto c = engine::grab_last(3.0);
      return rms(c->data(), 48000) > 0.9 * kAmp / std::sqrt(2.0);
    }));
    capture_slot3_and_check(hz);
    tone->stop();
    tone->close();
  }

  // Captures 3 s into slot 3 and checks the recording's newest second.
  void capture_slot3_and_check(double hz) {
    engine::state().play_seconds.store(3.0);
    SharedLogLines logged;  // the loopback recorder's thread logs too
    engine::set_log_callback(logged.callback());
    capture_stdout();
    engine::capture_and_save(3);
    std::string out = stdout_text();
    engine::set_log_callback(nullptr);
    const std::vector<std::string> log = logged.lines();
    EXPECT_EQ(out, "Saved slot 3\nCaptured slot 3\n");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("[CAPTURE] slot 3: peak 0.2", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(" -> OK, sound starts "), std::string::npos) << log.back();

    SF_INFO info{};
    SNDFILE* f = sf_open((bank / "slot3.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.frames, 144000);
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    // The newest second before the 12 ms fade-out.
    const std::size_t end = samples.size() - 576;
    expect_tone(samples.data() + end - 48000, 48000, hz, "slot3.wav");
    EXPECT_EQ(samples.back(), 0.0f);
  }
};

TEST_F(CaptureOnDevices, AbMethodHearsTheSecondCableThroughItsInputStream) {
  auto& st = engine::state();
  st.use_wasapi_loopback.store(false);
  auto cable_out = pa_device("CABLE-B Output (VB-Audio Cable B)", true);
  auto cable_in = pa_device("CABLE-B Input (VB-Audio Cable B)", false);
  ASSERT_TRUE(cable_out && cable_in) << "the second cable is missing";
  capture_stdout();
  ASSERT_TRUE(engine::start_capture(*cable_out));
  EXPECT_EQ(stdout_text(), "[OK] Capture stream created\n");
  engine::StreamPtr stream = st._capture_stream.load();
  ASSERT_TRUE(stream);
  stream->start();

  hear_tone_then_capture_slot3(*cable_in, 750.0);
}

TEST_F(CaptureOnDevices, WasapiMethodHearsWhatTheDefaultOutputPlays) {
  auto& st = engine::state();
  st.use_wasapi_loopback.store(true);
  SharedLogLines logged;  // written by the loopback recorder's thread
  engine::set_log_callback(logged.callback());
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  ASSERT_TRUE(wait_for([&] { return logged.lines().size() >= 3; }));
  {
    const std::vector<std::string> log = logged.lines();
    EXPECT_EQ(log[1], "[LOOPBACK] Default output: Speakers");
    EXPECT_EQ(log[2], "[LOOPBACK] Recorder active on: Monitor of Speakers");
  }
  engine::set_log_callback(nullptr);
  EXPECT_EQ(st._capture_stream.load(), nullptr);

  hear_tone_then_capture_slot3(std::nullopt, 500.0);
}

TEST_F(CaptureOnDevices, SilenceAdvancesTheRingAtTheWallClocksPace) {
  auto& st = engine::state();
  st.use_wasapi_loopback.store(true);
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  ASSERT_TRUE(wait_for([&] { return write_pos() > 0; }));

  // A silent but running device, then a suspended one that sends nothing at all.
  EXPECT_NEAR(ring_pace(2.0), 48000.0, 48000.0 * 0.05) << "silent device";
  ASSERT_EQ(pactl(std::string("suspend-sink ") + speakers_sink() + " 1"), 0);
  struct Resume {
    ~Resume() { pactl(std::string("suspend-sink ") + speakers_sink() + " 0"); }
  } resume;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the recorder notices the gap
  EXPECT_NEAR(ring_pace(2.0), 48000.0, 48000.0 * 0.05) << "suspended device";
  engine::ClipPtr clip = engine::grab_last(2.0);
  EXPECT_LT(rms(clip->data(), clip->size()), 1e-4);
  EXPECT_TRUE(st._loopback_thread.load()->is_alive());
}

}  // namespace
}  // namespace vorlix::test
