// What the engine tells and what its capture ring holds, for the integration tests on the test
// environment: the engine's log lines from a moment on, and the ring's frames by where its
// writers stood (a mark), not by the clock: a recorder hands over its frames in bursts and
// fills a gap with silence as it catches up.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture/capture_internal.h"
#include "engine_env.h"

namespace vorlix::test {

// The engine's log lines, from its construction on; printed as well, for a failure's output.
class EngineLog {
 public:
  EngineLog() {
    engine::set_log_callback([this](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::lock_guard<std::mutex> lk(mu_);
      lines_.push_back(line);
    });
  }
  ~EngineLog() { engine::set_log_callback(nullptr); }
  EngineLog(const EngineLog&) = delete;
  EngineLog& operator=(const EngineLog&) = delete;
  std::size_t size() {
    std::lock_guard<std::mutex> lk(mu_);
    return lines_.size();
  }
  // Whether a line from the `from`th on starts with `prefix`.
  bool has(const std::string& prefix, std::size_t from = 0) { return count(prefix, from) > 0; }
  long count(const std::string& prefix, std::size_t from = 0) {
    std::lock_guard<std::mutex> lk(mu_);
    return std::count_if(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines_.size())), lines_.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  bool wait_for(const std::string& prefix, double bound, std::size_t from = 0) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!has(prefix, from)) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > bound) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Where the capture ring's writers stand now.
inline std::size_t ring_mark() {
  engine::EngineState& st = engine::state();
  std::lock_guard<std::mutex> lk(st.rb_lock);
  return st.write_pos;
}

// The `n` frames written just before `mark`, while the ring still holds them (30 s).
inline std::vector<float> frames_before(std::size_t mark, std::size_t n) {
  engine::EngineState& st = engine::state();
  std::vector<float> out(n);
  std::lock_guard<std::mutex> lk(st.rb_lock);
  if (!st.ring_buffer || n > st.ring_buffer->size()) return {};
  engine::ring_read(*st.ring_buffer, mark + st.ring_buffer->size() - n, n, out.data());
  return out;
}

// Every frame written since `mark` (less than the ring's 30 s ago), oldest first.
inline std::vector<float> frames_since(std::size_t mark) {
  engine::EngineState& st = engine::state();
  std::lock_guard<std::mutex> lk(st.rb_lock);
  if (!st.ring_buffer || st.ring_buffer->empty()) return {};
  const std::size_t len = st.ring_buffer->size();
  std::vector<float> out((st.write_pos + len - mark % len) % len);
  engine::ring_read(*st.ring_buffer, mark, out.size(), out.data());
  return out;
}

}  // namespace vorlix::test
