#include "platform/fault_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/threads.h"

namespace vorlix::platform::fault_handler {

namespace {

struct Fatal {
  int sig;
  const char* name;
  const char* text;
};
constexpr Fatal kFatal[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating-point exception"}, {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};
constexpr int kFatalCount = sizeof(kFatal) / sizeof(kFatal[0]);

constexpr int kMaxFrames = 64;
constexpr int kMaxThreads = 256;
// How long the faulting thread waits for another thread to write its stack, and for all
// of them together; a thread that blocks signals never answers.
constexpr long kThreadWaitMs = 250;
constexpr long kTotalWaitMs = 2000;
// If the report itself hangs (a lock held by a thread that faulted), the process is
// ended by an alarm after this many seconds rather than left hanging.
constexpr unsigned kReportAlarmS = 10;

std::atomic<int> g_fd{-1};
std::atomic<bool> g_enabled{false};
// The thread that is writing a report (0: none).
std::atomic<pid_t> g_faulting{0};
// The thread asked to write its stack: its id while it is asked, minus its id while it
// writes, 0 when it is done or nobody is asked.
std::atomic<pid_t> g_dump_target{0};

std::mutex g_setup_mu;
struct sigaction g_previous[kFatalCount];
struct sigaction g_previous_dump;
int g_dump_signal = 0;

// ---- alternate signal stacks ------------------------------------------------------------
// A thread that overflows its stack faults on its guard page; the handler can only run,
// and write the report, on a stack of its own. The thread that enables the handler and
// every thread started through the thread helper afterwards get one.

constexpr size_t kAltStackSize = 64 * 1024;

// This thread's alternate stack (with a guard page below it); null when it has none of ours.
thread_local void* t_alt_stack = nullptr;

size_t page_size() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

void give_thread_alt_stack() {
  if (t_alt_stack) return;
  stack_t current{};
  // A stack that someone else set up for this thread stays.
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  const size_t guard = page_size();
  void* mem = ::mmap(nullptr, guard + kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                     -1, 0);
  if (mem == MAP_FAILED) return;
  // An overflow of the handler's own stack faults too, rather than writing over memory.
  ::mprotect(mem, guard, PROT_NONE);
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(mem) + guard;
  ss.ss_size = kAltStackSize;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(mem, guard + kAltStackSize);
    return;
  }
  t_alt_stack = mem;
}

// Before a thread of the helper ends: its alternate stack is switched off and freed.
void drop_thread_alt_stack() {
  if (!t_alt_stack) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  if (::sigaltstack(&off, nullptr) != 0) return;  // still in use: left to the process's end
  ::munmap(t_alt_stack, page_size() + kAltStackSize);
  t_alt_stack = nullptr;
}

void on_helper_thread_start() {
  if (g_enabled.load()) give_thread_alt_stack();
}

pid_t current_tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// ---- async-signal-safe output ----------------------------------------------------------

void put(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}
void put(int fd, const char* s) { put(fd, s, std::strlen(s)); }
void put_number(int fd, long v) {
  char buf[24];
  int i = sizeof buf;
  bool neg = v < 0;
  unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (neg) buf[--i] = '-';
  put(fd, buf + i, sizeof buf - static_cast<size_t>(i));
}

// "<tid> "<name>"" of a thread, its name read from /proc.
void put_thread(int fd, pid_t tid) {
  put_number(fd, tid);
  char path[64] = "/proc/self/task/";
  size_t len = std::strlen(path);
  char digits[16];
  int nd = 0;
  for (long v = tid; v > 0 && nd < 15; v /= 10) digits[nd++] = static_cast<char>('0' + v % 10);
  while (nd > 0) path[len++] = digits[--nd];
  std::memcpy(path + len, "/comm", 6);
  int cfd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (cfd < 0) return;
  char name[32];
  ssize_t n = ::read(cfd, name, sizeof name - 1);
  ::close(cfd);
  if (n <= 0) return;
  while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == '\0')) --n;
  put(fd, " \"");
  put(fd, name, static_cast<size_t>(n));
  put(fd, "\"");
}

void put_stack(int fd) {
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, n, fd);
}

void sleep_ms(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The ids of the process's threads, from /proc/self/task.
int list_threads(pid_t* out, int max) {
  int dfd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  int count = 0;
  alignas(8) char buf[4096];
  for (;;) {
    long n = ::syscall(SYS_getdents64, dfd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name
      unsigned short reclen;
      std::memcpy(&reclen, buf + off + 16, sizeof reclen);
      const char* name = buf + off + 19;
      long tid = 0;
      bool digits = *name != '\0';
      for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') {
          digits = false;
          break;
        }
        tid = tid * 10 + (*p - '0');
      }
      if (digits && count < max) out[count++] = static_cast<pid_t>(tid);
      off += reclen;
    }
  }
  ::close(dfd);
  return count;
}

