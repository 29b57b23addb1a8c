// Input overflows of the "ab" method's stream: the overflow run on an injected clock and
// the recovery that restarts the stream.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/clock.h"
#include "engine/capture/capture_internal.h"
#include "capture_support.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count as well: "aa" is
  // found twice in "aaa".
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

const char* kDetected = "[AUTO-RECOVERY] Detected audio overflow - restarting capture stream...";
const char* kRestarted = "[AUTO-RECOVERY] Capture stream restarted successfully";

// Feeds overflow blocks straight into the callback. Time stands still unless a test advances the
// clock, so gaps are exact, and both recovery waits are zero so that the restart follows at once.
class CaptureOverflow : public EngineTest {
 protected:
  common::ManualClock clock{1000.0};
  std::vector<float> block = std::vector<float>(512, 0.25f);

  void SetUp() override {
    EngineTest::SetUp();
    clock.install();
    engine::capture_timing().recovery_delay.store(0.0);
    engine::capture_timing().recovery_pause.store(0.0);
  }
  void overflow() { engine::audio_callback(block.data(), nullptr, 512, nullptr, paInputOverflow); }
};

TEST_F(CaptureOverflow, RunsCountAcrossGapsBelowTheWindowAndRestartAtOne) {
  auto& st = engine::state();
  capture_stdout();
  overflow();  // the first one ever: the initial time stamp lies far in the past
  EXPECT_EQ(st.overflow_count.load(), 1);
  clock.advance(5.0);  // a gap of exactly the window starts a new run
  overflow();
  EXPECT_EQ(st.overflow_count.load(), 1);
  // 4.9 s is below the 5 s window, so this overflow joins the run and the count goes from 1 to 2.
  clock.advance(4.9);
  overflow();
  EXPECT_EQ(st.overflow_count.load(), 2);
  // The stamp is that of the latest overflow, not of the run's first, so the window is measured
  // between neighbours.
  EXPECT_EQ(st.overflow_timestamp.load(), clock.now());
  // A block with other status flags is no overflow.
  engine::audio_callback(block.data(), nullptr, 512, nullptr, paInputUnderflow);
  EXPECT_EQ(st.overflow_count.load(), 2);
  EXPECT_EQ(count_of(stdout_text(), kDetected), 0);
}

TEST_F(CaptureOverflow, TheTenthOverflowOfARunStartsOneRecoveryAndTheEleventhCountsOne) {
  auto& st = engine::state();
  std::vector<std::string> journal;
  std::mutex mu;
  // The recovery works on another thread, so the journal it writes to is shared under `mu`.
  auto stream = std::make_shared<FakeStream>("cap", &journal, &mu);
  st._capture_stream.store(stream);
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = std::make_shared<std::vector<float>>(engine::RING_FRAMES, 0.0f);
  }
  capture_stdout();
  // The nine overflows fall at 0, 4.9 and so on up to 39.2 s. The run is far longer than the
  // window, yet no single gap reaches it.
  for (int i = 0; i < 9; ++i) {
    overflow();
    clock.advance(4.9);
  }
  EXPECT_EQ(st.overflow_count.load(), 9);
  overflow();  // about 44 s after the first
  // Starting the recovery sets the count back to 0, so the same run cannot start a second one.
  EXPECT_EQ(st.overflow_count.load(), 0);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard<std::mutex> lk(mu);
    return journal.size() >= 2;
  }));
  clock.advance(4.9);
  overflow();
  // The gap is again 4.9 s, but counting resumes from 0, which makes this 1 and not 11.
  EXPECT_EQ(st.overflow_count.load(), 1);
  st._capture_stream.store(nullptr);
  std::string out = stdout_text();
  EXPECT_EQ(count_of(out, kDetected), 1) << out;
  {
    std::lock_guard<std::mutex> lk(mu);
    EXPECT_EQ(journal, (std::vector<std::string>{"cap.stop", "cap.start"}));
  }
  // Every overflow block still reached the ring.
  std::lock_guard<std::mutex> lk(st.rb_lock);
  EXPECT_EQ(st.write_pos, 11u * 512u);
}

TEST_F(CaptureOverflow, RecoveryRestartsTheStream) {
  auto& st = engine::state();
  auto stream = std::make_shared<FakeStream>("cap");
  stream->started = true;
  st._capture_stream.store(stream);
  capture_stdout();
  // Called directly with the current run's number, so it runs on the test's thread and its output
  // is complete on return.
  engine::_trigger_recovery(st.run_number.load());
  EXPECT_EQ(stdout_text(), std::string(kRestarted) + "\n");
  EXPECT_TRUE(stream->started.load());
}

TEST_F(CaptureOverflow, RecoveryReportsAFailedRestartAndLeavesTheStreamStopped) {
  auto& st = engine::state();
  auto stream = std::make_shared<FakeStream>("cap");
  stream->started = true;
  // The stop succeeds and the start then throws, so the stream ends up stopped and the error's
  // text is printed.
  stream->fail_start = true;
  stream->fail_start_text = "Error starting stream: Device unavailable";
  st._capture_stream.store(stream);
  capture_stdout();
  engine::_trigger_recovery(st.run_number.load());
  EXPECT_EQ(stdout_text(), "[AUTO-RECOVERY] Failed to restart stream: Error starting stream: Device unavailable\n");
  EXPECT_FALSE(stream->started.load());
}

TEST_F(CaptureOverflow, RecoveryWithoutAStreamOrForAnEndedRunDoesNothing) {
  auto& st = engine::state();
  capture_stdout();
  engine::_trigger_recovery(st.run_number.load());  // stream closed meanwhile
  std::vector<std::string> journal;
  std::mutex mu;
  auto stream = std::make_shared<FakeStream>("cap", &journal, &mu);
  st._capture_stream.store(stream);
  // fetch_add returns the number before the increase, so `old_run` is one behind the state's and
  // the recovery must leave the present stream alone.
  const std::uint64_t old_run = st.run_number.fetch_add(1);  // the engine was restarted
  engine::_trigger_recovery(old_run);
  EXPECT_EQ(stdout_text(), "");
  // An empty journal shows that the stream was not even stopped.
  EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace vorlix::test
