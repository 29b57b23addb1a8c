// The PortAudio stream owner on the virtual devices: sound played through an owned stream
// arrives, and after the library is terminated and initialised again (as every engine
// shutdown does) a stream of the earlier generation is dead: it plays nothing more and
// every operation on it is safe.
#include "engine/streams/pa_stream.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/engine_state.h"
#include "engine/support/testenv_commands.h"
#include "platform/system_audio.h"

namespace {

using namespace vorlix;
constexpr double kPi = 3.14159265358979323846;

std::optional<int> device(const char* name, bool input) {
  auto lk = pa::lock_library();
  for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && std::strcmp(info->name, name) == 0 &&
        (input ? info->maxInputChannels : info->maxOutputChannels) > 0)
      return i;
  }
  return std::nullopt;
}

// Records an input device into a buffer of fixed size.
struct Recorder {
  std::vector<float> frames = std::vector<float>(48000 * 4);
  std::atomic<std::size_t> count{0};
  std::shared_ptr<pa::Stream> stream;

  explicit Recorder(int dev) {
    pa::StreamParams p;
    p.input_channels = 1;
    p.input_device = dev;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;  // deep buffers: no underrun gaps on a busy machine
    stream = pa::open_stream(p, [this](const float* in, float*, unsigned long n, const PaStreamCallbackTimeInfo*,
                                       PaStreamCallbackFlags) {
      std::size_t at = count.load(std::memory_order_relaxed);
      std::size_t take = std::min<std::size_t>(n, frames.size() - at);
      if (in) std::memcpy(frames.data() + at, in, take * sizeof(float));
      count.store(at + take, std::memory_order_release);
      return paContinue;
    });
    stream->start();
  }
  // Waits (bounded) until `n` frames arrived; the last `n` of them.
  std::vector<float> last(std::size_t n) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count.load(std::memory_order_acquire) < frames.size() && std::chrono::steady_clock::now() < limit &&
           count.load(std::memory_order_acquire) < n)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::size_t c = count.load(std::memory_order_acquire);
    if (c < n) return {};
    return std::vector<float>(frames.begin() + static_cast<long>(c - n), frames.begin() + static_cast<long>(c));
  }
};

std::shared_ptr<pa::Stream> tone_stream(int dev, double hz) {
  auto phase = std::make_shared<std::uint64_t>(0);  // touched by the audio thread only
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = dev;
  p.frames_per_buffer = 128;
  p.latency = pa::Latency::High;  // deep buffers: no underrun gaps on a busy machine
  return pa::open_stream(p, [phase, hz](const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                        PaStreamCallbackFlags) {
    for (unsigned long i = 0; i < n; ++i) out[i] = 0.25f * float(std::sin(2 * kPi * hz * double(*phase + i) / 48000.0));
    *phase += n;
    return paContinue;
  });
}

double rms(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  return v.empty() ? 0.0 : std::sqrt(s / double(v.size()));
}

double frequency(const std::vector<float>& v) {
  int crossings = 0;
  for (std::size_t i = 1; i < v.size(); ++i)
    if ((v[i - 1] < 0) != (v[i] < 0)) ++crossings;
  return crossings / 2.0 / (double(v.size()) / 48000.0);
}

