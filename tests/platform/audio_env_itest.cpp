// Proves the test environment through PortAudio: the virtual devices are listed by the
// names the program looks for, sound played into each output comes back from its input
// at the right frequency and level, in real time and without gaps, and a file played
// into the microphone feed arrives at the "Microphone" device.
#include <gtest/gtest.h>
#include <portaudio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr unsigned long kOutputBlock = 128;
constexpr unsigned long kInputBlock = 512;
// Buffer depth of the test's own streams: deep enough that a busy machine (tests run in
// parallel) does not make them drop blocks, which would show as gaps in the tone.
constexpr double kLatency = 0.1;
constexpr double kLevel = 0.5;  // peak of the test tones
constexpr double kPi = 3.14159265358979323846;
constexpr auto kMeasureTime = std::chrono::seconds(3);
// Guards against a stream that never starts; not a measure of anything.
constexpr auto kStartLimit = std::chrono::seconds(10);

const char* const kEnvironmentVariables[] = {
    "VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH", "VORLIX_TEST_MIC_FEED_SINK"};

std::string missing_environment() {
  std::string missing;
  for (const char* name : kEnvironmentVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  return missing;
}

// Runs a program with arguments (no shell) and returns its exit status, -1 if it did not run.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const PaHostApiIndex kNoHostApi = -1;

PaHostApiIndex alsa_host_api() {
  PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(paALSA);
  return api < 0 ? kNoHostApi : api;
}

PaDeviceIndex find_device(const std::string& name, bool input) {
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info->hostApi != alsa_host_api() || name != info->name) continue;
    if ((input ? info->maxInputChannels : info->maxOutputChannels) > 0) return i;
  }
  return paNoDevice;
}

// Everything an input stream delivers, kept for analysis, with the time of its first block.
struct Recording {
  explicit Recording(double seconds) : samples(static_cast<size_t>(seconds * kRate)) {}
  std::vector<float> samples;
  std::atomic<size_t> frames{0};
  std::atomic<Clock::rep> first_block{0};  // 0 until the first block arrived

  static int callback(const void* input, void*, unsigned long count, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<Recording*>(user);
    if (self->first_block.load() == 0) self->first_block.store(Clock::now().time_since_epoch().count());
    size_t at = self->frames.load();
    size_t n = std::min<size_t>(count, self->samples.size() - at);
    if (input != nullptr) {
      std::copy_n(static_cast<const float*>(input), n, self->samples.begin() + static_cast<long>(at));
    }
    self->frames.store(at + n);
    return paContinue;
  }

  std::span<const float> captured() const { return {samples.data(), frames.load()}; }
};

struct Tone {
  double frequency;
  double phase = 0.0;

  static int callback(const void*, void* output, unsigned long count, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<Tone*>(user);
    auto* out = static_cast<float*>(output);
    const double step = 2.0 * kPi * self->frequency / kRate;
    for (unsigned long i = 0; i < count; ++i) {
      out[i] = static_cast<float>(kLevel * std::sin(self->phase));
      self->phase = std::fmod(self->phase + step, 2.0 * kPi);
    }
    return paContinue;
  }
};

