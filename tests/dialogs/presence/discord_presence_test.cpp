/*
 * Runs a DiscordPresenceManager against a FakePeer that listens on a socket in a temporary folder,
 * with the clock and the length of a pass set by the tests. start() hands text and start time to a
 * thread that connects, sends the activity and repeats it each pass; update_text() sends on the
 * caller's thread if there is a connection and otherwise leaves the text for the next one. stop()
 * ends the thread, but a test has to join it through finish() or its handle before it reads the
 * captured output. The clock is shared with the manager, and one test switches the global
 * PRESENCE_CLIENT_AVAILABLE.
 */
#include "dialogs/presence/discord_presence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>

#include "platform/support/discord_peer.h"
#include "platform/support/temp_dir.h"

namespace vorlix::discord_presence {
namespace {

using namespace std::chrono_literals;
using test::FakePeer;
using test::PeerConnection;
using test::PeerFrame;
using Clock = std::chrono::steady_clock;

// A pass of 10 steps of 10 ms.
constexpr auto STEP = 10ms;
constexpr int STEPS = 10;
constexpr auto PASS = STEP * STEPS;
// How long the client waits for the peer, unless a test passes its own limit to options().
constexpr auto LIMIT = 300ms;
// Added to expected times to allow for a slow machine: PASS + SLACK is 1600 ms.
constexpr auto SLACK = 1500ms;

class PresenceTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Held jointly with the lambda in options(), since a manager's thread may outlive the manager
  // and must still find the clock. It stands at 1000 until a test stores another value.
  std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(1000);

  DiscordPresenceManager::Options options(std::chrono::milliseconds limit = LIMIT) const {
    DiscordPresenceManager::Options o;
    o.step = STEP;
    o.steps = STEPS;
    o.client.io_limit = limit;
    // Searching this folder alone keeps the tests away from a chat program running on the same
    // machine.
    o.client.folders = std::vector<std::filesystem::path>{dir.path};
    o.now = [c = clock] { return c->load(); };
    return o;
  }
  std::filesystem::path socket() const { return dir.path / "discord-ipc-0"; }

  // Stops the manager and waits for its thread, so that everything it writes is out.
  static void finish(DiscordPresenceManager& m) {
    m.stop();
    // The handle is null when no thread was ever started; then there is nothing to wait for.
    if (auto t = m.thread_for_testing()) {
      ASSERT_TRUE(t->join(2.0));
    }
  }
};

// Picks the activity out of the frames with opcode 1; the handshake has opcode 0 and the closing
// frame 2. A negative connection takes the frames of all connections, 0 those of the first.
std::vector<nlohmann::json> activities(const std::vector<PeerFrame>& frames, int connection = -1) {
  std::vector<nlohmann::json> out;
  for (const auto& f : frames)
    if (f.opcode == 1 && (connection < 0 || f.connection == connection))
      out.push_back(f.message()["args"]["activity"]);
  return out;
}

auto activity_count_at_least(std::size_t n, int connection = -1) {
  // Captures by copy, because the predicate is used after this function has returned.
  return [=](const std::vector<PeerFrame>& frames) { return activities(frames, connection).size() >= n; };
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
  for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(2ms))
    if (pred()) return true;
  // One more look after the deadline, so that a condition met during the last sleep still counts.
  return pred();
}

TEST(PresenceConstants, AsTheProgramShipsThem) {
  EXPECT_EQ(std::strlen(CLIENT_ID), 19u);
  EXPECT_EQ(std::string(CLIENT_ID).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_STREQ(LARGE_IMAGE_KEY, "discord_icon");
  EXPECT_EQ(PRESENCE_PRESETS, (std::array<std::string_view, 3>{"Vorlix", "Using Vorlix", "Replaying with Vorlix"}));
  EXPECT_TRUE(PRESENCE_CLIENT_AVAILABLE.load());
}

TEST_F(PresenceTest, ConnectsOnceAndRefreshesWithExactlyTheThreeValues) {
  FakePeer peer(socket());
  ::testing::internal::CaptureStdout();
  DiscordPresenceManager m(options());
  m.start("Using Vorlix");
  // Three activities mean the first one and two refreshes, about two passes of 100 ms.
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(3)));
  finish(m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[DISCORD_PRESENCE] Connected\n");
  // The peer reads on its own side, so the closing frame is sure to be recorded only after the
  // hangup.
  ASSERT_TRUE(peer.wait_for_hangups(1));

  auto frames = peer.frames();
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].message()["client_id"], CLIENT_ID);
  const nlohmann::json expected = {{"details", "Using Vorlix"},
                                   {"assets", {{"large_image", "discord_icon"}}},
                                   {"timestamps", {{"start", 1000}}}};
  // Whole objects are compared, so an additional key would fail as well as a wrong value.
  for (const auto& a : activities(frames)) EXPECT_EQ(a, expected);
  // The stop closed the connection with a close frame.
  EXPECT_EQ(frames.back().opcode, 2u);
  EXPECT_FALSE(m.connected_for_testing());
}

