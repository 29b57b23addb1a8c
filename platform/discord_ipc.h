// A client for the chat program's local IPC on Linux: a Unix stream socket named
// "discord-ipc-N" in the user's runtime or temporary folder, over which it sets the user's
// activity. A frame is the opcode and the payload length as little-endian 32-bit integers,
// followed by the UTF-8 JSON payload.
//
// The peer is outside input: a socket is used only when it belongs to this user and the
// process behind it runs as this user; a frame above MAX_PAYLOAD, a frame that does not
// arrive in time, a payload that is not a JSON object in valid UTF-8 or an unknown opcode
// fails the operation and closes the connection. Only the fields named here are read from
// the peer's messages, and nothing of them is written anywhere.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlix::platform::discord_ipc {

// Opcodes of the frames.
enum Opcode : std::uint32_t {
  OP_HANDSHAKE = 0,
  OP_FRAME = 1,
  OP_CLOSE = 2,
  OP_PING = 3,
  OP_PONG = 4,
};

// The largest payload accepted from the peer.
inline constexpr std::uint32_t MAX_PAYLOAD = 64 * 1024;
// How long close() lets an operation of another thread finish (at most the I/O limit).
inline constexpr std::chrono::milliseconds CLOSE_GRACE{100};

// Every failure of an operation.
class IpcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  // The limit for writing one frame and for the reply to one request.
  std::chrono::milliseconds io_limit{5000};
  // The folders searched for the sockets, in order; nullopt: socket_folders().
  std::optional<std::vector<std::filesystem::path>> folders;
};

// Where the sockets are looked for: $XDG_RUNTIME_DIR (when set to an absolute path) and its
// folders "app/com.discordapp.Discord" and "snap.discord", then $TMPDIR (when absolute) or
// else /tmp.
std::vector<std::filesystem::path> socket_folders();

// One connection for one application id. Operations run one at a time (a second caller
// waits for the first); close() may come from another thread while an operation waits
// on the peer, and makes that operation fail at once.
class Client {
 public:
  explicit Client(std::string client_id, Options options = {});
  // Drops the connection without a closing frame.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects to the first of discord-ipc-0 ... discord-ipc-9 that accepts (each name looked
  // for in every folder, in order) and shakes hands: succeeds only when the peer answers
  // with the READY event. Throws IpcError. A client connects once; after a failure or a
  // close it stays closed.
  void connect();

  // Sets the activity: the status line `details`, the large image key and the start time
  // in Unix seconds. Fails (IpcError) when the connection is gone or the peer answers with
  // an error.
  void update(const std::string& details, const std::string& large_image, std::int64_t start);

  // Ends the connection: a closing frame, then the socket is closed. An operation under way
  // on another thread gets CLOSE_GRACE to finish; one that still waits on the peer then is
  // cut short and no closing frame is sent. Never fails; a closed client stays as it is.
  void close() noexcept;

 private:
  // Tries one socket path; true when connected to a peer of this user.
  bool open_socket(const std::filesystem::path& path);
  // Runs one operation in its turn; any failure closes the connection and is an IpcError.
  template <class Body>
  void run_operation(Body body);
  // From any thread: wakes an operation that waits on the peer, which then fails at once.
  void shut_down() noexcept;
  // In the caller's turn: closes the socket for good.
  void drop_socket() noexcept;
  // In the caller's turn: closes a socket that turned out not to be the peer; the next may follow.
  void release_socket() noexcept;

  const std::string client_id_;
  const Options options_;
  // One operation at a time, each for its whole length, so frames never interleave on the
  // socket: `busy_` is the turn, taken and given back under turn_mu_.
  std::mutex turn_mu_;
  std::condition_variable turn_cv_;
  bool busy_ = false;
  class Turn;
  // Guards fd_ and closed_ for close() from another thread. fd_ is replaced or closed only
  // in a turn and under this lock, so the holder of the turn may read it without the lock.
  std::mutex fd_mu_;
  int fd_ = -1;
  bool closed_ = false;
  bool connected_ = false;  // in a turn
};

}  // namespace vorlix::platform::discord_ipc
