// The engine through what a desktop does to its streams, on the test environment's sound
// server (PulseAudio or PipeWire): the server stopped and started again, and the microphone's
// source removed and added back. Every stream comes back at the monitor's next check, on its
// own device; clips reach the cable while the microphone is gone; a stream of ours that sits
// on another device than its own is found out and a rebuilt one there is not counted as
// running. With the "wasapi" capture method, the recorder follows the default output (a new
// sink made the default, that sink removed) and comes back soon after a server restart, and
// the status says that it is down meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "engine/streams/device_resolution.h"
#include "engine/support/capture_log.h"
#include "engine/support/device_support.h"
#include "platform/system_audio.h"
#include "test_paths.h"

namespace vorlix::test {
namespace {

constexpr double kInterval = 3.0;  // the monitor's interval in these tests
constexpr double kCapFreq = 700.0;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}


class RecoveryOnTheSoundServer : public PlaybackDevices {
 protected:
  RecoveryOnTheSoundServer() { monitor_interval = kInterval; }

  // The engine again, with the headphones named by their server name, as Settings name a
  // device of the server's list (the environment's ALSA names are PortAudio's own devices).
  void start_on_server_headphones() {
    engine::shutdown_engine();
    engine::init_engine(cable, pa::server_device_index(std::getenv("VORLIX_TEST_HEADPHONES_SINK"), false, 1, "Headphones"),
                        microphone, cable_b);
  }

  // Waits (at most `bound` s) until `freq` is heard at `level` over the last 0.3 s of `rec`;
  // the seconds it took, or a negative number.
  static double wait_for_tone(Recorder& rec, double freq, double level, double bound) {
    const auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < bound) {
      rec.wait(0.1);
      if (rec.frames() < 14400) continue;
      if (amplitude(rec.span(rec.frames() - 14400, rec.frames()), freq) > level * 0.8) return seconds_since(t0);
    }
    return -1.0;
  }

  // The capture stream carries sound again: a tone into the second cable lands in a capture.
  bool capture_hears(double bound) {
    auto wav = root / "cap.wav";
    write_wav(wav, sine(static_cast<std::size_t>(20 * kRate), kCapFreq, 0.4), 1, 48000, SF_FORMAT_FLOAT);
    WavPlayer tone(wav, "VORLIX_TEST_CABLEB_SINK");
    const auto t0 = std::chrono::steady_clock::now();
    engine::state().play_seconds.store(1.0);
    while (seconds_since(t0) < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine::ClipPtr got = engine::grab_last(0.5);
      if (got && got->size() == 24000 && amplitude(*got, kCapFreq) > 0.3) return true;
    }
    return false;
  }
};

