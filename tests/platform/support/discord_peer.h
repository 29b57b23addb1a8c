// A stand-in for the chat program's end of the local IPC: a Unix-socket server at a path in
// a test's folder. Each accepted connection runs a script on a thread of its own; the
// default script answers like the real peer (READY to the handshake, a reply carrying the
// nonce to each activity, closing on a close frame). Every frame read, with its header
// bytes, is kept for the test to check.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorlix::test {

using namespace std::chrono_literals;

struct PeerFrame {
  int connection = 0;  // which accepted connection, from 0
  std::uint32_t opcode = 0;
  std::string header;  // the 8 bytes as they came
  std::string payload;
  nlohmann::json message() const { return nlohmann::json::parse(payload, nullptr, false); }
};

class FakePeer;

class PeerConnection {
 public:
  PeerConnection(FakePeer& peer, int fd, int index) : peer_(peer), fd_(fd), index_(index) {}
  int index() const { return index_; }

  // The next frame; nullopt when the client closed, the time ran out or the peer stops.
  inline std::optional<PeerFrame> read_frame(std::chrono::milliseconds limit = 10s);
  void send_raw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  static std::string header(std::uint32_t opcode, std::uint32_t length) {
    std::string h;
    for (std::uint32_t v : {opcode, length})
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return h;
  }
  void send_frame(std::uint32_t opcode, const std::string& payload) {
    send_raw(header(opcode, static_cast<std::uint32_t>(payload.size())) + payload);
  }
  void send_ready() { send_frame(1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})"); }
  void reply_to(const PeerFrame& f) {
    nlohmann::json reply = {{"cmd", "SET_ACTIVITY"}, {"data", nlohmann::json::object()}, {"evt", nullptr}};
    reply["nonce"] = f.message().value("nonce", "");
    send_frame(1, reply.dump());
  }
  // Answers like the real peer until the client closes.
  inline void serve();
  // Reads nothing; returns when the client hangs up (true) or the time runs out.
  inline bool wait_hangup(std::chrono::milliseconds limit = 10s);
  // Does nothing until the peer stops.
  inline void stall();
  // What the client has sent that has not been read yet.
  int queued_bytes() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
  }
  // True once the client has closed its end.
  bool hung_up() const {
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
  }

 private:
  FakePeer& peer_;
  int fd_;
  int index_;
};

class FakePeer {
 public:
  using Script = std::function<void(PeerConnection&)>;

  explicit FakePeer(std::filesystem::path path, Script script = [](PeerConnection& c) { c.serve(); })
      : path_(std::move(path)), script_(std::move(script)) {
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0)
      throw std::runtime_error("the fake peer cannot listen at " + path_.string());
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~FakePeer() {
    stopping_ = true;
    accept_thread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lk(mu_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    ::close(listen_fd_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

  bool stopping() const { return stopping_; }

  std::vector<PeerFrame> frames() const {
    std::lock_guard<std::mutex> lk(mu_);
    return frames_;
  }
  int connections() const {
    std::lock_guard<std::mutex> lk(mu_);
    return connections_;
  }
  // Connections whose client hung up (seen by a read or by wait_hangup).
  int hangups() const {
    std::lock_guard<std::mutex> lk(mu_);
    return hangups_;
  }
  // Waits until `pred` holds for the frames so far; false when the time ran out.
  bool wait_for(const std::function<bool(const std::vector<PeerFrame>&)>& pred,
                std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return pred(frames_); });
  }
  bool wait_for_hangups(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return hangups_ >= n; });
  }

 private:
  friend class PeerConnection;

  void accept_loop() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lk(mu_);
      int index = connections_++;
      threads_.emplace_back([this, fd, index] {
        PeerConnection conn(*this, fd, index);
        script_(conn);
        ::close(fd);
      });
      cv_.notify_all();
    }
  }
  void record(PeerFrame f) {
    std::lock_guard<std::mutex> lk(mu_);
    frames_.push_back(std::move(f));
    cv_.notify_all();
  }
  void record_hangup() {
    std::lock_guard<std::mutex> lk(mu_);
    ++hangups_;
    cv_.notify_all();
  }

  std::filesystem::path path_;
  Script script_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::thread> threads_;
  std::vector<PeerFrame> frames_;
  int connections_ = 0;
  int hangups_ = 0;
};