// Asks one other thread to write its stack and waits for it within the time left.
void dump_other_thread(int fd, pid_t tid, long& budget_ms) {
  put(fd, "\nThread ");
  put_thread(fd, tid);
  put(fd, " (most recent call first):\n");
  if (budget_ms <= 0) {
    put(fd, "  <stack not collected: out of time>\n");
    return;
  }
  g_dump_target.store(tid);
  if (::syscall(SYS_tgkill, ::getpid(), tid, g_dump_signal) != 0) {
    g_dump_target.store(0);
    put(fd, "  <thread has ended>\n");
    return;
  }
  long waited = 0;
  while (g_dump_target.load() != 0 && waited < kThreadWaitMs && waited < budget_ms) {
    sleep_ms(1);
    ++waited;
  }
  budget_ms -= waited;
  pid_t expected = tid;
  if (g_dump_target.compare_exchange_strong(expected, 0)) {
    put(fd, "  <stack not available: the thread did not answer>\n");
    return;
  }
  // The thread is writing: let it finish, within a second.
  for (int i = 0; i < 1000 && g_dump_target.load() != 0; ++i) sleep_ms(1);
  g_dump_target.store(0);
}

void write_report(int fd, const Fatal& f) {
  put(fd, "Fatal error: ");
  put(fd, f.text);
  put(fd, " (");
  put(fd, f.name);
  put(fd, ")\n\nCurrent thread ");
  pid_t self = current_tid();
  put_thread(fd, self);
  put(fd, " (most recent call first):\n");
  put_stack(fd);
  pid_t tids[kMaxThreads];
  int n = list_threads(tids, kMaxThreads);
  long budget = kTotalWaitMs;
  for (int i = 0; i < n; ++i)
    if (tids[i] != self) dump_other_thread(fd, tids[i], budget);
  put(fd, "\n");
}

void restore_default_and_raise(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its handler runs: it arrives, with its default action,
  // as soon as the handler returns (a fault that happened for real happens again then).
  ::raise(sig);
}

void on_fatal(int sig) {
  int saved_errno = errno;
  const Fatal* f = nullptr;
  for (const auto& e : kFatal)
    if (e.sig == sig) f = &e;
  pid_t self = current_tid();
  pid_t none = 0;
  if (!g_faulting.compare_exchange_strong(none, self)) {
    if (none != self) {
      // Another thread is writing its report and will end the process; wait for that.
      for (;;) ::pause();
    }
    // A fault while writing the report: give up on the report.
    restore_default_and_raise(sig);
    return;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGALRM, &dfl, nullptr);
  ::alarm(kReportAlarmS);
  int fd = g_fd.load();
  if (fd >= 0 && f) write_report(fd, *f);
  ::alarm(0);
  errno = saved_errno;
  restore_default_and_raise(sig);
}

// Another thread's answer to the faulting thread: writes its own stack.
void on_dump_request(int) {
  int saved_errno = errno;
  pid_t self = current_tid();
  pid_t expected = self;
  if (g_dump_target.compare_exchange_strong(expected, -self)) {
    int fd = g_fd.load();
    if (fd >= 0) put_stack(fd);
    g_dump_target.store(0);
  }
  errno = saved_errno;
}

}  // namespace

bool enable(int fd, std::string* error) {
  std::lock_guard<std::mutex> lock(g_setup_mu);
  g_fd.store(fd);
  if (g_enabled.load()) return true;
  // backtrace() loads its unwinder on first use; do that now, not inside a handler.
  void* warm[2];
  ::backtrace(warm, 2);

  // Alternate stacks for this thread and for every thread the helper starts from now on,
  // so that a stack overflow can still be reported.
  give_thread_alt_stack();
  common::set_thread_hooks({on_helper_thread_start, drop_thread_alt_stack});

  struct sigaction sa {};
  sa.sa_handler = on_fatal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  for (int i = 0; i < kFatalCount; ++i) {
    if (::sigaction(kFatal[i].sig, &sa, &g_previous[i]) != 0) {
      if (error) *error = std::string("cannot install the handler for ") + kFatal[i].name + ": " + std::strerror(errno);
      for (int j = 0; j < i; ++j) ::sigaction(kFatal[j].sig, &g_previous[j], nullptr);
      return false;
    }
  }
  g_dump_signal = SIGRTMIN + 6;
  struct sigaction dump {};
  dump.sa_handler = on_dump_request;
  sigemptyset(&dump.sa_mask);
  dump.sa_flags = SA_RESTART | SA_ONSTACK;
  ::sigaction(g_dump_signal, &dump, &g_previous_dump);
  g_enabled.store(true);
  return true;
}

void set_fd(int fd) { g_fd.store(fd); }

int fd() { return g_fd.load(); }

void disable() {
  std::lock_guard<std::mutex> lock(g_setup_mu);
  if (!g_enabled.load()) return;
  for (int i = 0; i < kFatalCount; ++i) ::sigaction(kFatal[i].sig, &g_previous[i], nullptr);
  ::sigaction(g_dump_signal, &g_previous_dump, nullptr);
  g_enabled.store(false);
  g_fd.store(-1);
}

bool is_enabled() { return g_enabled.load(); }

}  // namespace vorlix::platform::fault_handler