TEST_F(RecoveryOnTheSoundServer, EveryStreamIsBackAtTheNextCheckAfterARestartAndNothingGoesElsewhere) {
  EngineLog log;
  {
    Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
    ASSERT_TRUE(wait_for_microphone(cable_out));
  }
  ASSERT_EQ(testenv("restart-server", " --pause 2"), 0);
  WavPlayer mic(root / "mic.wav", "VORLIX_TEST_MIC_FEED_SINK");  // the old player went with the server
  Recorder speakers("Speakers Monitor", 40);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 40);
  Recorder head_out("Headphones Monitor", 40);

  // The microphone on the cable, the clip on the cable and the headphones, the capture: each
  // by the monitor's next check (the bound only keeps a failure from hanging).
  const double mic_s = wait_for_tone(cable_out, kMicFreq, kMicLevel, kInterval + 10);
  EXPECT_GE(mic_s, 0.0) << "the microphone did not come back on the cable";
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(cable_out, kClipFreq, 0.9 * kClipLevel, kInterval + 10), 0.0);
  EXPECT_GE(wait_for_tone(head_out, kClipFreq, kClipLevel, 5), 0.0);
  EXPECT_TRUE(capture_hears(kInterval + 10));
  std::printf("[ recovery ] %s: microphone on the cable %.1f s after the server was back\n",
              std::getenv("VORLIX_TESTENV_SERVER"), mic_s);
  // Nothing of ours reached the speakers (the server's default device) meanwhile.
  auto on_speakers = speakers.span(0, speakers.frames());
  EXPECT_LT(max_of(envelope(on_speakers, kMicFreq)), 0.01);
  EXPECT_LT(max_of(envelope(on_speakers, kClipFreq)), 0.01);
  // The outage is told once per stream, and so is each return.
  const struct {
    const char* died;
    const char* back;
  } told[] = {{"[STREAM_MONITOR] Passthrough stream died", "[STREAM_MONITOR] pass stream rebuilt OK"},
              {"[STREAM_MONITOR] Microphone stream died", "[STREAM_MONITOR] mic stream rebuilt OK"},
              {"[STREAM_MONITOR] Capture stream died", "[STREAM_MONITOR] cap stream rebuilt OK"},
              {"[STREAM_MONITOR] Local output stream died", "[STREAM_MONITOR] Local output stream rebuilt OK"}};
  for (const auto& t : told) {
    SCOPED_TRACE(t.died);
    EXPECT_LE(log.count(t.died), 1);
    EXPECT_LE(log.count(t.back), 1);
  }
  EXPECT_EQ(log.count("[STREAM_MONITOR] Passthrough stream died"), 1);
  EXPECT_EQ(log.count("[STREAM_MONITOR] Local output stream died"), 1);
  EXPECT_EQ(log.count("[STREAM_MONITOR] Local output stream rebuilt OK"), 1);
}

TEST_F(RecoveryOnTheSoundServer, ClipsReachTheCableWhileTheMicrophoneIsGoneAndItsSoundReturns) {
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 40);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  // The microphone's source and the feed under it go (a headset pulled) and come back as the
  // default source; the environment gets its microphone back however the test ends.
  bool plugged = true;
  auto plug_in = [&] {
    plugged = true;
    return testenv("plug-microphone");
  };
  struct Replug {
    std::function<int()> plug;
    bool* plugged;
    ~Replug() {
      if (!*plugged) plug();
    }
  } replug{plug_in, &plugged};
  plugged = false;
  ASSERT_EQ(testenv("unplug-microphone"), 0);
  std::this_thread::sleep_for(std::chrono::duration<double>(kInterval + 1));
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(cable_out, kClipFreq, 0.9 * kClipLevel, 3), 0.0) << "the clip did not reach the cable";
  // Back, as the headset is plugged in again.
  ASSERT_EQ(plug_in(), 0);
  const auto back = std::chrono::steady_clock::now();
  WavPlayer mic(root / "mic.wav", "VORLIX_TEST_MIC_FEED_SINK");
  const double mic_s = wait_for_tone(cable_out, kMicFreq, kMicLevel, kInterval + 10);
  EXPECT_GE(mic_s, 0.0) << "the microphone did not come back on the cable";
  std::printf("[ recovery ] %s: microphone back on the cable %.1f s after its source\n",
              std::getenv("VORLIX_TESTENV_SERVER"), seconds_since(back));
}


