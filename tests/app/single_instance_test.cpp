#include "app/single_instance.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "app/support/child_process.h"
#include "app/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorlix;
using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::ChildProcess;
using vorlix::testing::instance_helper_path;
using vorlix::testing::slurp;
using vorlix::testing::put;
namespace fs = std::filesystem;

namespace {

fs::path lock_file() { return runtime_file("vorlix.lock"); }

// The id of a process that has ended and been collected.
pid_t dead_pid() {
  pid_t p = ::fork();
  if (p == 0) ::_exit(0);
  ::waitpid(p, nullptr, 0);
  return p;
}

// A helper that holds the guard until its standard input closes.
std::unique_ptr<ChildProcess> start_holder() {
  auto c = std::make_unique<ChildProcess>(std::vector<std::string>{instance_helper_path(), "hold"});
  EXPECT_EQ(c->read_line(), "can_run=1");
  return c;
}

// The helper's answer line, past any report lines it printed first.
std::optional<std::string> answer(ChildProcess& c, const std::string& prefix) {
  while (auto line = c.read_line())
    if (line->rfind(prefix, 0) == 0) return line;
  return std::nullopt;
}

bool ended_by_kill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// Counts the guard's retry waits instead of sleeping; runs `on_wait` at each.
struct RetryCounter {
  int waits = 0;
  explicit RetryCounter(std::function<void(int)> on_wait = nullptr) {
    detail::set_guard_retry_wait([this, on_wait](double seconds) {
      EXPECT_DOUBLE_EQ(seconds, 0.2);
      ++waits;
      if (on_wait) on_wait(waits);
    });
  }
  ~RetryCounter() { detail::set_guard_retry_wait(nullptr); }
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove(lock_file()); }
  // A guard this process won is released, as the program's exit does, so that the next
  // test's helpers can win it.
  void TearDown() override { cleanup(); }
};

}  // namespace

TEST_F(SingleInstanceTest, SecondInstanceIsTurnedAwayAtOnceAndTheFirstCleansUp) {
  auto holder = start_holder();
  EXPECT_EQ(slurp(lock_file()), std::to_string(holder->pid()));
  {
    RetryCounter retries;
    InstanceCheck second = check_single_instance();
    EXPECT_FALSE(second.can_run);
    EXPECT_EQ(second.lock_file, lock_file());
    EXPECT_EQ(retries.waits, 0);
  }
  EXPECT_EQ(slurp(lock_file()), std::to_string(holder->pid()));

  // A separate process is turned away just the same.
  ChildProcess third({instance_helper_path(), "check"});
  EXPECT_EQ(third.read_line(), "can_run=0");

  // Normal exit deletes the lock file; the next start runs and records its own id.
  holder->close_stdin();
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_FALSE(fs::exists(lock_file()));
  InstanceCheck next = check_single_instance();
  EXPECT_TRUE(next.can_run);
  EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()));
  EXPECT_TRUE(check_single_instance().can_run);  // asking again in the same process
}

TEST_F(SingleInstanceTest, StaleLockFileOfAnEndedInstanceIsReplaced) {
  // An owner that is killed leaves its lock file behind, but not the lock.
  auto holder = start_holder();
  ::kill(holder->pid(), SIGKILL);
  holder->wait();
  EXPECT_EQ(slurp(lock_file()), std::to_string(holder->pid()));
  RetryCounter retries;
  EXPECT_TRUE(check_single_instance().can_run);
  EXPECT_EQ(retries.waits, 0);
  EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()));
}

TEST_F(SingleInstanceTest, HolderNotNamedInTheLockFileIsWaitedForTenTimes) {
  auto holder = start_holder();
  put(lock_file(), std::to_string(dead_pid()));
  {
    RetryCounter retries;
    EXPECT_FALSE(check_single_instance().can_run);
    EXPECT_EQ(retries.waits, 10);
  }
  put(lock_file(), "");
  fs::remove(lock_file());  // no lock file at all: the same retries
  {
    // The holder ends during the third wait: the guard passes at that attempt.
    RetryCounter retries([&](int n) {
      if (n == 3) {
        holder->close_stdin();
        holder->wait();
      }
    });
    EXPECT_TRUE(check_single_instance().can_run);
    EXPECT_EQ(retries.waits, 3);
  }
  EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()));
}