TEST_F(PresenceTest, UpdateTextWhileConnectedGoesOutAtOnce) {
  FakePeer peer(socket());
  DiscordPresenceManager m(options());
  m.start("A");
  // Before the connection stands, update_text would only store the text and the check right after
  // the call would fail.
  ASSERT_TRUE(eventually([&] { return m.connected_for_testing(); }));
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1)));
  m.update_text("B");
  // Sent on this thread: the peer has it when the call returns.
  auto sent = activities(peer.frames());
  EXPECT_EQ(sent.back()["details"], "B");
  EXPECT_EQ(sent.back()["timestamps"]["start"], 1000);
  finish(m);
}

TEST_F(PresenceTest, TextAndStartTimeSetWhileDisconnectedGoOutWithTheConnection) {
  ::testing::internal::CaptureStdout();
  DiscordPresenceManager m(options());
  m.start("A");
  m.update_text("B");
  clock->store(5000);  // the start time is that of start(), not of the connection
  // Nobody to talk to for a few passes: nothing written, still trying.
  std::this_thread::sleep_for(3 * PASS);
  EXPECT_FALSE(m.connected_for_testing());
  EXPECT_TRUE(m.thread_for_testing()->is_alive());

  FakePeer peer(socket());
  auto appeared = Clock::now();
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1)));
  EXPECT_LT(Clock::now() - appeared, PASS + SLACK);
  auto first = activities(peer.frames()).front();
  EXPECT_EQ(first["details"], "B");
  EXPECT_EQ(first["timestamps"]["start"], 1000);
  finish(m);
  // The failed attempts before the peer appeared have printed nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[DISCORD_PRESENCE] Connected\n");
}

TEST_F(PresenceTest, OneConnectionAttemptPerPass) {
  // A peer that refuses every handshake by hanging up.
  FakePeer peer(socket(), [](PeerConnection&) {});
  ::testing::internal::CaptureStdout();
  DiscordPresenceManager m(options());
  auto t0 = Clock::now();
  m.start();
  ASSERT_TRUE(eventually([&] { return peer.connections() >= 4; }));
  // The division drops the started pass: 350 ms give 3. The first attempt comes at once, not after
  // a pass, hence up to 4 connections in that time.
  auto passes = (Clock::now() - t0) / PASS;
  finish(m);
  EXPECT_LE(peer.connections(), passes + 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PresenceTest, StartTwiceKeepsOneThreadAndSendsTheNewValues) {
  FakePeer peer(socket());
  DiscordPresenceManager m(options());
  m.start("A");
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1)));
  auto thread = m.thread_for_testing();
  clock->store(2000);
  m.start("B");
  EXPECT_EQ(m.thread_for_testing(), thread);
  // The thread may still send A for a moment, so the test waits until B is the last activity.
  ASSERT_TRUE(peer.wait_for([](const auto& frames) {
    auto a = activities(frames);
    return !a.empty() && a.back()["details"] == "B";
  }));
  EXPECT_EQ(activities(peer.frames()).back()["timestamps"]["start"], 2000);
  EXPECT_EQ(peer.connections(), 1);
  finish(m);
}

TEST_F(PresenceTest, ReconnectsAfterThePeerWentAwayWithTheSameStartTime) {
  // The first connection ends after one activity, as when the chat program quits.
  FakePeer peer(socket(), [](PeerConnection& c) {
    // The second connection and later ones are served normally; only the first follows the short
    // script below.
    if (c.index() > 0) return c.serve();
    c.read_frame();
    c.send_ready();
    if (auto f = c.read_frame()) c.reply_to(*f);
  });
  ::testing::internal::CaptureStdout();
  DiscordPresenceManager m(options());
  m.start("A");
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1, 0)));
  // The loss shows when a later send fails. Attempts are a pass of 100 ms apart, which leaves the
  // polling every 2 ms time to see the gap.
  ASSERT_TRUE(eventually([&] { return peer.connections() >= 1 && !m.connected_for_testing(); }));
  // Unsent while disconnected, then carried by the new connection.
  m.update_text("B");
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1, 1)));
  auto again = activities(peer.frames(), 1).front();
  EXPECT_EQ(again["details"], "B");
  // Still the time of start(): a reconnect does not begin the count anew.
  EXPECT_EQ(again["timestamps"]["start"], 1000);
  finish(m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[DISCORD_PRESENCE] Connected\n[DISCORD_PRESENCE] Connected\n");
}

