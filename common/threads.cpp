/*
 * Runs functions on detached threads and lets others wait for their end through a shared
 * ThreadHandle. A new thread takes a copy of the hooks, runs the function between them, reports an
 * escaped exception, and then marks its handle as done and wakes the joiners. The error handler
 * and the hooks are process-wide, each under its own mutex.
 */
#include "common/threads.h"
#include "common/print_line.h"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <typeinfo>

namespace vorlix::common {

void Event::set() {
  {
    // Without the mutex, a waiter that has just read the flag as false but does not sleep yet
    // would miss the notification.
    std::lock_guard<std::mutex> lk(mu_);
    flag_ = true;
  }
  cv_.notify_all();
}

void Event::clear() {
  std::lock_guard<std::mutex> lk(mu_);
  flag_ = false;
}

bool Event::is_set() const { return flag_.load(std::memory_order_acquire); }

bool Event::wait(double timeout_s) {
  std::unique_lock<std::mutex> lk(mu_);
  if (timeout_s < 0) {
    cv_.wait(lk, [this] { return flag_.load(); });
    return true;
  }
  cv_.wait_for(lk, std::chrono::duration<double>(timeout_s), [this] { return flag_.load(); });
  return flag_.load();
}

// True means that the function has returned and the end hook has run; the detached system thread
// may still be finishing. A thread that joins its own handle without a limit waits forever.
bool ThreadHandle::join(double timeout_s) {
  std::unique_lock<std::mutex> lk(mu_);
  auto done = [this] { return done_.load(std::memory_order_acquire); };
  if (timeout_s < 0) {
    cv_.wait(lk, done);
    return true;
  }
  return cv_.wait_for(lk, std::chrono::duration<double>(timeout_s), done);
}

namespace {
std::mutex& handler_mutex() {
  // Left undeleted on purpose of lifetime: detached threads may still report while the process
  // destroys its static objects.
  static auto* m = new std::mutex;
  return *m;
}
ThreadErrorHandler& handler_slot() {
  static auto* h = new ThreadErrorHandler;
  return *h;
}
}  // namespace

namespace {
std::mutex& hooks_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
ThreadHooks g_hooks;  // under hooks_mutex()

ThreadHooks current_hooks() {
  std::lock_guard<std::mutex> lk(hooks_mutex());
  return g_hooks;
}
}  // namespace

void set_thread_hooks(ThreadHooks hooks) {
  std::lock_guard<std::mutex> lk(hooks_mutex());
  g_hooks = hooks;
}

void set_thread_error_handler(ThreadErrorHandler handler) {
  std::lock_guard<std::mutex> lk(handler_mutex());
  handler_slot() = std::move(handler);
}

std::string current_exception_type_name() {
  std::type_info* t = abi::__cxa_current_exception_type();
  if (!t) return "unknown";
  int status = 0;
  char* dem = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && dem) ? dem : t->name();
  std::free(dem);
  // Only the class name, without its namespaces.
  auto pos = name.rfind("::");
  // In a template's name the last "::" may lie inside the arguments, so such a name stays whole.
  if (pos != std::string::npos && name.find('<') == std::string::npos) name = name.substr(pos + 2);
  return name;
}

std::string current_exception_message() { return current_exception_message("unknown error"); }

std::string current_exception_message(std::string_view if_unknown) {
  try {
    // Rethrows to find the type; with no exception being handled, this ends the process.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(if_unknown);
  }
}

void report_current_exception(const std::string& thread_name) {
  std::string type = current_exception_type_name();
  std::string msg = current_exception_message();
  ThreadErrorHandler h;
  {
    std::lock_guard<std::mutex> lk(handler_mutex());
    // Copied so that the handler runs without the lock and may itself replace the handler.
    h = handler_slot();
  }
  if (h) {
    try {
      h(thread_name, type, msg);
      return;
    } catch (...) {
    }
  }
  print_error_line("Exception in thread " + thread_name + ": " + type + ": " + msg);
}

std::shared_ptr<ThreadHandle> start_thread(std::string name, std::function<void()> fn) {
  auto handle = std::shared_ptr<ThreadHandle>(new ThreadHandle());
  handle->name_ = std::move(name);
  std::thread t([handle, fn = std::move(fn)]() mutable {
    // Linux allows 16 bytes with the terminator and refuses a longer name outright.
    std::string sys_name = handle->name_.substr(0, 15);
    if (!sys_name.empty()) pthread_setname_np(pthread_self(), sys_name.c_str());
    // The end hook of the pair whose start hook ran, even if the hooks change meanwhile.
    const ThreadHooks hooks = current_hooks();
    // The hooks run outside the try, so an exception leaving one would end the process.
    if (hooks.on_start) hooks.on_start();
    try {
      fn();
    } catch (...) {
      report_current_exception(handle->name_);
    }
    fn = nullptr;  // release captures before reporting the end
    if (hooks.on_end) hooks.on_end();
    {
      // Set under the mutex, so that join() cannot miss the wake-up between its test and its
      // sleep.
      std::lock_guard<std::mutex> lk(handle->mu_);
      handle->done_.store(true, std::memory_order_release);
    }
    handle->cv_.notify_all();
  });
  t.detach();
  return handle;
}

}  // namespace vorlix::common
