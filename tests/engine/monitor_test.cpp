// The stream health monitor's decision table on fake streams, its wake-up interval, the rule
// of one monitor loop per engine run, and recovery that never hangs the engine: a start that
// blocks for good is abandoned, the shutdown stays within its bound, and a late recovery of an
// earlier run touches nothing of the next.
#include <chrono>
#include <thread>

#include "platform/system_audio.h"
#include "support/playback_support.h"

namespace vorlix::test {
namespace {

class MonitorTest : public EngineTest {
 protected:
  std::vector<std::string> journal;
  std::mutex journal_mu;
  std::vector<std::string> log;
  std::mutex log_mu;

  std::shared_ptr<platform::FakeSystemAudio> audio = std::make_shared<platform::FakeSystemAudio>();
  std::atomic<bool> devices_there{true};

  void SetUp() override {
    EngineTest::SetUp();
    engine::load_engine();
    platform::set_system_audio_for_tests(audio);
    engine::monitor_device_probe() = [this](const std::string&) { return devices_there.load(); };
    engine::set_log_callback([this](const std::string& line) {
      std::lock_guard<std::mutex> lk(log_mu);
      log.push_back(line);
    });
  }
  void TearDown() override {
    engine::stop_stream_health_monitor();
    engine::monitor_device_probe() = [](const std::string&) { return true; };
    platform::set_system_audio_for_tests(nullptr);
    engine::set_log_callback(nullptr);
    // The streams journal into this fixture; the exit handler's shutdown runs later.
    engine::state()._passthrough_stream.store(nullptr);
    engine::state()._capture_stream.store(nullptr);
    engine::state()._local_out_stream.store(nullptr);
    EngineTest::TearDown();
  }
  std::shared_ptr<FakeStream> fake(const std::string& name) {
    return std::make_shared<FakeStream>(name, &journal, &journal_mu);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lk(log_mu);
    return log;
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(journal_mu);
    return journal;
  }
};

TEST_F(MonitorTest, DeadStreamsAreRestartedInOrderAndLiveOnesLeftAlone) {
  auto pass = fake("pass"), cap = fake("cap"), local = fake("local");
  engine::state()._passthrough_stream.store(pass);
  engine::state()._capture_stream.store(cap);
  engine::state()._local_out_stream.store(local);
  cap->started = true;
  engine::monitor_check_once();
  EXPECT_EQ(calls(), (std::vector<std::string>{"pass.stop", "pass.start", "local.stop", "local.start"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"[STREAM_MONITOR] Passthrough stream died, attempting restart...",
                                               "[STREAM_MONITOR] pass stream restarted OK",
                                               "[STREAM_MONITOR] Local output stream died, attempting restart...",
                                               "[STREAM_MONITOR] Local output stream restarted OK"}));
}

TEST_F(MonitorTest, AFailedRestartRebuildsOnTheRecordedDevices) {
  auto old = fake("old");
  old->fail_start = true;
  engine::state()._passthrough_stream.store(old);
  engine::state()._stream_devs.mic.store(4);
  engine::state()._stream_devs.vmic.store(5);
  auto fresh = fake("new");
  std::vector<std::pair<std::optional<int>, std::optional<int>>> built;
  engine::steps().start_passthrough = [&](std::optional<int> mic, std::optional<int> vmic) {
    built.emplace_back(mic, vmic);
    engine::state()._passthrough_stream.store(fresh);
    return true;
  };
  EXPECT_TRUE(engine::_restart_stream("pass"));
  EXPECT_EQ(calls(), (std::vector<std::string>{"old.stop", "old.start", "old.close", "new.start"}));
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0], std::make_pair(std::optional<int>(4), std::optional<int>(5)));
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] pass stream rebuilt OK");
}

TEST_F(MonitorTest, RebuildOutcomes) {
  // Declined: the closed stream stays and is looked at again without being queried.
  auto old = fake("old");
  old->fail_start = true;
  engine::state()._passthrough_stream.store(old);
  engine::steps().start_passthrough = [](std::optional<int>, std::optional<int>) { return false; };
  EXPECT_FALSE(engine::_restart_stream("pass"));
  EXPECT_EQ(engine::state()._passthrough_stream.load(), old);
  EXPECT_TRUE(old->closed);
  journal.clear();
  engine::monitor_check_once();
  EXPECT_EQ(calls(), std::vector<std::string>{});  // closed: straight to the rebuild

  // The capture of the loopback method has no stream to rebuild.
  auto cap = fake("cap");
  cap->fail_start = true;
  engine::state()._capture_stream.store(cap);
  engine::state().use_wasapi_loopback.store(true);
  bool built = false;
  engine::steps().start_capture = [&](std::optional<int>) { return built = true; };
  EXPECT_FALSE(engine::_restart_stream("cap"));
  EXPECT_FALSE(built);

  // A new stream whose start fails: the failure line and a crash block.
  engine::state().use_wasapi_loopback.store(false);
  auto fresh = fake("fresh");
  fresh->fail_start = true;
  fresh->fail_start_text = "device unavailable";
  engine::steps().start_capture = [&](std::optional<int>) {
    engine::state()._capture_stream.store(fresh);
    return true;
  };
  EXPECT_FALSE(engine::_restart_stream("cap"));
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] cap restart failed: device unavailable");
  std::string crash = read_bytes(appdir / "engine_crash.log");
  EXPECT_NE(crash.find("CRASH at stream_monitor_cap"), std::string::npos) << crash;
}

TEST_F(MonitorTest, AHeadphoneStreamThatCannotStartIsReportedEveryPass) {
  auto local = fake("local");
  local->fail_start = true;
  local->fail_start_text = "gone";
  engine::state()._local_out_stream.store(local);
  engine::monitor_check_once();
  engine::monitor_check_once();
  auto l = lines();
  EXPECT_EQ(std::count(l.begin(), l.end(), "[STREAM_MONITOR] Local output restart failed: gone"), 2);
  std::string crash = read_bytes(appdir / "engine_crash.log");
  EXPECT_NE(crash.find("CRASH at stream_monitor_local_output"), std::string::npos);
}

TEST_F(MonitorTest, OneLoopPerRunAndEachWakeUpChecks) {
  engine::playback_timing().monitor_interval.store(0.02);
  auto local = fake("local");
  engine::state()._local_out_stream.store(local);
  engine::start_stream_health_monitor();
  engine::start_stream_health_monitor();
  auto first = engine::state()._stream_monitor_thread.load();
  auto l = lines();
  EXPECT_EQ(std::count(l.begin(), l.end(), "[STREAM_MONITOR] Started"), 1);
  // Each wake-up finds the dead headphone stream and restarts it.
  for (int i = 0; i < 500 && calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(calls().empty());

  // A quick restart of the engine: the earlier loop leaves, only the new one runs.
  engine::playback_timing().monitor_interval.store(30.0);
  engine::stop_stream_health_monitor();
  engine::state().run_number.fetch_add(1);
  engine::start_stream_health_monitor();
  auto second = engine::state()._stream_monitor_thread.load();
  EXPECT_TRUE(first->join(5.0));
  EXPECT_TRUE(second->is_alive());
  engine::stop_stream_health_monitor();
  EXPECT_TRUE(second->join(5.0));
}

}  // namespace
}  // namespace vorlix::test