TEST_F(RecoveryOnTheSoundServer, AStreamOfOursOffItsDeviceIsFoundOutAndARebuiltOneLandedElsewhereIsNotCountedAsRunning) {
  EngineLog log;
  const std::string cable_sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  const std::string speakers = std::getenv("VORLIX_TEST_SPEAKERS_SINK");
  auto audio = platform::system_audio();
  using Kind = platform::StreamPlacement::Kind;
  EXPECT_EQ(audio->stream_placement(true, cable_sink, 2.0), (platform::StreamPlacement{Kind::on_device, cable_sink}));

  // The cable's stream moved to the speakers (as a mixer application does): the chat's feed
  // never leaves the cable, so the stream guard moves it back at once and tells it. PipeWire's
  // session manager may put it back first, by the route it remembers for the stream from an
  // earlier run, and then the guard has nothing to move; PulseAudio never moves it back itself.
  std::vector<std::string> ours = our_streams_on(cable_sink);
  ASSERT_EQ(ours.size(), 1u);
  const std::size_t moved_from = log.size();
  // PipeWire refuses the move itself: the stream asks never to leave its device.
  const int moved = std::system(("pactl move-sink-input " + ours[0] + " " + speakers + " 2>/dev/null").c_str());
  if (!on_pipewire()) ASSERT_EQ(moved, 0);
  const bool told = log.wait_for("[STREAM_MONITOR] Playback stream on " + cable_sink + " was moved to " + speakers +
                                     ": moved back to its device",
                                 2.0, moved_from);
  if (!on_pipewire()) {
    EXPECT_TRUE(told);
  }
  if (!told) std::printf("[ recovery ] the cable's stream was back on the cable without a move of ours\n");
  EXPECT_EQ(our_streams_on(cable_sink), ours);
  EXPECT_TRUE(our_streams_on(speakers).empty());
  EXPECT_EQ(audio->stream_placement(true, cable_sink, 2.0), (platform::StreamPlacement{Kind::on_device, cable_sink}));
  // Only PipeWire's pulse server links a new stream elsewhere of its own accord; PulseAudio
  // refuses it, so there a rebuilt stream cannot land on another device.
  if (!on_pipewire()) return;

  // The headphones' sink goes away. A stream opened for a missing sink is linked to the default
  // one there, so the headphone stream the monitor builds while the sink is gone lands on the
  // speakers: it is found out and closed, never "rebuilt OK", and no clip is heard there.
  // The program opens the devices of the server's lists by their server name (the environment's
  // ALSA names are opened by PortAudio itself, whose streams the server is not asked about):
  // the headphone stream is rebuilt on the headphones' sink as the program names it.
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  engine::state().head_out_idx.store(pa::server_device_index(headphones_sink, false, 1, "Headphones"));
  Recorder on_speakers("Speakers Monitor", 40);
  const std::size_t from = log.size();
  std::optional<SinkAway> away;
  away.emplace(headphones_sink, "Headphones");
  ASSERT_TRUE(away->taken());
  EXPECT_TRUE(log.wait_for("[STREAM_MONITOR] Local output stream died, attempting restart...", kInterval + 5, from));
  // Two checks while the sink is gone, a clip played meanwhile.
  engine::play_slot(0);
  std::this_thread::sleep_for(std::chrono::duration<double>(2 * kInterval + 1));
  EXPECT_FALSE(log.has("[STREAM_MONITOR] Local output stream rebuilt OK", from));
  on_speakers.wait(0.1);
  EXPECT_LT(max_of(envelope(on_speakers.span(0, on_speakers.frames()), kClipFreq)), 0.03) << "a clip reached the speakers";
  EXPECT_TRUE(our_streams_on(speakers).empty()) << "a stream of ours was left on the speakers";

  // Back: the next rebuild lands on the headphones and counts.
  away->bring_back();
  EXPECT_TRUE(log.wait_for("[STREAM_MONITOR] Local output stream rebuilt OK", kInterval + 5, from));
  Recorder head_out("Headphones Monitor", 20);
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(head_out, kClipFreq, kClipLevel, 5), 0.0) << "the clip did not reach the headphones";
}

TEST_F(RecoveryOnTheSoundServer, TheChosenHeadphonesKeepTheClipsWhenTheDefaultOutputChangesAway) {
  EngineLog log;
  DefaultSinkKept kept;
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  ASSERT_EQ(std::system(("pactl set-default-sink " + headphones_sink).c_str()), 0);
  start_on_server_headphones();
  ASSERT_TRUE(engine::state()._local_out_stream.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_FALSE(our_streams_on(headphones_sink).empty());
  // Another output becomes the default: the server may take the default's streams along, but
  // the one on the headphones that Settings name stays there.
  ExtraSink other("vorlix_test_headset", "Test Headset");
  ASSERT_TRUE(other.loaded());
  ASSERT_TRUE(other.make_default());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Recorder head_out("Headphones Monitor", 20);
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(head_out, kClipFreq, kClipLevel, 3), 0.0) << "the clip did not reach the chosen headphones";
  EXPECT_TRUE(our_streams_on(other.name()).empty()) << "a stream of ours followed the new default";
}

