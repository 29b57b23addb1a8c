/*
 * Checks the Discord IPC client against scripted peers on Unix sockets in a temporary folder, so
 * no running Discord is needed. A test puts a `FakePeer` on a numbered socket first, then lets a
 * `Client` call `connect()` and `update()`. The peer's script decides how the other side answers,
 * and the frames it records show what the client sent. Refusals, silence and hang-ups must surface
 * as `IpcError` within a time bound built from `LIMIT` and `SLACK`. The folder lookup is tested
 * apart from this, through environment variables alone.
 */
#include "platform/discord_ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>

#include "platform/support/discord_peer.h"
#include "platform/support/temp_dir.h"
#include "app/support/saved_env.h"

namespace vorlix::platform::discord_ipc {
namespace {

using namespace std::chrono_literals;
using test::FakePeer;
using test::PeerConnection;
using test::PeerFrame;
using Clock = std::chrono::steady_clock;

constexpr const char* ID = "1234567890123456789";
// Tests with a silent peer wait for this limit in full, so raising it slows them down. The upper
// bounds are built from it: 2 * 300 ms + 1500 ms of slack allows 2100 ms.
constexpr auto LIMIT = 300ms;
// Room for a slow machine (and ThreadSanitizer) on top of a limit.
constexpr auto SLACK = 1500ms;

class DiscordIpcTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Only the temporary folder is listed, so what the client finds depends on the sockets a test
  // creates there and not on the machine's own runtime folder.
  Options options() const { return Options{LIMIT, std::vector<std::filesystem::path>{dir.path}}; }
  // Inside the fixture this name hides the system call, which is why the tests write `::socket`
  // when they mean that one.
  std::filesystem::path socket(int n) const { return dir.path / ("discord-ipc-" + std::to_string(n)); }
};

std::vector<PeerFrame> of_opcode(const std::vector<PeerFrame>& frames, std::uint32_t op) {
  std::vector<PeerFrame> out;
  for (const auto& f : frames)
    if (f.opcode == op) out.push_back(f);
  return out;
}

TEST(DiscordIpcFolders, RuntimeFolderItsAppFoldersThenTheTemporaryFolder) {
  struct Case {
    const char* runtime;  // nullptr: unset
    const char* tmp;
    std::vector<std::string> expected;
  };
  // The order of the expected folders counts, since the vectors are compared element by element. A
  // relative path or an empty string is treated like an unset variable: "relative/run" adds no
  // folder, and "relative/tmp" falls back to "/tmp".
  const std::vector<Case> cases = {
      {"/run/user/5", nullptr,
       {"/run/user/5", "/run/user/5/app/com.discordapp.Discord", "/run/user/5/snap.discord", "/tmp"}},
      {"/run/user/5", "/var/tmp/me",
       {"/run/user/5", "/run/user/5/app/com.discordapp.Discord", "/run/user/5/snap.discord", "/var/tmp/me"}},
      {nullptr, "/var/tmp/me", {"/var/tmp/me"}},
      {"relative/run", "relative/tmp", {"/tmp"}},
      {"", "", {"/tmp"}},
  };
  // The loop changes both variables for the whole process, so this object has to exist before the
  // first `setenv` and live until the test ends.
  const vorlix::testing::SavedEnv saved{"XDG_RUNTIME_DIR", "TMPDIR"};
  for (const auto& c : cases) {
    c.runtime ? ::setenv("XDG_RUNTIME_DIR", c.runtime, 1) : ::unsetenv("XDG_RUNTIME_DIR");
    c.tmp ? ::setenv("TMPDIR", c.tmp, 1) : ::unsetenv("TMPDIR");
    std::vector<std::string> got;
    for (const auto& p : socket_folders()) got.push_back(p.string());
    EXPECT_EQ(got, c.expected) << (c.runtime ? c.runtime : "(unset)");
  }
}

TEST_F(DiscordIpcTest, HandshakeActivityAndCloseFramesByteForByte) {
  // The peer must be listening before `connect()` is called, because the client does not wait for
  // a socket to turn up.
  FakePeer peer(socket(0));
  Client client(ID, options());
  client.connect();
  // Long enough that the length needs two bytes, with a character beyond ASCII.
  const std::string details = std::string(300, 'x') + "\xc3\xa9";
  client.update(details, "discord_icon", 1700000000);
  client.update("Using Vorlix", "discord_icon", 1700000001);
  client.close();
  // The close frame is the last thing sent, so the recorded frames are complete only once the peer
  // has seen the hang-up. Reading them earlier could find three instead of four.
  ASSERT_TRUE(peer.wait_for_hangups(1));

  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 4u);
  const std::string hello = R"({"v":1,"client_id":"1234567890123456789"})";
  EXPECT_EQ(frames[0].header, PeerConnection::header(0, static_cast<std::uint32_t>(hello.size())));
  // The explicit length keeps the zero bytes, which would otherwise end the literal at once. The
  // handshake is 41 bytes long, hence 0x29 as the first length byte after four bytes of opcode 0.
  EXPECT_EQ(frames[0].header.substr(0, 5), std::string("\x00\x00\x00\x00\x29", 5));
  EXPECT_EQ(frames[0].payload, hello);