TEST_F(PresenceTest, UpdateTextThatFailsLeavesTheReconnectToTheThread) {
  // A long pass, so that update_text meets the dead connection before the thread does.
  auto o = options();
  // 1000 steps of 10 ms make a pass of 10 s, far longer than the test needs.
  o.steps = 1000;
  FakePeer peer(socket(), [](PeerConnection& c) {
    if (c.index() > 0) return c.serve();
    c.read_frame();
    c.send_ready();
    if (auto f = c.read_frame()) c.reply_to(*f);
  });
  DiscordPresenceManager m(o);
  m.start("A");
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1, 0)));
  // That connection answers nothing more and is closed by the peer.
  m.update_text("B");
  EXPECT_FALSE(m.connected_for_testing());
  EXPECT_EQ(peer.connections(), 1) << "update_text never connects";
  // The join is allowed 2 s although a pass lasts 10 s, so the thread has to notice the stop
  // between steps and not at the end of the pass.
  finish(m);
}

TEST_F(PresenceTest, StopBeforeAnyConnectionReturnsAtOnce) {
  DiscordPresenceManager m(options());
  auto t0 = Clock::now();
  m.stop();
  EXPECT_LT(Clock::now() - t0, 50ms);
  EXPECT_EQ(m.thread_for_testing(), nullptr);

  // Started, with nobody to connect to: the waiting thread ends within a step.
  m.start();
  auto thread = m.thread_for_testing();
  // Half a pass puts the stop in the middle of the wait between two attempts.
  std::this_thread::sleep_for(PASS / 2);
  t0 = Clock::now();
  m.stop();
  EXPECT_LT(Clock::now() - t0, 50ms);
  EXPECT_TRUE(thread->join(0.1 + 1.0));
  // With the thread gone, a new text and a second stop() must both pass without effect.
  m.update_text("still harmless");
  m.stop();
}

TEST_F(PresenceTest, StopWhileAttemptingLeavesNoConnectionOpen) {
  // The peer takes the handshake and never answers; the client would wait its full 5 s.
  FakePeer peer(socket(), [](PeerConnection& c) {
    c.read_frame();
    // Returns as soon as the client hangs up; the 20 s are only an upper bound.
    c.wait_hangup(20s);
  });
  DiscordPresenceManager m(options(5s));
  m.start();
  // Once the handshake frame has arrived, the client is waiting for an answer, which is the moment
  // the stop has to hit.
  ASSERT_TRUE(peer.wait_for([](const auto& f) { return !f.empty(); }));
  auto thread = m.thread_for_testing();
  auto t0 = Clock::now();
  m.stop();
  // Half a second against a client limit of 5 s shows that stop() does not sit out the handshake.
  EXPECT_LT(Clock::now() - t0, 100ms + 400ms);
  EXPECT_TRUE(thread->join(1.0));
  EXPECT_TRUE(peer.wait_for_hangups(1, 1s));
  EXPECT_FALSE(m.connected_for_testing());
}

TEST_F(PresenceTest, StartAfterStopWhileTheOldThreadRunsLeavesOneThread) {
  // The first connection hangs in the handshake; the later ones are served.
  FakePeer peer(socket(), [](PeerConnection& c) {
    if (c.index() > 0) return c.serve();
    c.read_frame();
    c.wait_hangup(20s);
  });
  ::testing::internal::CaptureStdout();
  DiscordPresenceManager m(options(5s));
  m.start("A");
  ASSERT_TRUE(peer.wait_for([](const auto& f) { return !f.empty(); }));
  auto old_thread = m.thread_for_testing();
  m.stop();
  clock->store(3000);
  m.start("B");
  auto new_thread = m.thread_for_testing();
  // After a stop() the next start() makes a new thread even if the old one has not ended, whereas
  // a second start() without a stop keeps the thread.
  EXPECT_NE(new_thread, old_thread);
  EXPECT_TRUE(old_thread->join(1.0));
  ASSERT_TRUE(peer.wait_for(activity_count_at_least(1)));
  auto a = activities(peer.frames());
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["details"], "B");
  // The clock was set to 3000 between the two starts, so 1000 here would mean that values of the
  // first start had survived.
  EXPECT_EQ(a[0]["timestamps"]["start"], 3000);
  EXPECT_TRUE(new_thread->is_alive());
  EXPECT_TRUE(m.connected_for_testing());
  finish(m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[DISCORD_PRESENCE] Connected\n");
}

