#include "platform/discord_ipc.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/json_file.h"
#include "platform/xdg_dirs.h"

namespace vorlix::platform::discord_ipc {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

namespace {

constexpr int SOCKET_NAMES = 10;

Deadline deadline_after(std::chrono::milliseconds limit) { return Clock::now() + limit; }

// Waits until the socket is ready for `events` or the deadline passes (IpcError then). A
// socket that has been shut down reports a hang-up, which the following call turns into
// its own failure.
void wait_ready(int fd, short events, Deadline until) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) throw IpcError("the peer did not answer in time");
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (rc > 0) return;
    if (rc < 0 && errno != EINTR) throw IpcError(std::string("poll failed: ") + std::strerror(errno));
  }
}

// Moves `size` bytes with `step` (a send or a receive at an offset), waiting for the socket
// between partial moves. Nothing moved (the peer hung up) or an error fails.
template <class Step>
void transfer(int fd, std::size_t size, short events, Deadline until, Step step) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = step(done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_ready(fd, events, until);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw IpcError("the connection is gone");
    }
  }
}

void write_all(int fd, const std::string& bytes, Deadline until) {
  transfer(fd, bytes.size(), POLLOUT, until, [&](std::size_t at) {
    return ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

void read_exact(int fd, char* buf, std::size_t size, Deadline until) {
  transfer(fd, size, POLLIN, until, [&](std::size_t at) { return ::recv(fd, buf + at, size - at, MSG_DONTWAIT); });
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t get_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void write_frame(int fd, std::uint32_t opcode, const std::string& payload, Deadline until) {
  std::string bytes;
  bytes.reserve(8 + payload.size());
  put_u32(bytes, opcode);
  put_u32(bytes, static_cast<std::uint32_t>(payload.size()));
  bytes += payload;
  write_all(fd, bytes, until);
}

struct Frame {
  std::uint32_t opcode = 0;
  std::string payload;
  nlohmann::json message;  // the payload, always an object
};

Frame read_frame(int fd, Deadline until) {
  unsigned char header[8];
  read_exact(fd, reinterpret_cast<char*>(header), sizeof header, until);
  Frame f;
  f.opcode = get_u32(header);
  std::uint32_t length = get_u32(header + 4);
  // Both are checked before anything more is read: a hostile length allocates nothing.
  if (f.opcode > OP_PONG) throw IpcError("the peer sent an unknown opcode");
  if (length > MAX_PAYLOAD) throw IpcError("the peer sent a frame above the size limit");
  f.payload.resize(length);
  read_exact(fd, f.payload.data(), length, until);
  // Throws on invalid JSON and on invalid UTF-8 in its strings.
  f.message = common::parse_json_bounded<nlohmann::json>(f.payload);
  if (!f.message.is_object()) throw IpcError("the peer sent a message that is not an object");
  return f;
}

// The field's text when the message holds one under that name.
std::optional<std::string> text_field(const nlohmann::json& message, const char* name) {
  auto it = message.find(name);
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Reads frames until `accept` takes one (returns true) or fails; answers pings on the
// way. The whole reply has one limit, so a peer that keeps talking cannot hold us.
template <class Accept>
void await_reply(int fd, Deadline until, Accept accept) {
  for (;;) {
    Frame f = read_frame(fd, until);
    switch (f.opcode) {
      case OP_PING:
        write_frame(fd, OP_PONG, f.payload, until);
        break;
      case OP_PONG:
        break;
      case OP_FRAME:
        if (accept(f.message)) return;
        break;
      case OP_CLOSE:
        throw IpcError("the peer closed the connection");
      default:
        throw IpcError("the peer sent an unexpected opcode");
    }
  }
}

std::string fresh_nonce() {
  std::random_device rd;
  unsigned char b[16];
  for (auto& c : b) c = static_cast<unsigned char>(rd());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(hex[b[i] >> 4]);
    s.push_back(hex[b[i] & 0xf]);
  }
  return s;
}

}  // namespace

std::vector<fs::path> socket_folders() {
  std::vector<fs::path> out;
  std::string runtime = xdg::env("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] == '/') {
    fs::path base(runtime);
    out.push_back(base);
    out.push_back(base / "app" / "com.discordapp.Discord");
    out.push_back(base / "snap.discord");
  }
  std::string tmp = xdg::env("TMPDIR");
  out.push_back(!tmp.empty() && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp"));
  return out;
}

// A turn of the client's operations, held for as long as the object lives; close() waits
// for one with a limit. Built on a condition variable: the thread checker cannot follow
// the timed lock of a timed mutex.
class Client::Turn {
 public:
  explicit Turn(Client& c) : c_(c) {
    std::unique_lock<std::mutex> lk(c_.turn_mu_);
    c_.turn_cv_.wait(lk, [this] { return !c_.busy_; });
    c_.busy_ = owned_ = true;
  }
  // Waits at most `limit`; owns() tells whether the turn came.
  Turn(Client& c, std::chrono::milliseconds limit) : c_(c) {
    std::unique_lock<std::mutex> lk(c_.turn_mu_);
    if (c_.turn_cv_.wait_for(lk, limit, [this] { return !c_.busy_; })) c_.busy_ = owned_ = true;
  }
  ~Turn() {
    if (!owned_) return;
    {
      std::lock_guard<std::mutex> lk(c_.turn_mu_);
      c_.busy_ = false;
    }
    c_.turn_cv_.notify_all();
  }
  bool owns() const { return owned_; }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  Client& c_;
  bool owned_ = false;
};

Client::Client(std::string client_id, Options options)
    : client_id_(std::move(client_id)), options_(std::move(options)) {}

Client::~Client() {
  Turn turn(*this);
  drop_socket();
}

template <class Body>
void Client::run_operation(Body body) {
  Turn turn(*this);
  {
    std::lock_guard<std::mutex> lk(fd_mu_);
    if (closed_) throw IpcError("the connection is closed");
  }
  try {
    body();
  } catch (const IpcError&) {
    drop_socket();
    throw;
  } catch (const std::exception& e) {
    // The JSON library's errors: a malformed message, a text that is not UTF-8.
    drop_socket();
    throw IpcError(std::string("bad message: ") + e.what());
  }
}

bool Client::open_socket(const fs::path& path) {
  sockaddr_un addr{};
  const std::string& name = path.native();
  if (name.size() >= sizeof addr.sun_path) return false;
  // Only a socket of this user; the peer's own identity is checked once connected, so a
  // socket swapped in between cannot pass either.
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw IpcError(std::string("cannot create a socket: ") + std::strerror(errno));
  {
    std::lock_guard<std::mutex> lk(fd_mu_);
    if (closed_) {
      ::close(fd);
      throw IpcError("the connection is closed");
    }
    fd_ = fd;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    release_socket();
    return false;
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    release_socket();
    return false;
  }
  return true;
}

void Client::connect() {
  run_operation([this] {
    if (connected_) throw IpcError("already connected");
    std::vector<fs::path> folders = options_.folders ? *options_.folders : socket_folders();
    bool found = false;
    for (int i = 0; i < SOCKET_NAMES && !found; ++i) {
      for (const auto& folder : folders) {
        if (open_socket(folder / ("discord-ipc-" + std::to_string(i)))) {
          found = true;
          break;
        }
      }
    }
    if (!found) throw IpcError("no peer to connect to");
    nlohmann::ordered_json hello;
    hello["v"] = 1;
    hello["client_id"] = client_id_;
    write_frame(fd_, OP_HANDSHAKE, hello.dump(), deadline_after(options_.io_limit));
    await_reply(fd_, deadline_after(options_.io_limit), [](const nlohmann::json& m) {
      if (text_field(m, "evt") != "READY") throw IpcError("the handshake was refused");
      return true;
    });
    connected_ = true;
  });
}

void Client::update(const std::string& details, const std::string& large_image, std::int64_t start) {
  run_operation([&] {
    if (!connected_) throw IpcError("not connected");
    const std::string nonce = fresh_nonce();
    nlohmann::ordered_json activity;
    activity["details"] = details;
    activity["assets"]["large_image"] = large_image;
    activity["timestamps"]["start"] = start;
    nlohmann::ordered_json request;
    request["cmd"] = "SET_ACTIVITY";
    request["args"]["pid"] = static_cast<long long>(::getpid());
    request["args"]["activity"] = std::move(activity);
    request["nonce"] = nonce;
    write_frame(fd_, OP_FRAME, request.dump(), deadline_after(options_.io_limit));
    // The answer carries our nonce; events that come in between are passed over.
    await_reply(fd_, deadline_after(options_.io_limit), [&](const nlohmann::json& m) {
      if (text_field(m, "evt") == "ERROR") throw IpcError("the peer refused the activity");
      return text_field(m, "nonce") == nonce;
    });
  });
}

void Client::close() noexcept {
  {
    Turn turn(*this, std::min(CLOSE_GRACE, options_.io_limit));
    if (turn.owns()) {
      if (connected_ && fd_ >= 0) {
        try {
          write_frame(fd_, OP_CLOSE, "{}", deadline_after(options_.io_limit));
        } catch (...) {
          // The socket is closed below all the same.
        }
      }
      drop_socket();
      return;
    }
  }
  // An operation still waits on the peer: end it now rather than after its limit.
  shut_down();
  Turn turn(*this);
  drop_socket();
}

void Client::shut_down() noexcept {
  std::lock_guard<std::mutex> lk(fd_mu_);
  closed_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Client::drop_socket() noexcept {
  std::lock_guard<std::mutex> lk(fd_mu_);
  closed_ = true;
  connected_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Client::release_socket() noexcept {
  std::lock_guard<std::mutex> lk(fd_mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vorlix::platform::discord_ipc