  std::set<std::string> nonces;
  // Frame 0 is the handshake and frame 3 the close, so 1 and 2 are the two updates. Their start
  // times differ by one second: i = 2 gives 1700000000 + 1.
  for (int i : {1, 2}) {
    const auto& f = frames[i];
    ASSERT_EQ(f.header, PeerConnection::header(1, static_cast<std::uint32_t>(f.payload.size())));
    auto m = f.message();
    ASSERT_TRUE(m.is_object()) << f.payload;
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(m["args"].size(), 2u);
    EXPECT_EQ(m["args"]["pid"], ::getpid());
    nlohmann::json activity = {{"details", i == 1 ? details : "Using Vorlix"},
                               {"assets", {{"large_image", "discord_icon"}}},
                               {"timestamps", {{"start", 1700000000 + (i - 1)}}}};
    EXPECT_EQ(m["args"]["activity"], activity);
    ASSERT_TRUE(m["nonce"].is_string());
    nonces.insert(m["nonce"].get<std::string>());
  }
  // Little-endian: the low byte first.
  const std::size_t len = frames[1].payload.size();
  // Above 256 the second length byte is not zero, so a wrong byte order would show. The comparison
  // below also relies on the payload staying under 65536 bytes, since it expects the upper two
  // bytes to be zero.
  ASSERT_GT(len, 256u);
  EXPECT_EQ(frames[1].header.substr(4), std::string({static_cast<char>(len & 0xff), static_cast<char>(len >> 8), 0, 0}));
  EXPECT_EQ(nonces.size(), 2u) << "each update has a fresh nonce";
  EXPECT_EQ(frames[3].opcode, OP_CLOSE);
  EXPECT_EQ(frames[3].header, PeerConnection::header(2, static_cast<std::uint32_t>(frames[3].payload.size())));

  EXPECT_THROW(client.update("x", "discord_icon", 1), IpcError) << "a closed client stays closed";
}

