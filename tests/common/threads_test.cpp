#include "common/clock.h"
#include "common/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vorlix::common;

TEST(Threads, JoinWithTimeoutAndAliveFlag) {
  Event go;
  auto t = start_thread("Worker", [&] { go.wait(5.0); });
  EXPECT_TRUE(t->is_alive());
  EXPECT_FALSE(t->join(0.05));
  go.set();
  EXPECT_TRUE(t->join(5.0));
  EXPECT_FALSE(t->is_alive());
  EXPECT_EQ(t->name(), "Worker");
}

struct CustomFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(Threads, EscapedErrorReachesHandlerWithTypeName) {
  // Shared with the handler, which the thread calls: a failed wait below ends the test first.
  struct Report {
    std::string name, type, msg;
    Event reported;
  };
  auto got = std::make_shared<Report>();
  set_thread_error_handler([got](const std::string& n, const std::string& t, const std::string& m) {
    got->name = n;
    got->type = t;
    got->msg = m;
    got->reported.set();
  });
  struct HandlerReset {
    ~HandlerReset() { set_thread_error_handler(nullptr); }
  } reset;
  auto t = start_thread("ThrowingThreadLongName", [] { throw CustomFailure("boom"); });
  ASSERT_TRUE(t->join(5.0));
  ASSERT_TRUE(got->reported.wait(5.0));
  EXPECT_EQ(got->name, "ThrowingThreadLongName");
  EXPECT_EQ(got->type, "CustomFailure");
  EXPECT_EQ(got->msg, "boom");
}

namespace {
std::mutex g_hook_mu;
std::vector<std::pair<std::string, std::thread::id>> g_hook_calls;
void record(const char* what) {
  std::lock_guard<std::mutex> lk(g_hook_mu);
  g_hook_calls.emplace_back(what, std::this_thread::get_id());
}
}  // namespace

TEST(Threads, HooksRunOnTheNewThreadAroundItsWork) {
  set_thread_hooks({[] { record("start"); }, [] { record("end"); }});
  auto t = start_thread("Hooked", [] {
    record("work");
    throw std::runtime_error("the end hook runs all the same");
  });
  ASSERT_TRUE(t->join(5.0));
  set_thread_hooks({});
  auto quiet = start_thread("Unhooked", [] { record("work"); });
  ASSERT_TRUE(quiet->join(5.0));
  std::lock_guard<std::mutex> lk(g_hook_mu);
  ASSERT_EQ(g_hook_calls.size(), 4u);
  EXPECT_EQ(g_hook_calls[0].first, "start");
  EXPECT_EQ(g_hook_calls[1].first, "work");
  EXPECT_EQ(g_hook_calls[2].first, "end");
  EXPECT_NE(g_hook_calls[0].second, std::this_thread::get_id());
  EXPECT_EQ(g_hook_calls[0].second, g_hook_calls[2].second);
  EXPECT_EQ(g_hook_calls[3].first, "work");
}

TEST(EventTest, SetClearWait) {
  Event e;
  EXPECT_FALSE(e.is_set());
  EXPECT_FALSE(e.wait(0.01));
  std::thread t([&] { e.set(); });
  EXPECT_TRUE(e.wait(5.0));
  t.join();
  e.clear();
  EXPECT_FALSE(e.is_set());
}

TEST(Clock, ManualClockReplacesMonotonic) {
  double real = monotonic();
  {
    ManualClock c(50.0);
    c.install();
    EXPECT_EQ(monotonic(), 50.0);
    c.advance(0.3);
    EXPECT_DOUBLE_EQ(monotonic(), 50.3);
  }
  EXPECT_GE(monotonic(), real);
  EXPECT_GT(wall_time(), 1.7e9);
}
