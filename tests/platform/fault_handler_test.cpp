/*
 * Crashes forked child processes on purpose and checks the report that the fault handler writes
 * into a pipe. `in_child` returns the wait status, which shows whether the signal still ended the
 * process, and `drain` then collects the report in the parent. The order is fixed: the child ends,
 * the parent closes its write end, and only then is the pipe read to its end. Inside a child, exit
 * code 3 marks a failed setup, as opposed to death by a signal.
 */
#include "platform/fault_handler.h"

#include "common/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace fh = vorlix::platform::fault_handler;

namespace {

// Runs `body` in a forked child whose standard error is discarded and which dumps no core;
// returns how the child ended (waitpid status).
int in_child(const std::function<void()>& body) {
  // The crash has to happen in a process of its own, or it would take the test runner with it.
  // Only the calling thread survives a fork, so tests that need more threads start them inside
  // `body`.
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    body();
    ::_exit(0);
  }
  // The parent waits here before anything reads the pipe, so a report has to fit into the pipe's
  // buffer. A larger one could leave the child blocked in its write and the parent blocked here.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Reads until end of file, which comes only when every write end is closed. A caller that keeps
// its own `w` open would block here for good. The descriptor is closed too, so it can be drained
// only once.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// There is no destructor: tests close `w` by hand and leave `r` to `drain`. Both stay -1 if the
// pipe cannot be created.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int p[2];
    if (::pipe(p) == 0) r = p[0], w = p[1];
  }
};

// Crashes in a function of its own, so that the report's stack shows more than the handler.
// The faults are the point: the undefined-behaviour checker must let them happen.
__attribute__((noinline, no_sanitize("undefined"))) void crash_with(int sig) {
  switch (sig) {
    case SIGSEGV: {
      // The pointer itself is volatile, so the compiler cannot see that it is null and drop the
      // store.
      volatile int* volatile p = nullptr;
      *p = 1;
      break;
    }
    case SIGFPE: {
      // Volatile operands keep the division from being worked out at compile time; on x86 an
      // integer division by zero then raises SIGFPE.
      volatile int zero = 0, one = 1;
      volatile int x = one / zero;
      (void)x;
      break;
    }
    case SIGILL: __builtin_trap();
    case SIGABRT: std::abort();
    // SIGBUS ends up here, since it has no case of its own.
    default: ::raise(sig);
  }
}

// Recurses until the thread's stack runs out (the test never reaches the end condition).
__attribute__((noinline)) int recurse_deeply(int depth) {
  // The volatile buffer makes each level cost at least 1 KiB, so a stack of 8 MiB is gone before
  // level 8192.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return frame[0];
  // Adding to the result after the call keeps this from being a tail call, which could be turned
  // into a loop that uses no stack.
  return recurse_deeply(depth + 1) + frame[0];
}

int frame_lines(const std::string& report) {
  int n = 0;
  // Counts the stack entries by their "[0x" mark. `++at` steps past the last match, so
  // "[0x1][0x2]" is found at 0 and 5 and gives 2.
  for (size_t at = 0; (at = report.find("[0x", at)) != std::string::npos; ++at) ++n;
  return n;
}

}  // namespace