TEST_F(DiscordIpcTest, TakesTheFirstSocketThatAcceptsAndBelongsToThisUser) {
  test::TempDir second;
  // discord-ipc-0: a plain file; discord-ipc-1: a socket nobody listens on any more.
  std::ofstream(socket(0)) << "not a socket";
  {
    // Closing a bound socket leaves its file behind. The path then exists and is a socket, yet
    // connecting to it is refused, so the client has to move on to the next candidate.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // `addr` starts zeroed and at most size - 1 bytes are copied, so the path is always
    // terminated.
    std::strncpy(addr.sun_path, socket(1).c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  // discord-ipc-2 in the second folder wins over discord-ipc-3 in the first.
  FakePeer wanted(second.path / "discord-ipc-2");
  FakePeer later(socket(3));
  Options o = options();
  // Appended after the fixture's folder, so this one comes second in the search. The expected
  // result shows that the socket number decides before the folder does: number 2 is tried in both
  // folders before number 3 in either.
  o.folders->push_back(second.path);
  Client client(ID, o);
  client.connect();
  EXPECT_EQ(wanted.connections(), 1);
  EXPECT_EQ(later.connections(), 0);
}

TEST_F(DiscordIpcTest, PassesOverASocketOfAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "only the superuser can hand a socket to another user";
  FakePeer foreign(socket(0));
  ASSERT_EQ(::chown(socket(0).c_str(), 65534, 65534), 0);
  {
    // The inner scope ends this peer before the second half of the test, which needs the foreign
    // socket to be the only one left.
    FakePeer own(socket(1));
    Client client(ID, options());
    client.connect();
    EXPECT_EQ(own.connections(), 1);
  }
  // With only the foreign socket there is nothing to connect to.
  Client alone(ID, options());
  EXPECT_THROW(alone.connect(), IpcError);
  EXPECT_EQ(foreign.connections(), 0);
}

TEST_F(DiscordIpcTest, NoPeerFailsAtOnce) {
  Client client(ID, options());
  auto t0 = Clock::now();
  EXPECT_THROW(client.connect(), IpcError);
  // Staying under a single limit shows that a missing socket is reported straight away and not
  // waited for.
  EXPECT_LT(Clock::now() - t0, LIMIT);
}

TEST_F(DiscordIpcTest, HostileHandshakesFailWithinTheLimit) {
  for (const auto& hostile : test::hostile_handshake_peers()) {
    SCOPED_TRACE(hostile.name);
    FakePeer peer(socket(0), hostile.script);
    Client client(ID, options());
    auto t0 = Clock::now();
    EXPECT_THROW(client.connect(), IpcError);
    // Writing the handshake and waiting for the answer have a limit each.
    EXPECT_LT(Clock::now() - t0, 2 * LIMIT + SLACK);
    // The peer is still there, so a client that reconnected or waited again would use up at least
    // part of its limit. The tighter 100 ms bound catches that.
    auto t1 = Clock::now();
    EXPECT_THROW(client.update("x", "discord_icon", 1), IpcError);
    EXPECT_LT(Clock::now() - t1, 100ms) << "a failed client is closed, not retried";
  }
}

TEST_F(DiscordIpcTest, LargestFrameAndPingsAreAccepted) {
  // The ping arrives before the handshake is answered, and the peer reads once more before it
  // sends READY. `connect()` can therefore only succeed if it replies to a ping while it is still
  // waiting.
  FakePeer peer(socket(0), [](PeerConnection& c) {
    c.read_frame();
    c.send_frame(OP_PING, R"({"n":7})");
    std::string ready = R"({"cmd":"DISPATCH","evt":"READY","pad":")";
    // Pads the message to exactly `MAX_PAYLOAD` bytes: the opening text takes 39 and the closing
    // quote and brace take 2, so MAX_PAYLOAD - 41 fill characters go between them.
    ready += std::string(MAX_PAYLOAD - ready.size() - 2, 'p') + "\"}";
    c.read_frame();  // the pong
    c.send_frame(OP_FRAME, ready);
    c.serve();
  });
  Client client(ID, options());
  client.connect();
  // The pong is already recorded here, because the peer sends READY only after reading it and
  // `connect()` returns only after READY.
  auto pongs = of_opcode(peer.frames(), OP_PONG);
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0].payload, R"({"n":7})");
  client.update("x", "discord_icon", 1);
}

