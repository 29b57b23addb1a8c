// The sound-server backend against the test environment's server: names and lists as the
// server reports them, the default device switched, and sound played to the default
// playback device arriving in its loopback recorder.
#include "platform/system_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vorlix::platform;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlock = 512;

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

AudioEndpoint loopback_of(const AudioEndpoint& device) {
  for (auto& e : system_audio()->capture_endpoints()) {
    if (e.is_loopback && e.friendly_name.find(device.friendly_name) != std::string::npos) return e;
  }
  ADD_FAILURE() << "no loopback endpoint for " << device.friendly_name;
  return {};
}

// A mono tone: the default output's sink plays it as it is on every server (a stereo file
// into a mono sink is mixed down by the server's own rule, which differs between servers).
fs::path write_tone(double freq, double seconds, double amp) {
  fs::path path = fs::temp_directory_path() / ("vorlix_tone_" + std::to_string(getpid()) + ".wav");
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr);
  const int frames = static_cast<int>(seconds * kRate);
  std::vector<float> buf(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) buf[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * freq * i / kRate));
  sf_writef_float(f, buf.data(), frames);
  sf_close(f);
  return path;
}

double peak(const std::vector<float>& block) {
  double p = 0;
  for (float v : block) p = std::max(p, static_cast<double>(std::fabs(v)));
  return p;
}

// Frequency of the left channel from its rising zero crossings.
double frequency(const std::vector<float>& interleaved) {
  const size_t frames = interleaved.size() / kChannels;
  int first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < frames; ++i) {
    if (interleaved[(i - 1) * kChannels] < 0.0f && interleaved[i * kChannels] >= 0.0f) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * static_cast<double>(kRate) / (last - first);
}

TEST(SystemAudio, DefaultDeviceAndListsMatchTheServer) {
  const std::string default_sink = run("pactl get-default-sink");
  ASSERT_FALSE(default_sink.empty());
  AudioEndpoint def = system_audio()->default_playback_device();
  EXPECT_EQ(def.id, default_sink);
  EXPECT_FALSE(def.friendly_name.empty());
  EXPECT_FALSE(def.is_loopback);

  auto sinks = system_audio()->playback_devices();
  EXPECT_EQ(sinks.size(), static_cast<size_t>(std::stoi(run("pactl list short sinks | wc -l"))));
  EXPECT_NE(std::find(sinks.begin(), sinks.end(), def), sinks.end());

  // Every playback device has a loopback endpoint that carries its name, and every
  // source the server calls a monitor is a loopback endpoint; the rest are not.
  auto sources = system_audio()->capture_endpoints();
  EXPECT_EQ(sources.size(), static_cast<size_t>(std::stoi(run("pactl list short sources | wc -l"))));
  for (auto& sink : sinks) {
    bool found = false;
    for (auto& s : sources) {
      if (s.is_loopback && s.id == sink.id + ".monitor") {
        found = true;
        EXPECT_NE(s.friendly_name.find(sink.friendly_name), std::string::npos) << s.friendly_name;
      }
    }
    EXPECT_TRUE(found) << sink.id;
  }
  for (auto& s : sources) {
    bool monitor = s.id.size() > 8 && s.id.compare(s.id.size() - 8, 8, ".monitor") == 0;
    EXPECT_EQ(s.is_loopback, monitor) << s.id;
  }
}

TEST(SystemAudio, SetsTheDefaultPlaybackDevice) {
  AudioEndpoint before = system_audio()->default_playback_device();
  auto sinks = system_audio()->playback_devices();
  ASSERT_GE(sinks.size(), 2u);
  const AudioEndpoint& other = sinks[0] == before ? sinks[1] : sinks[0];
  struct Reset {
    std::string id;
    ~Reset() { (void)std::system(("pactl set-default-sink '" + id + "'").c_str()); }
  } reset{before.id};
  system_audio()->set_default_playback_device(other.id);
  EXPECT_EQ(run("pactl get-default-sink"), other.id);
  EXPECT_EQ(system_audio()->default_playback_device(), other);
  system_audio()->set_default_playback_device(before.id);
  EXPECT_EQ(system_audio()->default_playback_device(), before);

  try {
    system_audio()->set_default_playback_device("vorlix_no_such_sink");
    FAIL() << "no error";
  } catch (const SystemAudioError& e) {
    EXPECT_NE(std::string(e.what()).find("vorlix_no_such_sink"), std::string::npos);
  }
  EXPECT_EQ(system_audio()->default_playback_device(), before);
}

TEST(SystemAudio, ToneOnTheDefaultDeviceArrivesInItsLoopbackRecorder) {
  AudioEndpoint def = system_audio()->default_playback_device();
  auto rec = system_audio()->open_loopback_recorder(loopback_of(def), kRate, kChannels, kBlock);
  ASSERT_EQ(rec->channels(), kChannels);
  fs::path tone = write_tone(1000.0, 1.0, 0.5);
  std::string cmd = "paplay --device='" + def.id + "' '" + tone.string() + "'";
  FILE* player = popen(cmd.c_str(), "r");
  ASSERT_NE(player, nullptr);

  // Wait (bounded by blocks read, so by wall time) for the tone, then take 0.5 s of it.
  std::vector<float> heard;
  for (int i = 0; i < 5 * kRate / kBlock && heard.size() < static_cast<size_t>(kRate / 2) * kChannels; ++i) {
    std::vector<float> block = rec->read();
    ASSERT_EQ(block.size(), static_cast<size_t>(kBlock) * kChannels);
    if (!heard.empty() || peak(block) > 0.25) heard.insert(heard.end(), block.begin(), block.end());
  }
  rec->close();
  EXPECT_EQ(pclose(player), 0);  // waits for the tone's end, so the next test hears silence
  fs::remove(tone);
  ASSERT_GE(heard.size(), static_cast<size_t>(kRate / 2) * kChannels) << "the tone never arrived";
  // Skip the first block (the tone's start) and measure the rest.
  std::vector<float> steady(heard.begin() + kBlock * kChannels, heard.end());
  EXPECT_NEAR(frequency(steady), 1000.0, 10.0);
  EXPECT_NEAR(peak(steady), 0.5, 0.05);
  // Both channels carry it.
  double right_peak = 0;
  for (size_t i = 1; i < steady.size(); i += 2) right_peak = std::max(right_peak, std::fabs(double(steady[i])));
  EXPECT_NEAR(right_peak, 0.5, 0.05);
}