// An open PortAudio stream on a named virtual device, closed on scope exit.
class Stream {
 public:
  Stream(const std::string& device, bool input, unsigned long block, PaStreamCallback* cb, void* user) {
    PaDeviceIndex index = find_device(device, input);
    if (index == paNoDevice) {
      error_ = "no PortAudio ALSA " + std::string(input ? "input" : "output") + " named \"" + device + "\"";
      return;
    }
    PaStreamParameters p{};
    p.device = index;
    p.channelCount = 1;
    p.sampleFormat = paFloat32;
    p.suggestedLatency = kLatency;
    PaError e = Pa_OpenStream(&stream_, input ? &p : nullptr, input ? nullptr : &p, kRate, block,
                              paNoFlag, cb, user);
    if (e != paNoError) {
      stream_ = nullptr;
      error_ = "cannot open \"" + device + "\": " + Pa_GetErrorText(e);
    }
  }
  ~Stream() {
    if (stream_ != nullptr) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  const std::string& error() const { return error_; }
  bool start() { return stream_ != nullptr && Pa_StartStream(stream_) == paNoError; }
  void stop() {
    if (stream_ != nullptr) Pa_StopStream(stream_);
  }

 private:
  PaStream* stream_ = nullptr;
  std::string error_;
};

struct ToneStats {
  double frequency = 0.0;
  double rms = 0.0;
  double peak = 0.0;
};

ToneStats measure(std::span<const float> x) {
  ToneStats s;
  double sum = 0.0;
  // Frequency from the first to the last rising zero crossing, interpolated between samples.
  double first = -1.0, last = -1.0;
  long crossings = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += double(x[i]) * x[i];
    s.peak = std::max(s.peak, double(std::fabs(x[i])));
    if (i > 0 && x[i - 1] < 0.0f && x[i] >= 0.0f) {
      double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (!x.empty()) s.rms = std::sqrt(sum / double(x.size()));
  if (crossings > 1) s.frequency = double(crossings - 1) * kRate / (last - first);
  return s;
}

// Index of the first sample louder than half the tone level, or size() if none.
size_t onset(std::span<const float> x) {
  auto it = std::find_if(x.begin(), x.end(), [](float v) { return std::fabs(v) > kLevel / 2; });
  return static_cast<size_t>(it - x.begin());
}

// Length in seconds of the longest run without a sample near the tone's peak: a tone
// that plays on without a gap reaches its peak within every period.
double longest_gap(std::span<const float> x) {
  size_t gap = 0, run = 0;
  for (float v : x) {
    run = std::fabs(v) > 0.8 * kLevel ? 0 : run + 1;
    gap = std::max(gap, run);
  }
  return double(gap) / kRate;
}

void expect_tone(std::span<const float> x, double frequency, const std::string& where) {
  ToneStats s = measure(x);
  EXPECT_NEAR(s.frequency, frequency, frequency * 0.005) << where;
  EXPECT_NEAR(s.rms, kLevel / std::sqrt(2.0), 0.02 * kLevel) << where;
  EXPECT_NEAR(s.peak, kLevel, 0.02 * kLevel) << where;
  EXPECT_LT(longest_gap(x), 2.0 / frequency) << where << ": the tone has a gap";
}

bool wait_for(const std::function<bool()>& done, Clock::duration limit) {
  auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class AudioEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = missing_environment();
    ASSERT_TRUE(missing.empty()) << "the test environment is not set up (" << missing
                                 << " missing): run `bash scripts/testenv start DIR` and "
                                    "`source DIR/env.sh` first, or run `bash scripts/test`";
    ASSERT_EQ(Pa_Initialize(), paNoError);
    initialized_ = true;
    ASSERT_NE(alsa_host_api(), kNoHostApi) << "PortAudio has no ALSA host API";
  }
  void TearDown() override {
    if (initialized_) Pa_Terminate();
  }

 private:
  bool initialized_ = false;
};

TEST_F(AudioEnvironment, PortAudioListsExactlyTheVirtualDevicesOneWayEach) {
  using Entry = std::tuple<std::string, bool, bool>;  // name, has input, has output
  std::set<Entry> listed;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info->hostApi != alsa_host_api()) continue;
    listed.emplace(info->name, info->maxInputChannels > 0, info->maxOutputChannels > 0);
  }
  const std::set<Entry> expected = {
      {"CABLE Input (VB-Audio Virtual Cable)", false, true},
      {"CABLE Output (VB-Audio Virtual Cable)", true, false},
      {"CABLE-B Input (VB-Audio Cable B)", false, true},
      {"CABLE-B Output (VB-Audio Cable B)", true, false},
      {"Headphones", false, true},
      {"Microphone", true, false},
      {"Headphones Monitor", true, false},
      {"Speakers Monitor", true, false},
      {"default", true, true},
  };
  EXPECT_EQ(listed, expected);
}

struct Route {
  const char* output;
  const char* input;
  double frequency;
};

std::ostream& operator<<(std::ostream& os, const Route& r) {
  return os << '"' << r.output << "\" -> \"" << r.input << '"';
}

class AudioRoute : public AudioEnvironment, public ::testing::WithParamInterface<Route> {};