TEST_F(SingleInstanceTest, LockFileTextIsReadStrictly) {
  auto holder = start_holder();
  const std::string live = std::to_string(holder->pid());
  const std::string junk[] = {"abc", "", "+" + live, live + "x", "0", "-1", "99999999999", live + " 1"};
  for (const std::string& text : junk) {
    SCOPED_TRACE(text);
    put(lock_file(), text);
    RetryCounter retries;
    EXPECT_FALSE(check_single_instance().can_run);
    EXPECT_EQ(retries.waits, 0);
    EXPECT_EQ(slurp(lock_file()), text);
  }
  put(lock_file(), "  " + live + "\n");
  RetryCounter retries;
  EXPECT_FALSE(check_single_instance().can_run);
  EXPECT_EQ(retries.waits, 0);
}

TEST_F(SingleInstanceTest, ExitLeavesALockFileThatAnotherInstanceRewrote) {
  auto holder = start_holder();
  put(lock_file(), "424242");
  holder->close_stdin();
  EXPECT_EQ(holder->wait(), 0);
  EXPECT_EQ(slurp(lock_file()), "424242");
}

TEST_F(SingleInstanceTest, ForceCloseHitsOnlyThisProgramOfThisUser) {
  auto holder = start_holder();
  // Another copy of the program closes it.
  ChildProcess killer({instance_helper_path(), "kill", std::to_string(holder->pid())});
  EXPECT_EQ(answer(killer, "closed="), "closed=1");
  EXPECT_TRUE(ended_by_kill(holder->wait()));

  // A planted id of some other program: refused, and that program lives on.
  ChildProcess sleeper({"/bin/sleep", "600"});
  ChildProcess refuser({instance_helper_path(), "kill", std::to_string(sleeper.pid())});
  EXPECT_EQ(answer(refuser, "closed="), "closed=0");
  EXPECT_TRUE(platform::pid_alive(sleeper.pid()));

  // This test program is not the helper either.
  ChildProcess idle({instance_helper_path(), "idle"});
  EXPECT_EQ(idle.read_line(), "ready");
  EXPECT_FALSE(kill_instance_by_pid(idle.pid()));
  EXPECT_TRUE(platform::pid_alive(idle.pid()));

  // Ids that mean "many processes" or this process are never signalled.
  for (long long pid : {0LL, -1LL, static_cast<long long>(::getpid()), 1LL << 40}) EXPECT_FALSE(kill_instance_by_pid(pid));

  // Nothing left to close counts as closed.
  EXPECT_TRUE(kill_instance_by_pid(dead_pid()));
}

TEST_F(SingleInstanceTest, ForceCloseRefusesTheSameProgramOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  ChildProcess other({instance_helper_path(), "idle"}, ChildProcess::Options{"/", uid_t{65534}});
  ASSERT_EQ(other.read_line(), "ready");
  ChildProcess refuser({instance_helper_path(), "kill", std::to_string(other.pid())});
  EXPECT_EQ(answer(refuser, "closed="), "closed=0");
  EXPECT_TRUE(platform::pid_alive(other.pid()));
}

TEST(Process, ParsePidTakesDigitsOnly) {
  EXPECT_EQ(platform::parse_pid("1234"), 1234);
  EXPECT_EQ(platform::parse_pid(" \t1234\r\n"), 1234);
  EXPECT_EQ(platform::parse_pid("2147483647"), 2147483647);
  for (const char* bad : {"", "  ", "0", "-5", "+5", "12 34", "1_000", "0x10", "2147483648", "12a", "١٢"})
    EXPECT_EQ(platform::parse_pid(bad), std::nullopt) << bad;
}

TEST(Process, ZombieCountsAsEnded) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Not collected yet: the process stays as a zombie until waitpid.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform::pid_alive(child) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(platform::pid_alive(child));
  EXPECT_EQ(::kill(child, 0), 0);  // the id still exists
  EXPECT_TRUE(kill_instance_by_pid(child));
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(platform::pid_alive(::getpid()));
  EXPECT_FALSE(platform::pid_alive(0));
}

TEST(RuntimeFolder, PrivateFolderOrAFolderOfOurOwn) {
  const std::string saved = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(platform::runtime_dir(), fs::path(saved));
  fs::path cache = std::getenv("XDG_CACHE_HOME");
  fs::path own = cache / "Vorlix" / "run";
  // Unset, relative, or open to others: the runtime folder is not used.
  fs::path open_dir = fs::path(saved).parent_path() / "open_runtime";
  fs::create_directories(open_dir);
  fs::permissions(open_dir, fs::perms::all, fs::perm_options::replace);
  for (const std::string& value : {std::string(), std::string("relative/dir"), open_dir.string()}) {
    if (value.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    }
    EXPECT_EQ(platform::runtime_dir(), own) << value;
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A folder of ours that was left open is closed again.
  fs::permissions(own, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(platform::runtime_dir(), own);
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
