#include "common/clock.h"
#include "common/threads.h"

#include <gtest/gtest.h>

#include <atomic>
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
  std::string got_name, got_type, got_msg;
  Event reported;
  set_thread_error_handler([&](const std::string& n, const std::string& t, const std::string& m) {
    got_name = n;
    got_type = t;
    got_msg = m;
    reported.set();
  });
  auto t = start_thread("ThrowingThreadLongName", [] { throw CustomFailure("boom"); });
  ASSERT_TRUE(t->join(5.0));
  ASSERT_TRUE(reported.wait(5.0));
  EXPECT_EQ(got_name, "ThrowingThreadLongName");
  EXPECT_EQ(got_type, "CustomFailure");
  EXPECT_EQ(got_msg, "boom");
  set_thread_error_handler(nullptr);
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