namespace peer_detail {
// Reads exactly n bytes in short waits so that a stopping peer is noticed. 1: done,
// 0: the client closed, -1: time out or stop.
inline int read_exact(const FakePeer& peer, int fd, char* buf, std::size_t n,
                      std::chrono::steady_clock::time_point until) {
  std::size_t got = 0;
  while (got < n) {
    if (peer.stopping() || std::chrono::steady_clock::now() >= until) return -1;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r <= 0) return 0;
    got += static_cast<std::size_t>(r);
  }
  return 1;
}
}  // namespace peer_detail

std::optional<PeerFrame> PeerConnection::read_frame(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  PeerFrame f;
  f.connection = index_;
  f.header.resize(8);
  int rc = peer_detail::read_exact(peer_, fd_, f.header.data(), 8, until);
  if (rc == 1) {
    auto u32 = [&](int at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(f.header[at + i]);
      return v;
    };
    f.opcode = u32(0);
    f.payload.resize(u32(4));
    rc = peer_detail::read_exact(peer_, fd_, f.payload.data(), f.payload.size(), until);
  }
  if (rc == 0) peer_.record_hangup();
  if (rc != 1) return std::nullopt;
  peer_.record(f);
  return f;
}

void PeerConnection::serve() {
  while (auto f = read_frame(60s)) {
    if (f->opcode == 0) {
      send_ready();
    } else if (f->opcode == 1) {
      reply_to(*f);
    } else if (f->opcode == 2) {
      // The client closes after this frame: wait for it so that the hang-up is counted.
      wait_hangup();
      return;
    }
  }
}

bool PeerConnection::wait_hangup(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!peer_.stopping() && std::chrono::steady_clock::now() < until) {
    if (hung_up()) {
      peer_.record_hangup();
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

void PeerConnection::stall() {
  while (!peer_.stopping()) std::this_thread::sleep_for(5ms);
}

// Peers that answer the handshake wrongly, each in its own way. Every one of them must
// make the connection attempt fail, within the client's limits, without a crash.
struct HostilePeer {
  const char* name;
  FakePeer::Script script;
};

inline std::vector<HostilePeer> hostile_handshake_peers() {
  auto after_handshake = [](std::function<void(PeerConnection&)> then) {
    return [then](PeerConnection& c) {
      if (c.read_frame()) then(c);
    };
  };
  auto sends = [after_handshake](std::string bytes) {
    return after_handshake([bytes](PeerConnection& c) {
      c.send_raw(bytes);
      c.stall();
    });
  };
  auto frame = [](std::uint32_t op, const std::string& payload) {
    return PeerConnection::header(op, static_cast<std::uint32_t>(payload.size())) + payload;
  };
  const std::string ready = R"({"cmd":"DISPATCH","evt":"READY"})";
  return {
      {"length above the limit", sends(PeerConnection::header(1, 64 * 1024 + 1) + ready)},
      {"length of 4 GiB", sends(PeerConnection::header(1, 0xffffffffu))},
      {"truncated frame, then silence", sends(PeerConnection::header(1, 100) + ready)},
      {"truncated frame, then closed",
       after_handshake([=](PeerConnection& c) { c.send_raw(PeerConnection::header(1, 100) + ready); })},
      {"half a header", sends(std::string("\x01\x00\x00", 3))},
      {"garbage bytes", sends(frame(1, "\x13\x37garbage{{"))},
      {"invalid UTF-8", sends(frame(1, "{\"cmd\":\"DISPATCH\",\"evt\":\"READY\",\"user\":\"\xff\xfe\"}"))},
      {"not an object", sends(frame(1, "[\"READY\"]"))},
      {"empty payload", sends(frame(1, ""))},
      {"deeply nested", sends(frame(1, std::string(30000, '[') + std::string(30000, ']')))},
      // A ready event in form, with a member nested far deeper than any message is.
      {"ready with a deeply nested member",
       sends(frame(1, R"({"cmd":"DISPATCH","evt":"READY","data":)" + std::string(30000, '[') +
                          std::string(30000, ']') + "}"))},
      {"unknown opcode", sends(frame(9, ready))},
      {"handshake opcode from the peer", sends(frame(0, ready))},
      {"close frame", sends(frame(2, R"({"code":4000,"message":"no"})"))},
      {"error event", sends(frame(1, R"({"cmd":"DISPATCH","evt":"ERROR","data":{"code":4000}})"))},
      {"another event", sends(frame(1, R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN"})"))},
      {"evt not a text", sends(frame(1, R"({"cmd":"DISPATCH","evt":["READY"]})"))},
      {"never answers", after_handshake([](PeerConnection& c) { c.stall(); })},
      {"never reads", [](PeerConnection& c) { c.stall(); }},
      {"closes at once", [](PeerConnection&) {}},
  };
}

}  // namespace vorlix::test