// Peers that take the handshake and then misbehave on the activity.
TEST_F(DiscordIpcTest, HostileActivityRepliesFailWithinTheLimit) {
  // Wraps a misbehaviour in a correct handshake, so that `connect()` succeeds and the failure
  // falls on `update()`. `then` is captured by value because the returned script outlives this
  // call.
  auto after_ready = [](std::function<void(PeerConnection&)> then) {
    return [then](PeerConnection& c) {
      c.read_frame();
      c.send_ready();
      then(c);
    };
  };
  struct Case {
    const char* name;
    FakePeer::Script script;
    std::string details = "x";
  };
  const std::vector<Case> cases = {
      {"error reply", after_ready([](PeerConnection& c) {
         auto f = c.read_frame();
         // The request's own nonce is echoed so that the client takes this error as the answer to
         // its update. With another nonce it would be passed over, as in the case further down.
         nlohmann::json r = {{"cmd", "SET_ACTIVITY"}, {"evt", "ERROR"}, {"nonce", f->message()["nonce"]}};
         c.send_frame(OP_FRAME, r.dump());
         c.stall();
       })},
      {"closed after the handshake", after_ready([](PeerConnection&) {})},
      {"close frame", after_ready([](PeerConnection& c) {
         c.read_frame();
         c.send_frame(OP_CLOSE, "{}");
         c.stall();
       })},
      {"no reply", after_ready([](PeerConnection& c) { c.stall(); })},
      {"reply to another nonce only", after_ready([](PeerConnection& c) {
         c.read_frame();
         c.send_frame(OP_FRAME, R"({"cmd":"SET_ACTIVITY","evt":null,"nonce":"other"})");
         c.stall();
       })},
      // A frame far larger than the socket buffer, to a peer that reads nothing: the write
      // itself runs into its limit.
      {"never reads", after_ready([](PeerConnection& c) { c.stall(); }), std::string(4 << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePeer peer(socket(0), c.script);
    Client client(ID, options());
    client.connect();
    auto t0 = Clock::now();
    // Writing the activity and waiting for its reply can each use up a limit, so the bound below
    // allows for two.
    EXPECT_THROW(client.update(c.details, "discord_icon", 1), IpcError);
    EXPECT_LT(Clock::now() - t0, 2 * LIMIT + SLACK);
  }
}

TEST_F(DiscordIpcTest, EventsBetweenRequestAndReplyArePassedOver) {
  FakePeer peer(socket(0), [](PeerConnection& c) {
    c.read_frame();
    c.send_ready();
    auto f = c.read_frame();
    // Neither this event nor the ping carries the request's nonce, so `update()` has to read past
    // both until the real reply comes.
    c.send_frame(OP_FRAME, R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN","data":{}})");
    c.send_frame(OP_PING, "{}");
    c.reply_to(*f);
    c.serve();
  });
  Client client(ID, options());
  client.connect();
  client.update("x", "discord_icon", 1);
  // A second update shows that the stream is still in step, with no leftover frame taken for its
  // reply.
  client.update("y", "discord_icon", 2);
}

// close() from another thread ends an operation that waits on the peer at once, even
// with the full limit.
TEST_F(DiscordIpcTest, CloseFromAnotherThreadCutsAWaitShort) {
  struct Case {
    const char* name;
    bool handshake_answered;
    std::string details;
  };
  for (const Case& c : {Case{"waiting for the handshake's answer", false, ""},
                        Case{"writing to a peer that reads nothing", true, std::string(4 << 20, 'x')}}) {
    SCOPED_TRACE(c.name);
    // Set once the operation waits: the handshake is read, or the activity fills the socket.
    std::atomic<bool> waiting{false};
    // After signalling, the script keeps the connection open for up to 20 s without answering, so
    // the peer does not end the client's wait by itself.
    FakePeer peer(socket(0), [&](PeerConnection& conn) {
      conn.read_frame();
      if (c.handshake_answered) {
        conn.send_ready();
        while (conn.queued_bytes() < 64 * 1024 && !conn.hung_up()) std::this_thread::sleep_for(1ms);
      }
      waiting = true;
      conn.wait_hangup(20s);
    });
    // The limit is ten times the 500 ms allowed for `close()` below, so a quick return cannot be
    // put down to the operation timing out.
    Client client(ID, Options{5s, std::vector<std::filesystem::path>{dir.path}});
    if (c.handshake_answered) client.connect();
    auto op = std::async(std::launch::async, [&] {
      if (c.handshake_answered)
        client.update(c.details, "discord_icon", 1);
      else
        client.connect();
    });
    while (!waiting) std::this_thread::sleep_for(1ms);
    // Longer than close() lets an operation finish by itself.
    EXPECT_EQ(op.wait_for(2 * CLOSE_GRACE), std::future_status::timeout);
    auto t0 = Clock::now();
    client.close();
    EXPECT_LT(Clock::now() - t0, 500ms);
    // `get()` rethrows what the operation threw on its own thread: the interrupted call has to
    // fail, not return as if it had succeeded.
    EXPECT_THROW(op.get(), IpcError);
    EXPECT_TRUE(peer.wait_for_hangups(1, 2s));
  }
}

TEST_F(DiscordIpcTest, UpdatesFromTwoThreadsNeverInterleave) {
  FakePeer peer(socket(0));
  Client client(ID, options());
  client.connect();
  auto send = [&](char ch) {
    // At 30000 characters a frame may need more than one write, which gives the other thread a
    // chance to cut in if the whole exchange is not serialised.
    for (int i = 0; i < 20; ++i) client.update(std::string(30000, ch), "discord_icon", i);
  };
  auto a = std::async(std::launch::async, send, 'a');
  auto b = std::async(std::launch::async, send, 'b');
  a.get();
  b.get();
  auto activities = of_opcode(peer.frames(), OP_FRAME);
  // Two threads with 20 updates each make 40 activity frames. The handshake has another opcode and
  // is not counted.
  ASSERT_EQ(activities.size(), 40u);
  for (const auto& f : activities) {
    auto d = f.message()["args"]["activity"]["details"].get<std::string>();
    // A single foreign character in the text fails both comparisons.
    EXPECT_TRUE(d == std::string(30000, 'a') || d == std::string(30000, 'b'));
  }
}

}  // namespace
}  // namespace vorlix::platform::discord_ipc