TEST(FaultHandler, EachFatalSignalWritesAReportAndStillEndsTheProcess) {
  struct Case {
    int sig;
    const char* text;
  };
  const Case cases[] = {{SIGSEGV, "Fatal error: Segmentation fault (SIGSEGV)"},
                        {SIGBUS, "Fatal error: Bus error (SIGBUS)"},
                        {SIGFPE, "Fatal error: Floating-point exception (SIGFPE)"},
                        {SIGILL, "Fatal error: Illegal instruction (SIGILL)"},
                        {SIGABRT, "Fatal error: Aborted (SIGABRT)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Pipe p;
    int status = in_child([&] {
      ::close(p.r);
      // If enabling fails, the child exits with 3 and the status printed below is 768 (3 << 8),
      // not a signal.
      if (!fh::enable(p.w)) ::_exit(3);
      crash_with(c.sig);
    });
    ::close(p.w);
    std::string report = drain(p.r);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the fault takes its normal course; status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    // `rfind` with position 0 can only match at the start, so nothing may precede the headline.
    EXPECT_EQ(report.rfind(c.text, 0), 0u) << report;
    EXPECT_NE(report.find("Current thread "), std::string::npos) << report;
    EXPECT_GE(frame_lines(report), 3) << report;
  }
}

TEST(FaultHandler, ReportsGoWhereTheDescriptorWasLastSwapped) {
  Pipe first, second;
  int status = in_child([&] {
    fh::enable(first.w);
    // Only the target changes here. The handlers stay installed, so the report must leave the
    // first pipe empty.
    fh::set_fd(second.w);
    if (fh::fd() != second.w) ::_exit(3);
    crash_with(SIGSEGV);
  });
  ::close(first.w);
  ::close(second.w);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  EXPECT_EQ(drain(first.r), "");
  EXPECT_NE(drain(second.r).find("Segmentation fault"), std::string::npos);
}

TEST(FaultHandler, EveryThreadIsListedWithItsStack) {
  Pipe p;
  int status = in_child([&] {
    std::atomic<int> ready{0};
    std::thread waiting([&] {
      ::pthread_setname_np(::pthread_self(), "SlotWorker");
      // Counted only after the name is set, so the crash cannot come before the report can show
      // it. The other thread does the same after blocking its signals.
      ++ready;
      // `pause` returns once a handler has run, so the loop puts the thread back to sleep. The
      // threads are not joined, as the crash ends the process first.
      for (;;) ::pause();
    });
    std::thread deaf([&] {
      // A thread that blocks every signal cannot answer; the report says so and goes on.
      sigset_t all;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
      ::pthread_setname_np(::pthread_self(), "DeafThread");
      ++ready;
      for (;;) ::pause();
    });
    while (ready.load() < 2) std::this_thread::yield();
    fh::enable(p.w);
    crash_with(SIGABRT);
  });
  ::close(p.w);
  std::string report = drain(p.r);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  size_t worker = report.find("\"SlotWorker\" (most recent call first):\n");
  ASSERT_NE(worker, std::string::npos) << report;
  // Limits the count to this thread's section. If it is the last one, `after` is npos and the
  // substring runs to the end of the report.
  size_t after = report.find("\nThread ", worker);
  EXPECT_GE(frame_lines(report.substr(worker, after - worker)), 2) << report;
  size_t deaf = report.find("\"DeafThread\" (most recent call first):\n");
  ASSERT_NE(deaf, std::string::npos) << report;
  EXPECT_NE(report.find("did not answer", deaf), std::string::npos) << report;
}

TEST(FaultHandler, AStackOverflowOnAHelperThreadIsReported) {
  Pipe p;
  int status = in_child([&] {
    if (!fh::enable(p.w)) ::_exit(3);
    // A handler cannot run on a stack that is used up. An alternate signal stack is set per
    // thread, so one for the main thread alone would not cover this one.
    vorlix::common::start_thread("DeepRecursion", [] { recurse_deeply(0); });
    // Returning would end the child with status 0, possibly before the helper has overflowed its
    // stack.
    for (;;) ::pause();
  });
  ::close(p.w);
  std::string report = drain(p.r);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  EXPECT_EQ(report.rfind("Fatal error: Segmentation fault (SIGSEGV)", 0), 0u) << report;
  size_t current = report.find("Current thread ");
  ASSERT_NE(current, std::string::npos) << report;
  // The first quote after "Current thread " must open this very name, which ties the overflow to
  // the thread that caused it.
  EXPECT_EQ(report.find("\"DeepRecursion\" (most recent call first):\n"), report.find('"', current)) << report;
  EXPECT_GE(frame_lines(report), 3) << report;
}

TEST(FaultHandler, DisablePutsBackThePreviousHandlers) {
  Pipe p;
  int status = in_child([&] {
    fh::enable(p.w);
    fh::disable();
    // After disabling, the descriptor reads back as -1, so the earlier target is forgotten as
    // well.
    if (fh::is_enabled() || fh::fd() != -1) ::_exit(3);
    crash_with(SIGSEGV);
  });
  ::close(p.w);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  EXPECT_EQ(drain(p.r), "");

  // Without a target the signal still takes its course.
  status = in_child([&] {
    fh::enable(-1);
    crash_with(SIGBUS);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS);
}
