// Small helpers shared by the capture tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vorlix::test {

// Polls `done` every millisecond until it holds or `timeout_s` has passed; its last result.
inline bool wait_for(const std::function<bool()>& done, double timeout_s = 10.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vorlix::test
