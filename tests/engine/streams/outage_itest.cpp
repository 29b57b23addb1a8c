// The program through an outage of the sound server and through a user's moves of the cable's
// stream, on the test environment's sound server (PulseAudio or PipeWire): a long outage adds a
// few lines to the output, not a line per probe, and each of the user's moves of the cable's
// stream in the mixer is undone once, without ending the stream, and what the server remembers
// of it routes no other stream of ours.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/support/device_support.h"
#include "engine/support/testenv_commands.h"

namespace vorlix::test {
namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class OutageOnTheSoundServer : public PlaybackDevices {
 protected:
  // Checks (and probes of the devices that are away) twice a second: many more than a
  // longer outage at the usual interval makes.
  OutageOnTheSoundServer() { monitor_interval = 0.5; }
};

// While the server is away, every probe fails the same way: the program tells the outage in a
// few lines, and its output stays as it is however long the outage lasts; the return adds a
// few lines more.
TEST_F(OutageOnTheSoundServer, TheOutputGrowsByAFewLinesOnlyWhileTheServerIsAway) {
  std::vector<std::string> during, after;
  {
    OutputToFile output(root / "output.txt");
    std::atomic<bool> back{false};
    std::atomic<int> status{-1};
    std::thread restart([&] {
      status.store(testenv("restart-server", " --pause 12"));
      back.store(true);
    });
    const auto t0 = std::chrono::steady_clock::now();
    while (!engine::stream_health().cable_down && seconds_since(t0) < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Measured during an outage that the program saw, not before it.
    const bool seen = engine::stream_health().cable_down;
    // The outage is told within a few checks; then nothing more while it lasts.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::size_t told = output.lines().size();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const bool still_away = !back.load();
    during = output.lines();
    during.erase(during.begin(), during.begin() + static_cast<std::ptrdiff_t>(std::min(told, during.size())));
    restart.join();
    ASSERT_EQ(status.load(), 0);
    ASSERT_TRUE(seen) << "the outage was not seen within 5 s";
    ASSERT_TRUE(still_away) << "the server came back too soon for the measure";
    // Back: the streams return (the cable's stream among them), each told once.
    const auto returned = std::chrono::steady_clock::now();
    while (engine::stream_health().cable_down && seconds_since(returned) < 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    after = output.lines();
  }
  for (const std::string& l : during) std::printf("during: %s\n", l.c_str());
  std::printf("[ outage ] %s: %zu lines in all, %zu of them in 6 s of the outage\n", std::getenv("VORLIX_TESTENV_SERVER"),
              after.size(), during.size());
  EXPECT_LE(during.size(), 2u);
  EXPECT_LE(after.size(), 60u);
  EXPECT_FALSE(engine::stream_health().cable_down);
}


// The server's index of this process's one playback stream on the sink `sink` (empty: none, or
// more than one).
std::string our_stream_on(const std::string& sink) {
  const std::vector<std::string> found = our_streams_on(sink);
  return found.size() == 1 ? found[0] : std::string();
}

class MovesOnTheSoundServer : public PlaybackDevices {
 protected:
  std::mutex mu;
  std::vector<std::string> log;

  void TearDown() override {
    engine::set_log_callback(nullptr);
    PlaybackDevices::TearDown();
  }

  long count(const std::string& part) {
    std::lock_guard<std::mutex> lk(mu);
    return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  // The engine's lines kept from here on; once the cable carries the microphone (the engine
  // and the server's view of its streams settled), the index of our one stream on the cable.
  std::string settled_cable_stream() {
    engine::set_log_callback([this](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::lock_guard<std::mutex> lk(mu);
      log.push_back(line);
    });
    Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 20);
    if (!wait_for_microphone(cable_out)) return {};
    return our_stream_on(std::getenv("VORLIX_TEST_CABLE_SINK"));
  }

  // Our one stream on `sink` once it is another than `old` (built again), within 10 s; what is
  // there at the end otherwise.
  static std::string rebuilt_on(const std::string& sink, const std::string& old) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string now;
    while (seconds_since(t0) < 10) {
      now = our_stream_on(sink);
      if (!now.empty() && now != old) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
  }
};

// Four moves of the cable's stream in the mixer, a few seconds apart: each is undone once
// (one line each, however many events the server sends for it), and the stream runs on: the
// same stream is back on the cable each time, never ended and rebuilt.
TEST_F(MovesOnTheSoundServer, AUsersMovesOfTheCablesStreamAreEachUndoneOnceWithoutEndingIt) {
  const std::string cable_sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  const std::string stream = settled_cable_stream();
  ASSERT_FALSE(stream.empty()) << "the cable carries no microphone, or no stream of ours is on it";
  for (int move = 1; move <= 4; ++move) {
    SCOPED_TRACE(move);
    const int moved =
        std::system(("pactl move-sink-input " + stream + " " + std::getenv("VORLIX_TEST_SPEAKERS_SINK") + " 2>/dev/null").c_str());
    // PipeWire refuses the move itself, since the stream asks never to leave its device;
    // PulseAudio makes it, and the guard undoes it.
    if (on_pipewire()) {
      EXPECT_NE(moved, 0) << "PipeWire moved the cable's stream";
    } else {
      ASSERT_EQ(moved, 0);
    }
    const auto t0 = std::chrono::steady_clock::now();
    while (!on_pipewire() && count("was moved to") < move && seconds_since(t0) < 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(our_stream_on(cable_sink), stream) << "the stream is not back on the cable";
    // A few seconds apart, as a user's moves are; a late second event of the move would show meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LE(count("was moved to"), move);  // told once at most
  }
  engine::set_log_callback(nullptr);
  EXPECT_EQ(count("was moved to"), on_pipewire() ? 0 : 4);
  EXPECT_EQ(count("Passthrough stream died"), 0);
  EXPECT_EQ(count("was linked to another device"), 0);
}

// Something that keeps moving the cable's stream away within moments of each move back (a
// session manager at odds with us) has it ended instead and built again on the cable.
TEST_F(MovesOnTheSoundServer, AStreamMovedAwayAgainAndAgainWithinMomentsIsEndedAndBuiltAgainOnTheCable) {
  if (on_pipewire()) GTEST_SKIP() << "PipeWire refuses every move of the cable's stream, which asks to stay on its device";
  const std::string cable_sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  const std::string stream = settled_cable_stream();
  ASSERT_FALSE(stream.empty()) << "the cable carries no microphone, or no stream of ours is on it";
  const std::string away = "pactl move-sink-input " + stream + " " + std::getenv("VORLIX_TEST_SPEAKERS_SINK") + " 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  while (count("was linked to another device") == 0 && seconds_since(t0) < 5) {
    std::system(away.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(count("was linked to another device"), 1) << "the stream was moved to and fro";
  // Built again on the cable: a new stream of ours there.
  const std::string now = rebuilt_on(cable_sink, stream);
  engine::set_log_callback(nullptr);
  EXPECT_FALSE(now.empty());
  EXPECT_NE(now, stream);
}

// A session manager that carries the cable's stream to the new default with a change of the
// default (PipeWire's does, for a stream that was on the device made the default before and
// does not ask to stay on its device) and again after our move back: the first carry is undone
// as a move, the stream running on; the second ends it, and it is built again on the cable,
// where it then stays.
TEST_F(MovesOnTheSoundServer, AStreamCarriedToTheNewDefaultAgainAfterAMoveBackIsBuiltAgainOnTheCable) {
  if (on_pipewire()) GTEST_SKIP() << "PipeWire refuses every move of the cable's stream, which asks to stay on its device";
  DefaultSinkKept kept;
  const std::string cable_sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  const std::string headphones_sink = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  const std::string stream = settled_cable_stream();
  ASSERT_FALSE(stream.empty()) << "the cable carries no microphone, or no stream of ours is on it";
  ASSERT_EQ(std::system(("pactl set-default-sink " + headphones_sink).c_str()), 0);
  // The guard sees the new default before the server's carry.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string carry = "pactl move-sink-input " + stream + " " + headphones_sink + " 2>/dev/null";

  ASSERT_EQ(std::system(carry.c_str()), 0);
  auto t0 = std::chrono::steady_clock::now();
  while (count("was moved to") < 1 && seconds_since(t0) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  while (our_stream_on(cable_sink) != stream && seconds_since(t0) < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(our_stream_on(cable_sink), stream) << "the first carry was not undone as a move";
  EXPECT_EQ(count("was linked to another device"), 0);

  // Carried again a second later, as the session manager does (a move within a moment of the
  // first would be taken for a late event of it).
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  std::system(carry.c_str());
  const std::string now = rebuilt_on(cable_sink, stream);
  engine::set_log_callback(nullptr);
  EXPECT_EQ(count("was linked to another device"), 1) << "the stream was moved to and fro";
  EXPECT_FALSE(now.empty()) << "no stream of ours on the cable";
  EXPECT_NE(now, stream) << "the carried stream was not built again";
  for (const auto& [index, s] : our_playback_streams())
    if (s.id == "vorlix.cable") EXPECT_EQ(s.sink, cable_sink) << "the cable's stream " << index << " is elsewhere";
}

// Each stream of ours has its own id on the server, so what the session manager remembers of
// the cable's stream (the user moved it, we moved it back: its device is the cable) is never
// applied to another stream of ours: a sound then played on the default output plays there,
// not into the chat.
TEST_F(MovesOnTheSoundServer, WhatTheServerRemembersOfTheCablesStreamNeverRoutesAnotherStreamOfOurs) {
  const std::string cable_sink = std::getenv("VORLIX_TEST_CABLE_SINK");
  const std::string stream = settled_cable_stream();
  ASSERT_FALSE(stream.empty()) << "the cable carries no microphone, or no stream of ours is on it";
  std::map<std::string, OurStream> ours = our_playback_streams();
  EXPECT_EQ(ours[stream].id, "vorlix.cable");
  const auto headphones = std::find_if(ours.begin(), ours.end(), [](const auto& s) {
    return s.second.sink == std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  });
  ASSERT_NE(headphones, ours.end()) << "no stream of ours on the headphones";
  EXPECT_EQ(headphones->second.id, "vorlix.headphones");

  // PipeWire refuses the move itself (the stream asks never to leave its device).
  const int moved =
      std::system(("pactl move-sink-input " + stream + " " + std::getenv("VORLIX_TEST_SPEAKERS_SINK") + " 2>/dev/null").c_str());
  if (!on_pipewire()) ASSERT_EQ(moved, 0);
  const auto t0 = std::chrono::steady_clock::now();
  while (our_stream_on(cable_sink) != stream && seconds_since(t0) < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(our_stream_on(cable_sink), stream) << "the stream is not back on the cable";

  const std::string default_sink = run_output("pactl get-default-sink");
  ASSERT_EQ(default_sink.find(cable_sink), std::string::npos) << "the cable is the default output";
  ours = our_playback_streams();
  engine::play_one_shot(std::vector<float>(48000 * 3, 0.1f), 1, 48000.0, std::nullopt);
  // The sound's stream: the one of ours that was not there before.
  std::optional<OurStream> sound;
  const auto t1 = std::chrono::steady_clock::now();
  while (!sound && seconds_since(t1) < 3) {
    for (const auto& [index, s] : our_playback_streams())
      if (!ours.count(index) && !s.sink.empty()) sound = s;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  engine::stop_one_shot_playback();
  ASSERT_TRUE(sound) << "the sound's stream never showed on the server";
  EXPECT_EQ(sound->id, "vorlix.sound");
  EXPECT_NE(sound->sink, cable_sink) << "a sound for the default output went into the chat";
}

}  // namespace
}  // namespace vorlix::test