TEST_F(PresenceTest, RapidStartsAndStopsEndWithOneRunningThread) {
  FakePeer peer(socket());
  DiscordPresenceManager m(options());
  std::vector<std::shared_ptr<common::ThreadHandle>> threads;
  for (int i = 0; i < 40; ++i) {
    m.start("T" + std::to_string(i));
    threads.push_back(m.thread_for_testing());
    // Pausing in every third round lets the stops fall at different points of the thread's work,
    // before as well as during a connection.
    if (i % 3 == 0) std::this_thread::sleep_for(1ms);
    m.stop();
  }
  m.start("last");
  auto current = m.thread_for_testing();
  for (auto& t : threads)
    if (t != current) {
      EXPECT_TRUE(t->join(2.0));
    }
  EXPECT_TRUE(current->is_alive());
  ASSERT_TRUE(peer.wait_for([](const auto& frames) {
    auto a = activities(frames);
    return !a.empty() && a.back()["details"] == "last";
  }));
  finish(m);
  // Every connection that was made has been closed again.
  EXPECT_TRUE(eventually([&] { return peer.hangups() == peer.connections(); }));
}

TEST_F(PresenceTest, HostilePeersNeverConnectAndNeverHoldUpStop) {
  for (const auto& hostile : test::hostile_handshake_peers()) {
    SCOPED_TRACE(hostile.name);
    FakePeer peer(socket(), hostile.script);
    ::testing::internal::CaptureStdout();
    DiscordPresenceManager m(options());
    m.start();
    // Two attempts: the first failure left the thread in working order.
    ASSERT_TRUE(eventually([&] { return peer.connections() >= 2; }, 4 * LIMIT + SLACK));
    EXPECT_FALSE(m.connected_for_testing());
    auto t0 = Clock::now();
    m.stop();
    EXPECT_LT(Clock::now() - t0, 100ms + LIMIT + 200ms);
    // join() takes seconds as a double, so LIMIT is converted: 0.1 + 2 * 0.3 + 1.0 = 1.7 s.
    EXPECT_TRUE(m.thread_for_testing()->join(0.1 + 2 * std::chrono::duration<double>(LIMIT).count() + 1.0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(PresenceTest, ADestroyedManagerLeavesItsThreadToEndAlone) {
  FakePeer peer(socket(), [](PeerConnection& c) {
    c.read_frame();
    c.wait_hangup(20s);
  });
  // Declared outside the block, so that the thread can still be joined when the manager is gone.
  std::shared_ptr<common::ThreadHandle> thread;
  {
    DiscordPresenceManager m(options(5s));
    m.start();
    ASSERT_TRUE(peer.wait_for([](const auto& f) { return !f.empty(); }));
    thread = m.thread_for_testing();
  }
  // Nobody called stop(), so the destructor alone has to make the thread give up its handshake.
  EXPECT_TRUE(thread->join(1.0));
  EXPECT_TRUE(peer.wait_for_hangups(1, 1s));
}

TEST_F(PresenceTest, WithoutTheClientStartOnlySaysSo) {
  PRESENCE_CLIENT_AVAILABLE = false;
  // The peer is there and listening, so zero connections can only come from the flag.
  FakePeer peer(socket());
  ::testing::internal::CaptureStdout();
  DiscordPresenceManager m(options());
  m.start("A");
  m.start("B");
  m.update_text("C");
  m.stop();
  // Each start() prints its line, while update_text() and stop() stay silent.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[DISCORD_PRESENCE] discord_ipc not installed - skipping\n"
            "[DISCORD_PRESENCE] discord_ipc not installed - skipping\n");
  EXPECT_EQ(m.thread_for_testing(), nullptr);
  EXPECT_EQ(peer.connections(), 0);
  // The flag is global and later tests need it true. The checks above are EXPECTs, which go on
  // after a failure; a failing ASSERT would skip this line.
  PRESENCE_CLIENT_AVAILABLE = true;
}

}  // namespace
}  // namespace vorlix::discord_presence