TEST_P(AudioRoute, ToneComesBackAtItsFrequencyAndLevelInRealTime) {
  const Route& route = GetParam();
  Recording rec(std::chrono::duration<double>(kMeasureTime).count() + 10.0);
  Tone tone{route.frequency};
  Stream in(route.input, true, kInputBlock, &Recording::callback, &rec);
  ASSERT_EQ(in.error(), "");
  Stream out(route.output, false, kOutputBlock, &Tone::callback, &tone);
  ASSERT_EQ(out.error(), "");
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(in.start());
  ASSERT_TRUE(out.start());

  ASSERT_TRUE(wait_for([&] { return rec.first_block.load() != 0; }, kStartLimit))
      << "no block arrived from " << route.input;
  const Clock::time_point first{Clock::duration(rec.first_block.load())};
  std::cout << route << ": first block after "
            << std::chrono::duration<double>(first - started).count() << " s\n";
  const size_t frames_at_first = kInputBlock;
  std::this_thread::sleep_until(first + kMeasureTime);
  const size_t frames = rec.frames.load();
  const double elapsed = std::chrono::duration<double>(Clock::now() - first).count();
  in.stop();
  out.stop();

  const double ratio = double(frames - frames_at_first) / (elapsed * kRate);
  RecordProperty("real_time_ratio", std::to_string(ratio));
  std::cout << route << ": " << frames - frames_at_first << " frames in " << elapsed
            << " s, " << ratio << " of real time\n";
  EXPECT_GE(ratio, 0.95) << "the input delivers too slowly";
  EXPECT_LE(ratio, 1.05) << "the input delivers faster than real time";

  std::span<const float> got = rec.captured();
  const size_t start = onset(got);
  ASSERT_LT(start, got.size()) << "the tone never arrived at " << route.input;
  // Leave out the first 50 ms of the tone (the stream may fade in) and the last block.
  const size_t from = start + size_t(0.05 * kRate);
  ASSERT_GT(got.size(), from + kInputBlock + size_t(kRate)) << "less than a second of tone arrived";
  expect_tone(got.subspan(from, got.size() - from - kInputBlock), route.frequency, route.input);
}

// Each output with the input that hears it; distinct tones so that a crossed wire shows.
const Route kRoutes[] = {
    {"CABLE Input (VB-Audio Virtual Cable)", "CABLE Output (VB-Audio Virtual Cable)", 1000.0},
    {"CABLE-B Input (VB-Audio Cable B)", "CABLE-B Output (VB-Audio Cable B)", 750.0},
    {"Headphones", "Headphones Monitor", 1250.0},
    {"default", "Speakers Monitor", 500.0},
};

std::string route_name(const ::testing::TestParamInfo<Route>& info) {
  const char* const names[] = {"Cable", "CableB", "Headphones", "DefaultIsSpeakers"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(VirtualDevices, AudioRoute, ::testing::ValuesIn(kRoutes), route_name);

TEST_F(AudioEnvironment, MicrophoneDeliversAFilePlayedIntoItsFeed) {
  const double frequency = 660.0, seconds = 1.5;
  auto dir = std::filesystem::path(std::getenv("VORLIX_TESTENV")) / "tmp-microphone-test";
  std::filesystem::create_directories(dir);
  const std::string wav = (dir / "tone.wav").string();
  ASSERT_EQ(run({"sox", "-q", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", wav,
                 "synth", std::to_string(seconds), "sine", std::to_string(frequency), "vol",
                 std::to_string(kLevel)}),
            0)
      << "sox could not write " << wav;

  Recording rec(seconds + 10.0);
  Stream in("Microphone", true, kInputBlock, &Recording::callback, &rec);
  ASSERT_EQ(in.error(), "");
  ASSERT_TRUE(in.start());
  ASSERT_TRUE(wait_for([&] { return rec.first_block.load() != 0; }, kStartLimit))
      << "no block arrived from the microphone";
  ASSERT_EQ(run({"paplay", "--device=" + std::string(std::getenv("VORLIX_TEST_MIC_FEED_SINK")), wav}), 0)
      << "paplay failed";
  // paplay returns once the server has played the file; wait for a little silence after it.
  ASSERT_TRUE(wait_for(
      [&] {
        std::span<const float> got = rec.captured();
        size_t start = onset(got);
        return start < got.size() && got.size() > start + size_t((seconds + 0.2) * kRate);
      },
      kStartLimit))
      << "the file did not arrive at the microphone";
  in.stop();
  std::filesystem::remove_all(dir);

  std::span<const float> got = rec.captured();
  const size_t start = onset(got);
  // The file's length: from its onset to the last loud sample.
  size_t end = got.size();
  while (end > start && std::fabs(got[end - 1]) <= kLevel / 2) --end;
  // The sound server may start or end the file a block (about 11 ms) late or early.
  EXPECT_NEAR(double(end - start) / kRate, seconds, 0.025);
  const size_t margin = size_t(0.05 * kRate);
  ASSERT_GT(end, start + 2 * margin);
  expect_tone(got.subspan(start + margin, end - start - 2 * margin), frequency, "Microphone");
}

}  // namespace
