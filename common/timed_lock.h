// A plain, non-recursive lock whose wait can be bounded (try_lock_for, try_lock_until), usable
// with std::unique_lock, std::lock_guard and std::condition_variable_any. It stands in for
// std::timed_mutex, whose timed wait ThreadSanitizer does not see (it then reports every
// unlock after one as an unlock of an unlocked mutex).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vorlix::common {

class TimedLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [this] { return !held_; });
    held_ = true;
  }
  bool try_lock() {
    std::lock_guard<std::mutex> lk(mu_);
    if (held_) return false;
    held_ = true;
    return true;
  }
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(std::chrono::steady_clock::now() + wait);
  }
  template <class Clock, class Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_until(lk, deadline, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      held_ = false;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
};

}  // namespace vorlix::common