// A reader that the machine keeps from running for a while (every core busy) finds the sound
// that came meanwhile waiting for it: it reads that sound, not zeros made up for the time.
TEST(SystemAudio, AReaderKeptFromRunningGetsTheSoundThatCameMeanwhileNotMadeUpSilence) {
  AudioEndpoint def = system_audio()->default_playback_device();
  auto rec = system_audio()->open_loopback_recorder(loopback_of(def), kRate, kChannels, kBlock);
  fs::path tone = write_tone(1000.0, 2.0, 0.5);
  std::string cmd = "paplay --device='" + def.id + "' '" + tone.string() + "'";
  FILE* player = popen(cmd.c_str(), "r");
  ASSERT_NE(player, nullptr);
  bool arrived = false;
  for (int i = 0; i < 5 * kRate / kBlock && !arrived; ++i) arrived = peak(rec->read()) > 0.25;
  std::vector<double> peaks;
  if (arrived) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // twenty blocks' time
    for (int i = 0; i < kRate / 2 / kBlock; ++i) peaks.push_back(peak(rec->read()));
  }
  rec->close();
  EXPECT_EQ(pclose(player), 0);
  fs::remove(tone);
  ASSERT_TRUE(arrived) << "the tone never arrived";
  for (size_t i = 0; i < peaks.size(); ++i) EXPECT_GT(peaks[i], 0.25) << "block " << i << " after the pause";
}

// Frames delivered over about a second of reading, against the wall time it took.
double frames_per_second(LoopbackRecorder& rec, double* max_peak) {
  auto t0 = std::chrono::steady_clock::now();
  long long frames = 0;
  *max_peak = 0;
  // Let the first reads settle (the server's own start-up latency), then measure.
  for (int i = 0; i < 10; ++i) rec.read();
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRate / kBlock; ++i) {
    auto b = rec.read();
    frames += static_cast<long long>(b.size() / kChannels);
    *max_peak = std::max(*max_peak, peak(b));
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return frames / elapsed;
}

TEST(SystemAudio, SilenceKeepsWallClockPaceOnIdleAndSuspendedDevices) {
  AudioEndpoint def = system_audio()->default_playback_device();
  AudioEndpoint monitor = loopback_of(def);
  {
    auto rec = system_audio()->open_loopback_recorder(monitor, kRate, kChannels, kBlock);
    double p = 0;
    double fps = frames_per_second(*rec, &p);
    EXPECT_NEAR(fps, kRate, kRate * 0.1) << "idle device";
    std::printf("idle device: %.0f frames/s\n", fps);
    EXPECT_EQ(p, 0.0);
  }
  // A suspended device sends nothing at all: the recorder makes the time up with zeros.
  struct Resume {
    std::string id;
    ~Resume() { (void)std::system(("pactl suspend-sink '" + id + "' 0").c_str()); }
  } resume{def.id};
  ASSERT_EQ(std::system(("pactl suspend-sink '" + def.id + "' 1").c_str()), 0);
  {
    auto rec = system_audio()->open_loopback_recorder(monitor, kRate, kChannels, kBlock);
    double p = 0;
    double fps = frames_per_second(*rec, &p);
    EXPECT_NEAR(fps, kRate, kRate * 0.1) << "suspended device";
    std::printf("suspended device: %.0f frames/s\n", fps);
    EXPECT_EQ(p, 0.0);
  }
}

TEST(SystemAudio, ReadFailsWithTextWhenTheDeviceGoes) {
  std::string module = run("pactl load-module module-null-sink sink_name=vorlix_itest_gone "
                           "sink_properties=device.description=Gone");
  ASSERT_FALSE(module.empty());
  AudioEndpoint gone;
  for (auto& d : system_audio()->playback_devices()) {
    if (d.id == "vorlix_itest_gone") gone = d;
  }
  ASSERT_EQ(gone.friendly_name, "Gone");
  auto rec = system_audio()->open_loopback_recorder(loopback_of(gone), kRate, kChannels, kBlock);
  rec->read();
  ASSERT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
  try {
    for (int i = 0; i < 2 * kRate / kBlock; ++i) rec->read();
    FAIL() << "reads went on after the device went";
  } catch (const SystemAudioError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

TEST(SystemAudio, OpeningAMissingEndpointFailsWithItsName) {
  AudioEndpoint missing{"vorlix_no_such_source", "Nowhere", true};
  try {
    system_audio()->open_loopback_recorder(missing, kRate, kChannels, kBlock);
    FAIL() << "no error";
  } catch (const SystemAudioError& e) {
    EXPECT_NE(std::string(e.what()).find("Nowhere"), std::string::npos) << e.what();
  }
}

}  // namespace