TEST(PaStream, AStreamOfAnEarlierLibraryGenerationIsDeadAndSilent) {
  ASSERT_TRUE(pa::initialize());
  auto out_dev = device("Headphones", false);
  auto mon_dev = device("Headphones Monitor", true);
  ASSERT_TRUE(out_dev && mon_dev) << "the test environment's devices are missing";

  std::atomic<std::uint64_t> phase{0};
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = out_dev;
  p.frames_per_buffer = 128;
  p.latency = pa::Latency::High;  // deep buffers: no underrun gaps on a busy machine
  auto tone = pa::open_stream(p, [&phase](const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                          PaStreamCallbackFlags) {
    std::uint64_t k = phase.load(std::memory_order_relaxed);
    for (unsigned long i = 0; i < n; ++i) out[i] = 0.5f * float(std::sin(2 * kPi * 1000.0 * double(k + i) / 48000.0));
    phase.store(k + n, std::memory_order_relaxed);
    return paContinue;
  });
  tone->start();
  EXPECT_TRUE(tone->active());
  {
    Recorder rec(*mon_dev);
    // Skip the start-up, then measure one second.
    rec.last(48000);
    std::vector<float> heard = rec.last(72000);
    heard.erase(heard.begin(), heard.begin() + 24000);
    ASSERT_EQ(heard.size(), 48000u);
    EXPECT_NEAR(rms(heard), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(frequency(heard), 1000.0, 10.0);
    rec.stream->stop();
    rec.stream->close();
  }

  std::uint64_t gen = pa::generation();
  ASSERT_TRUE(pa::terminate());
  ASSERT_TRUE(pa::initialize());
  EXPECT_EQ(pa::generation(), gen + 1);

  EXPECT_FALSE(tone->valid());
  EXPECT_FALSE(tone->active());
  EXPECT_TRUE(tone->stopped());
  EXPECT_NO_THROW(tone->stop());
  EXPECT_NO_THROW(tone->close());
  EXPECT_THROW(tone->start(), pa::Error);

  // The headphones are silent now: the old stream plays no more.
  auto mon_again = device("Headphones Monitor", true);
  ASSERT_TRUE(mon_again);
  Recorder rec(*mon_again);
  std::vector<float> after = rec.last(24000);
  ASSERT_EQ(after.size(), 24000u);
  EXPECT_LT(rms(after), 0.001);
  rec.stream->stop();
  rec.stream->close();
  tone.reset();  // destroying a dead stream touches nothing
}

TEST(PaStream, EngineShutdownSilencesItsOwnStreamAndLeavesOtherOwnersSafe) {
  char tmpl[] = "/tmp/vorlix_pa_itest_XXXXXX";
  std::filesystem::path root = ::mkdtemp(tmpl);
  ::setenv("APPDATA", root.c_str(), 1);
  namespace engine = vorlix::vorlix_engine_embeddable;
  engine::load_engine();
  engine::state().timing.hotkey_release_wait.store(0.0);
  auto out_dev = device("Headphones", false);
  ASSERT_TRUE(out_dev);
  auto head = tone_stream(*out_dev, 440.0);     // the engine's headphone stream
  auto preview = tone_stream(*out_dev, 880.0);  // a dialog's preview on the same device
  head->start();
  preview->start();
  engine::state()._local_out_stream.store(head);
  {
    Recorder rec(*device("Headphones Monitor", true));
    EXPECT_GT(rms(rec.last(24000)), 0.1);
    rec.stream->close();
  }
  engine::shutdown_engine();
  EXPECT_FALSE(engine::state()._local_out_stream.load());
  EXPECT_FALSE(head->valid());
  EXPECT_FALSE(preview->valid());
  EXPECT_NO_THROW(preview->stop());
  EXPECT_NO_THROW(preview->close());
  Recorder rec(*device("Headphones Monitor", true));
  EXPECT_LT(rms(rec.last(24000)), 0.001);
  rec.stream->close();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

TEST(PaStream, OpeningFailsCleanlyOnABadDeviceOrWithoutTheLibrary) {
  ASSERT_TRUE(pa::initialize());
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = 100000;
  EXPECT_THROW(pa::open_stream(p, nullptr), pa::Error);
  ASSERT_TRUE(pa::terminate());
  p.output_device = std::nullopt;
  EXPECT_THROW(pa::open_stream(p, nullptr), pa::Error);
  EXPECT_FALSE(pa::terminate());  // not initialised
  EXPECT_TRUE(pa::initialize());  // left as the other tests find it
}

}  // namespace

namespace {

// What the process writes to standard error while `fn` runs (the libraries write to the
// descriptor itself, which gtest's capture redirects).
template <typename Fn>
std::string stderr_of(Fn fn) {
  ::testing::internal::CaptureStderr();
  fn();
  std::fflush(stderr);
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(PaStream, InitialisingPrintsNoProbingNoiseWhileOurOwnAlsaErrorsStillShow) {
  ASSERT_TRUE(pa::initialize());
  ASSERT_TRUE(pa::terminate());
  const std::string probing = stderr_of([] { EXPECT_TRUE(pa::initialize()); });
  EXPECT_EQ(probing.find("capture slave is not defined"), std::string::npos) << probing;
  EXPECT_EQ(probing.find("Cannot connect to server"), std::string::npos) << probing;
  EXPECT_EQ(probing.find("ALSA lib"), std::string::npos) << probing;
  EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");

  // Afterwards a failure of a device we open is printed as ALSA would.
  const std::string ours = stderr_of([] {
    snd_pcm_t* pcm = nullptr;
    EXPECT_LT(snd_pcm_open(&pcm, "vorlix_no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
  });
  EXPECT_NE(ours.find("ALSA lib "), std::string::npos) << ours;
  EXPECT_NE(ours.find("vorlix_no_such_device"), std::string::npos) << ours;
}

TEST(PaStream, TheAudioThreadTakesTheStreamsName) {
  ASSERT_TRUE(pa::initialize());
  const auto out = device("Headphones", false);
  ASSERT_TRUE(out);
  auto named = std::make_shared<std::array<char, 16>>();
  auto seen = std::make_shared<std::atomic<int>>(0);
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = *out;
  p.frames_per_buffer = 128;
  p.latency = pa::Latency::High;
  p.thread_name = "pa-test-stream-name-too-long";
  auto s = pa::open_stream(p, [named, seen](const float*, float* o, unsigned long n, const PaStreamCallbackTimeInfo*,
                                            PaStreamCallbackFlags) {
    std::fill(o, o + n, 0.0f);
    if (seen->load() == 0) ::pthread_getname_np(::pthread_self(), named->data(), named->size());
    seen->fetch_add(1);
    return paContinue;
  });
  for (int round = 0; round < 2; ++round) {  // every start runs a new thread, named again
    seen->store(0);
    s->start();
    for (int i = 0; i < 500 && seen->load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s->stop();
    EXPECT_STREQ(named->data(), "pa-test-stream-") << round;  // cut to the 15 characters a name holds
    named->fill(0);
  }
  s->close();
}

// The environment's ALSA PCMs over the server's plugin stand for their server devices; other
// PCMs for none.
TEST(PaStream, ThePcmsOfTheServersPluginStandForTheDevicesTheyName) {
  ASSERT_TRUE(pa::initialize());
  struct Case {
    const char* pcm;
    bool capture;
    std::string device;
  } cases[] = {
      {"Microphone", true, std::string(std::getenv("VORLIX_TEST_MIC_FEED_SINK")) + ".monitor"},
      {"Microphone", false, ""},  // no playback side
      {"CABLE Input (VB-Audio Virtual Cable)", false, std::getenv("VORLIX_TEST_CABLE_SINK")},
      {"Headphones Monitor", true, std::string(std::getenv("VORLIX_TEST_HEADPHONES_SINK")) + ".monitor"},
      {"default", false, ""},  // the plugin's default device
      {"vorlix_no_such_pcm", true, ""},
  };
  auto lk = pa::lock_library();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pcm) + (c.capture ? " (capture)" : " (playback)"));
    EXPECT_EQ(platform::sound_server_device_of_pcm(c.pcm, c.capture), c.device);
  }
}

// A device of PortAudio's own whose PCM names a server device opens while the server has that
// device; while it is gone the open is refused before PortAudio tries it (PortAudio's ALSA host
// can take a failed open for a successful one, and PipeWire would record the default source).
TEST(PaStream, APcmWhoseServerDeviceIsGoneIsRefusedWithoutAskingPortAudio) {
  ASSERT_TRUE(pa::initialize());
  const auto mic = device("Microphone", true);
  ASSERT_TRUE(mic);
  pa::StreamParams p;
  p.input_channels = 1;
  p.input_device = *mic;
  p.latency = pa::Latency::High;
  auto silent = [](const float*, float*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
    return static_cast<int>(paContinue);
  };
  EXPECT_NO_THROW(pa::open_stream(p, silent)->close());
  {
    vorlix::test::MicrophoneAway away;
    ASSERT_TRUE(away.taken());
    const std::string printed = stderr_of([&] { EXPECT_THROW(pa::open_stream(p, silent), pa::Error); });
    EXPECT_EQ(printed.find("Expression '"), std::string::npos) << "PortAudio tried the open:\n" << printed;
    ASSERT_TRUE(away.bring_back());
  }
  EXPECT_NO_THROW(pa::open_stream(p, silent)->close());
}

