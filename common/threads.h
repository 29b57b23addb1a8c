// Background threads with a name, an is-alive flag and a join with a time limit, and an
// event like a one-bit latch that threads can wait on. Every background thread of the
// program starts through start_thread(), which catches whatever escapes the thread's
// function and hands it to the process-wide handler (the engine points it at its crash log).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorlix::common {

class Event {
 public:
  void set();
  void clear();
  bool is_set() const;
  // Waits until the event is set or `timeout_s` seconds have passed; returns is_set().
  // A negative timeout waits without limit.
  bool wait(double timeout_s = -1.0);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  // Written under mu_; is_set() reads it without the mutex, so audio callbacks may test
  // an event without taking a lock.
  std::atomic<bool> flag_{false};
};

class ThreadHandle {
 public:
  const std::string& name() const { return name_; }
  bool is_alive() const { return !done_.load(std::memory_order_acquire); }
  // Waits at most `timeout_s` seconds (forever when negative); true when the thread ended.
  bool join(double timeout_s = -1.0);

 private:
  friend std::shared_ptr<ThreadHandle> start_thread(std::string, std::function<void()>);
  std::string name_;
  std::atomic<bool> done_{false};
  std::mutex mu_;
  std::condition_variable cv_;
};

// What the handler gets for an escaped exception: thread name, the exception's class
// name and its message.
using ThreadErrorHandler =
    std::function<void(const std::string& thread_name, const std::string& type, const std::string& message)>;

// Replaces the process-wide handler (nullptr: print to standard error).
void set_thread_error_handler(ThreadErrorHandler handler);

// Starts a detached background thread; the name is cut to 15 characters for the system.
std::shared_ptr<ThreadHandle> start_thread(std::string name, std::function<void()> fn);

// What every thread that start_thread() starts runs first (after naming itself) and last
// (before it counts as ended), so that a process-wide service can prepare each thread and
// tidy up after it: the fault handler gives each one an alternate signal stack. Either may
// be null. Threads already running keep what they had; later threads use the new hooks.
struct ThreadHooks {
  void (*on_start)() = nullptr;
  void (*on_end)() = nullptr;
};
void set_thread_hooks(ThreadHooks hooks);

// Inside a catch block: the class name of the exception being handled and its message (the
// what() of a std::exception; `if_unknown` for anything else).
std::string current_exception_type_name();
std::string current_exception_message();
std::string current_exception_message(std::string_view if_unknown);

// Reports the exception being handled through the process-wide handler (for callers that
// must catch inside their own loop yet want the same report).
void report_current_exception(const std::string& thread_name);

}  // namespace vorlix::common