TEST_F(RecoveryOnTheSoundServer, AMoveOfTheHeadphoneStreamAlongWithANewDefaultIsUndoneAndTheUsersOwnMoveStays) {
  EngineLog log;
  DefaultSinkKept kept;
  start_on_server_headphones();
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  const std::string speakers = std::getenv("VORLIX_TEST_SPEAKERS_SINK");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> ours = our_streams_on(headphones_sink);
  ASSERT_EQ(ours.size(), 1u);
  ExtraSink other("vorlix_test_headset", "Test Headset");
  ASSERT_TRUE(other.loaded());
  // The server's move: the default changes and the stream is taken along to it. A server
  // moves streams after its default has changed; PipeWire's session manager makes the asked
  // default the server's own a moment later, so the move waits for it as the server's would.
  const std::size_t from = log.size();
  ASSERT_EQ(std::system(("pactl set-default-sink " + other.name()).c_str()), 0);
  eventually([&] { return default_sink() == other.name(); }, 3);
  ASSERT_EQ(default_sink(), other.name());
  ASSERT_EQ(std::system(("pactl move-sink-input " + ours[0] + " " + other.name()).c_str()), 0);
  // PipeWire's session manager may put it back first, by the route it remembers for the
  // stream from an earlier run, and then the guard has nothing to move; PulseAudio never moves
  // it back itself.
  const bool told = log.wait_for("[STREAM_MONITOR] Playback stream on " + headphones_sink + " was moved to " +
                                     other.name() + ": moved back to its device",
                                 3, from);
  if (!on_pipewire()) {
    EXPECT_TRUE(told);
  }
  if (!told) std::printf("[ recovery ] the headphone stream was back on its device without a move of ours\n");
  EXPECT_TRUE(our_streams_on(other.name()).empty());
  EXPECT_EQ(our_streams_on(headphones_sink).size(), 1u);
  // The user's own move in the mixer, the default left as it is, a while later: it stays. (A
  // stream moved back can stand still on PulseAudio and be built again: the stream there now.)
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  const std::vector<std::string> now_ours = our_streams_on(headphones_sink);
  ASSERT_EQ(now_ours.size(), 1u);
  const std::size_t user_from = log.size();
  ASSERT_EQ(std::system(("pactl move-sink-input " + now_ours[0] + " " + speakers).c_str()), 0);
  // PipeWire's session manager relinks the stream a moment after the answer, later on a busy
  // machine, and one that put the stream back by the route it remembers (above) can do so
  // again: what the program answers for is that it never undoes the user's move.
  eventually([&] { return our_streams_on(speakers) == now_ours; }, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  if (on_pipewire() && !told && our_streams_on(speakers) != now_ours) {
    std::printf("[ recovery ] the session manager put the headphone stream back after the user's move too\n");
  } else {
    EXPECT_EQ(our_streams_on(speakers), now_ours);
  }
  EXPECT_EQ(log.count("[STREAM_MONITOR] Playback stream on", user_from), 0);
}

TEST_F(RecoveryOnTheSoundServer, ThePlacementCheckJudgesTheNewStreamAndNotAnOlderOneOfOursOnTheDevice) {
  auto audio = platform::system_audio();
  using Kind = platform::StreamPlacement::Kind;
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  // The engine's headphone stream is an older one of ours there.
  const std::vector<std::uint32_t> older = audio->own_streams(true);
  ASSERT_FALSE(older.empty());
  EXPECT_EQ(audio->stream_placement(true, headphones_sink, 0.3).kind, Kind::on_device);
  EXPECT_EQ(audio->stream_placement(true, headphones_sink, 0.3, older).kind, Kind::unknown);
  {
    // A new one elsewhere does not count for the headphones,
    TonePlayer elsewhere("CABLE-B Input (VB-Audio Cable B)", 440.0);
    EXPECT_EQ(audio->stream_placement(true, headphones_sink, 0.5, older).kind, Kind::unknown);
  }
  // a new one on them does.
  TonePlayer there("Headphones", 440.0);
  EXPECT_EQ(audio->stream_placement(true, headphones_sink, 2.0, older).kind, Kind::on_device);
}

TEST_F(RecoveryOnTheSoundServer, TheHeadphonesAreBackSoonAfterTheirReturnWhileAnotherSinkComesAndGoes) {
  EngineLog log;
  DefaultSinkKept kept;
  start_on_server_headphones();
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  // Another sink comes and goes every 0.7 s (a Bluetooth or HDMI sink reconnecting).
  std::atomic<bool> flapping{true};
  struct Joined {
    std::thread t;
    std::atomic<bool>* on;
    ~Joined() {
      on->store(false);
      if (t.joinable()) t.join();
    }
  } flap{std::thread([&] {
           while (flapping.load()) {
             {
               ExtraSink s("vorlix_test_flapping", "Flapping Output");
               std::this_thread::sleep_for(std::chrono::milliseconds(350));
             }
             std::this_thread::sleep_for(std::chrono::milliseconds(350));
           }
         }),
         &flapping};
  std::optional<SinkAway> away;
  away.emplace(headphones_sink, "Headphones");
  ASSERT_TRUE(away->taken());
  EXPECT_TRUE(log.wait_for("[STREAM_MONITOR] Local output stream died, attempting restart...", kInterval + 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const std::size_t from = log.size();
  const auto back = std::chrono::steady_clock::now();
  away->bring_back();
  EXPECT_TRUE(log.wait_for("[STREAM_MONITOR] Local output stream rebuilt OK", 20, from));
  const double rebuilt_s = seconds_since(back);
  Recorder head_out("Headphones Monitor", 20);
  engine::play_slot(0);
  EXPECT_GE(wait_for_tone(head_out, kClipFreq, kClipLevel, 3), 0.0) << "the clip did not reach the headphones";
  std::printf("[ recovery ] %s: headphones rebuilt %.2f s after their return while another sink flapped, a clip heard "
              "%.2f s after it\n",
              std::getenv("VORLIX_TESTENV_SERVER"), rebuilt_s, seconds_since(back));
  EXPECT_LT(rebuilt_s, 1.5);
}

// The "wasapi" capture method: the recorder of the default output's monitor. The monitor has
// its usual interval, so that only the server's events can bring the recorder back sooner.
class LoopbackOnTheSoundServer : public PlaybackDevices {
 protected:
  static constexpr double kSpeakersFreq = 500.0, kNewFreq = 850.0, kFallbackFreq = 1250.0, kLevel = 0.4;

  LoopbackOnTheSoundServer() {
    monitor_interval = 10.0;
    wasapi = true;
  }

  std::filesystem::path tone(double freq) {
    auto wav = root / ("tone" + std::to_string(static_cast<int>(freq)) + ".wav");
    write_wav(wav, sine(static_cast<std::size_t>(40 * kRate), freq, kLevel), 1, 48000, SF_FORMAT_FLOAT);
    return wav;
  }

  // The seconds from `t0` until a capture of the newest 0.2 s holds `freq`, or a negative
  // number when none does within `bound` s.
  static double capture_hears(double freq, std::chrono::steady_clock::time_point t0, double bound) {
    while (seconds_since(t0) < bound) {
      engine::ClipPtr got = engine::grab_last(0.2);
      if (got && got->size() == 9600 && amplitude(*got, freq) > 0.75 * kLevel) return seconds_since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1.0;
  }
};

TEST_F(LoopbackOnTheSoundServer, TheRecorderFollowsANewDefaultOutputAndTheNextWhenThatOneGoes) {
  EngineLog log;
  WavPlayer on_speakers(tone(kSpeakersFreq), "VORLIX_TEST_SPEAKERS_SINK");
  ASSERT_GE(capture_hears(kSpeakersFreq, std::chrono::steady_clock::now(), 10), 0.0);
  const std::size_t speakers_heard = ring_mark();

  // A headset becomes the default output while a tone plays on it. (A session manager that
  // remembers it as the default from an earlier run makes it the default as soon as it is
  // there: the recorder follows it then, before its tone.)
  ExtraSink headset("vorlix_test_headset", "Test Headset");
  ASSERT_TRUE(headset.loaded());
  WavPlayer on_headset(tone(kNewFreq), WavPlayer::Sink{headset.name()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_TRUE(headset.make_default());
  const double follow_s = capture_hears(kNewFreq, changed, 10);
  std::printf("[ loopback ] %s: a capture holds the new default output's tone %.2f s after the change\n",
              std::getenv("VORLIX_TESTENV_SERVER"), follow_s);
  EXPECT_GE(follow_s, 0.0) << "the recorder did not follow the new default output";
  EXPECT_LT(follow_s, 3.0);
  EXPECT_TRUE(log.has("[LOOPBACK] Default output: Test Headset"));
  EXPECT_TRUE(log.has("[LOOPBACK] Recorder active on: Monitor of Test Headset"));
  // The ring kept what it held from before the change: the speakers' tone that the first
  // capture heard.
  const std::vector<float> before_change = frames_before(speakers_heard, 9600);
  ASSERT_EQ(before_change.size(), 9600u);
  EXPECT_GT(amplitude(before_change, kSpeakersFreq), 0.75 * kLevel);

  // The headset goes: the server chooses another default output, and a tone played there is
  // in the capture, unless the server chose a cable: that one is never recorded (the recorder
  // had nothing left to stay on), and a real default chosen next is followed again.
  const auto removed = std::chrono::steady_clock::now();
  headset.remove();
  std::string fallback = default_sink();
  ASSERT_FALSE(fallback.empty());
  ASSERT_NE(fallback, headset.name());
  if (fallback == std::getenv("VORLIX_TEST_CABLE_SINK") || fallback == std::getenv("VORLIX_TEST_CABLEB_SINK")) {
    WavPlayer into_cable(tone(kFallbackFreq), WavPlayer::Sink{fallback});
    EXPECT_LT(capture_hears(kFallbackFreq, removed, 3), 0.0) << "the cable's sound was recorded";
    EXPECT_TRUE(engine::default_output_is_cable());
    EXPECT_TRUE(engine::stream_health().capture_down);
    fallback = std::getenv("VORLIX_TEST_SPEAKERS_SINK");
    ASSERT_EQ(std::system(("pactl set-default-sink " + fallback).c_str()), 0);
  }
  const auto chosen = std::chrono::steady_clock::now();
  WavPlayer on_fallback(tone(kFallbackFreq), WavPlayer::Sink{fallback});
  const double back_s = capture_hears(kFallbackFreq, chosen, 10);
  std::printf("[ loopback ] %s: a capture holds the tone of the next default output (%s) %.2f s after it was chosen\n",
              std::getenv("VORLIX_TESTENV_SERVER"), fallback.c_str(), back_s);
  EXPECT_GE(back_s, 0.0) << "the recorder did not follow the next default output";
  EXPECT_LT(back_s, 3.0);
  EXPECT_FALSE(engine::default_output_is_cable());
}

TEST_F(LoopbackOnTheSoundServer, TheRecorderIsBackSoonAfterAServerRestartAndIsToldDownMeanwhile) {
  EngineLog log;
  {
    WavPlayer on_speakers(tone(kSpeakersFreq), "VORLIX_TEST_SPEAKERS_SINK");
    ASSERT_GE(capture_hears(kSpeakersFreq, std::chrono::steady_clock::now(), 10), 0.0);
  }
  ASSERT_FALSE(engine::stream_health().capture_down);
  ASSERT_FALSE(engine::stream_health().cable_down);

  // The server stops for 3 s. The status reads both streams down within 2 s of the stop (the
  // pill reads it every second).
  std::atomic<bool> back{false};
  std::atomic<int> status{-1};
  const auto stopped = std::chrono::steady_clock::now();
  struct Joined {
    std::thread t;
    ~Joined() {
      if (t.joinable()) t.join();
    }
  } restart{std::thread([&] {
    status.store(testenv("restart-server", " --pause 3"));
    back.store(true);
  })};
  double capture_down_s = -1, cable_down_s = -1;
  while (!back.load()) {
    const engine::StreamHealth h = engine::stream_health();
    if (h.capture_down && capture_down_s < 0) capture_down_s = seconds_since(stopped);
    if (h.cable_down && cable_down_s < 0) cable_down_s = seconds_since(stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  restart.t.join();
  const auto returned = std::chrono::steady_clock::now();
  ASSERT_EQ(status.load(), 0);
  std::printf("[ loopback ] %s: capture down %.2f s, cable down %.2f s after the stop began; the restart took %.2f s\n",
              std::getenv("VORLIX_TESTENV_SERVER"), capture_down_s, cable_down_s, seconds_since(stopped));
  EXPECT_GE(capture_down_s, 0.0) << "the status never read the capture as down";
  EXPECT_LT(capture_down_s, 2.5);
  EXPECT_GE(cable_down_s, 0.0) << "the status never read the cable as down";
  EXPECT_LT(cable_down_s, 2.5);

  // Back: a tone on the default output is in a capture within a few seconds, not at the
  // monitor's next interval, and the status is clear again.
  WavPlayer on_speakers(tone(kSpeakersFreq), "VORLIX_TEST_SPEAKERS_SINK");
  const double back_s = capture_hears(kSpeakersFreq, returned, 15);
  std::printf("[ loopback ] %s: a capture holds the tone %.2f s after the server was back\n",
              std::getenv("VORLIX_TESTENV_SERVER"), back_s);
  EXPECT_GE(back_s, 0.0) << "the recorder did not come back";
  EXPECT_LT(back_s, 6.0);
  EXPECT_TRUE(log.wait_for("[STREAM_MONITOR] Loopback capture rebuilt OK", 5));
  const auto t0 = std::chrono::steady_clock::now();
  while (engine::stream_health().capture_down && seconds_since(t0) < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(engine::stream_health().capture_down);
}

TEST_F(LoopbackOnTheSoundServer, ANamesakeListedBeforeTheDefaultOutputIsNeverRecorded) {
  EngineLog log;
  DefaultSinkKept kept;
  // The namesake is listed first, and its monitor's name holds the default output's name.
  ExtraSink namesake("vorlix_test_usb_speakers", "USB Speakers Two");
  ExtraSink own("vorlix_test_speakers_two", "Speakers Two");
  ASSERT_TRUE(namesake.loaded() && own.loaded());
  WavPlayer on_namesake(tone(kNewFreq), WavPlayer::Sink{namesake.name()});
  WavPlayer on_own(tone(kFallbackFreq), WavPlayer::Sink{own.name()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto holds_only_its_own = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_GE(capture_hears(kFallbackFreq, std::chrono::steady_clock::now(), 5), 0.0);
    engine::ClipPtr got = engine::grab_last(0.5);
    ASSERT_TRUE(got);
    EXPECT_LT(amplitude(*got, kNewFreq), 0.05) << "the namesake was recorded";
  };
  // Followed to it,
  ASSERT_TRUE(own.make_default());
  holds_only_its_own("after a follow");
  EXPECT_TRUE(log.has("[LOOPBACK] Recorder active on: Monitor of Speakers Two"));
  // and chosen at a start.
  engine::shutdown_engine();
  engine::init_engine(cable, headphones, microphone, cable_b);
  holds_only_its_own("at a start");
  EXPECT_FALSE(log.has("[LOOPBACK] Recorder active on: Monitor of USB Speakers Two"));
}

TEST_F(LoopbackOnTheSoundServer, TheCableMadeTheDefaultIsNeverRecordedAndTheChatsFeedStaysOnTheCable) {
  EngineLog log;
  DefaultSinkKept kept;
  const std::string cable_sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  std::optional<WavPlayer> on_speakers;
  on_speakers.emplace(tone(kSpeakersFreq), "VORLIX_TEST_SPEAKERS_SINK");
  ASSERT_GE(capture_hears(kSpeakersFreq, std::chrono::steady_clock::now(), 10), 0.0);
  Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 30);
  ASSERT_TRUE(wait_for_microphone(cable_out));
  const std::size_t mic_from = cable_out.frames();

  // The cable made the default output (by mistake, in the desktop's sound settings) while a
  // tone plays into it: the recorder stays on the speakers, and the window is told.
  ASSERT_EQ(std::system(("pactl set-default-sink " + cable_sink).c_str()), 0);
  WavPlayer into_cable(tone(kNewFreq), WavPlayer::Sink{cable_sink});
  const auto changed = std::chrono::steady_clock::now();
  while (!engine::default_output_is_cable() && seconds_since(changed) < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(engine::default_output_is_cable());
  EXPECT_TRUE(log.has("[LOOPBACK] Default output is a virtual cable (CABLE Input (VB-Audio Virtual Cable)): the "
                      "recorder stays on Monitor of Speakers"));
  double cable_share = 0;
  while (seconds_since(changed) < 3) {
    engine::ClipPtr got = engine::grab_last(0.2);
    if (got) cable_share = std::max(cable_share, amplitude(*got, kNewFreq));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(cable_share, 0.05) << "the cable's sound was recorded";
  // The server may have taken the speakers' player along to the new default: one started now
  // stays there, and it is what the recorder still hears.
  on_speakers.emplace(tone(kSpeakersFreq), "VORLIX_TEST_SPEAKERS_SINK");
  EXPECT_GE(capture_hears(kSpeakersFreq, std::chrono::steady_clock::now(), 3), 0.0);

  // A headset becomes the default, and then the cable again: the chat's feed stays on the
  // cable throughout.
  {
    ExtraSink headset("vorlix_test_headset", "Test Headset");
    ASSERT_TRUE(headset.loaded());
    ASSERT_TRUE(headset.make_default());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A server that carries the cable's stream along has it moved back a moment later.
    eventually([&] { return our_streams_on(headset.name()).empty(); }, 3);
    EXPECT_TRUE(our_streams_on(headset.name()).empty()) << "a stream of ours followed the default";
    // PipeWire's session manager takes a stream that was on the device made the default for one
    // that follows the default, unless the stream asks to stay on its device: the cable's does.
    if (on_pipewire())
      EXPECT_FALSE(log.has("[STREAM_MONITOR] Playback stream on " + cable_sink + " was moved to"))
          << "PipeWire carried the cable's stream along with the default";
    ASSERT_EQ(std::system(("pactl set-default-sink " + cable_sink).c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(our_streams_on(cable_sink).size(), 1u);
  cable_out.wait(0.3);
  const auto mic_env = envelope(cable_out.span(mic_from, cable_out.frames()), kMicFreq);
  const long quiet = std::count_if(mic_env.begin(), mic_env.end(), [](double a) { return a < 0.5 * kMicLevel; });
  std::printf("[ loopback ] %s: %ld of %zu windows without the microphone on the cable while the default changed\n",
              std::getenv("VORLIX_TESTENV_SERVER"), quiet, mic_env.size());
  // A stream the guard moved back can stand still and be built again (a short gap); the
  // microphone never stays away.
  EXPECT_LE(quiet, 15) << "the microphone left the cable";
  EXPECT_GT(median_of(mic_env), 0.8 * kMicLevel);

  // A real default again: the recorder follows it, and the warning's reason is gone.
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  WavPlayer on_headphones(tone(kFallbackFreq), "VORLIX_TEST_HEADPHONES_SINK");
  const auto real = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(("pactl set-default-sink " + headphones_sink).c_str()), 0);
  EXPECT_GE(capture_hears(kFallbackFreq, real, 5), 0.0) << "the recorder did not follow the real default";
  EXPECT_FALSE(engine::default_output_is_cable());
}

}  // namespace
}  // namespace vorlix::test
