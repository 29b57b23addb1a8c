// The stream health monitor's decision table on fake streams, its wake-up interval, the rule
// of one monitor loop per engine run, and recovery that never hangs the engine: a start that
// blocks for good is abandoned, the shutdown stays within its bound, and a late recovery of an
// earlier run touches nothing of the next.
#include <chrono>
#include <functional>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "../capture/capture_support.h"
#include "common/clock.h"
#include "engine/streams/device_resolution.h"
#include "engine/streams/monitor_internal.h"
#include "platform/system_audio.h"
#include "engine/support/playback_support.h"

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
    // The checks these tests make build a dead stream at once, whatever nudged the monitor.
    engine::playback_timing().settle.store(0.0);
    // And a failed rebuild is tried again at the next check (BackOff below times it).
    engine::monitor_timing().backoff_first.store(0.0);
    // Builders that open nothing, unless a test gives its own.
    engine::steps().start_local_output = [](std::optional<int>) { return false; };
    engine::steps().start_microphone = [](std::optional<int>) { return false; };
    // The cable's stream too: the monitor builds one that is missing while the pass-through is
    // on, and the real builder would open the devices at every check.
    engine::steps().start_passthrough = [](std::optional<int>, std::optional<int>) { return false; };
    // The microphone's stream runs: the tests look at the other streams.
    auto mic = std::make_shared<FakeStream>("mic");
    mic->started = true;
    engine::state()._mic_stream.store(mic);
    engine::set_log_callback([this](const std::string& line) {
      std::lock_guard<std::mutex> lk(log_mu);
      log.push_back(line);
    });
  }
  void TearDown() override {
    engine::stop_stream_health_monitor();
    // The loop only learns of the stop at its next wake-up: a check it has in hand still calls
    // the probe and the builders that are put back below.
    if (engine::ThreadPtr loop = engine::state()._stream_monitor_thread.load()) {
      EXPECT_TRUE(loop->join(10.0));
    }
    // A recovery or give-up thread still at work would reach into the state taken down below.
    EXPECT_TRUE(engine::monitor_side_threads_ended(10.0));
    engine::monitor_device_probe() = [](const std::string&) { return true; };
    platform::set_system_audio_for_tests(nullptr);
    engine::set_log_callback(nullptr);
    // The streams journal into this fixture; the exit handler's shutdown runs later.
    engine::state()._passthrough_stream.store(nullptr);
    engine::state()._mic_stream.store(nullptr);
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
  long count_calls(const std::string& call) {
    auto c = calls();
    return std::count(c.begin(), c.end(), call);
  }
  // A given-up stream is stopped and closed on a thread of its own: waits for its close.
  bool closed_aside(const std::shared_ptr<FakeStream>& s) {
    for (int i = 0; i < 1000 && !s->closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return s->closed;
  }
  // A builder of `which` that stores `fresh` (and starts it, as the headphones' builder does).
  void build_with(const std::string& which, std::shared_ptr<FakeStream> fresh) {
    if (which == "pass") {
      engine::steps().start_passthrough = [fresh](std::optional<int>, std::optional<int>) {
        engine::state()._passthrough_stream.store(fresh);
        return true;
      };
    } else if (which == "local") {
      engine::steps().start_local_output = [fresh](std::optional<int>) {
        engine::state()._local_out_stream.store(fresh);
        fresh->start();
        return true;
      };
    }
  }
};

TEST_F(MonitorTest, DeadStreamsAreGivenUpAndBuiltAgainInOrderAndLiveOnesLeftAlone) {
  auto pass = fake("pass"), cap = fake("cap"), local = fake("local");
  auto pass2 = fake("pass2"), local2 = fake("local2");
  engine::state()._passthrough_stream.store(pass);
  engine::state()._capture_stream.store(cap);
  engine::state()._local_out_stream.store(local);
  engine::state()._stream_devs.mic.store(4);
  engine::state()._stream_devs.vmic.store(5);
  cap->started = true;
  std::vector<std::pair<std::optional<int>, std::optional<int>>> built;
  engine::steps().start_passthrough = [&](std::optional<int> mic, std::optional<int> vmic) {
    built.emplace_back(mic, vmic);
    engine::state()._passthrough_stream.store(pass2);
    return true;
  };
  build_with("local", local2);
  engine::monitor_check_once();
  EXPECT_EQ(lines(), (std::vector<std::string>{"[STREAM_MONITOR] Passthrough stream died, attempting restart...",
                                               "[STREAM_MONITOR] pass stream rebuilt OK",
                                               "[STREAM_MONITOR] Local output stream died, attempting restart...",
                                               "[STREAM_MONITOR] Local output stream rebuilt OK"}));
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0], std::make_pair(std::optional<int>(4), std::optional<int>(5)));
  EXPECT_EQ(engine::state()._passthrough_stream.load(), pass2);
  EXPECT_EQ(engine::state()._local_out_stream.load(), local2);
  EXPECT_TRUE(pass2->started && local2->started);
  // The dead ones are never started again (their connection is gone): closed aside.
  EXPECT_TRUE(closed_aside(pass) && closed_aside(local));
  EXPECT_EQ(count_calls("pass.start") + count_calls("local.start"), 0);
  EXPECT_EQ(count_calls("cap.stop") + count_calls("cap.start") + count_calls("cap.close"), 0);
}

TEST_F(MonitorTest, RebuildOutcomes) {
  // Declined: the given-up stream stays the handle and is looked at again without a query.
  auto old = fake("old");
  engine::state()._passthrough_stream.store(old);
  int builds = 0;
  engine::steps().start_passthrough = [&](std::optional<int>, std::optional<int>) {
    ++builds;
    return false;
  };
  EXPECT_FALSE(engine::_restart_stream("pass"));
  EXPECT_EQ(engine::state()._passthrough_stream.load(), old);
  EXPECT_TRUE(closed_aside(old));
  engine::monitor_check_once();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(count_calls("old.start"), 0);

  // The capture of the loopback method has no stream to rebuild.
  auto cap = fake("cap");
  engine::state()._capture_stream.store(cap);
  engine::state().use_wasapi_loopback.store(true);
  bool built = false;
  engine::steps().build_capture_stream = [&](std::optional<int>) { return built = true; };
  EXPECT_FALSE(engine::_restart_stream("cap"));
  EXPECT_FALSE(built);

  // A new stream whose start fails: the failure line and a crash block, once; it is tried
  // again at every check until it runs.
  engine::state().use_wasapi_loopback.store(false);
  std::vector<std::shared_ptr<FakeStream>> made;
  engine::steps().build_capture_stream = [&](std::optional<int>) {
    made.push_back(fake("fresh"));
    made.back()->fail_start = true;
    made.back()->fail_start_text = "device unavailable";
    engine::state()._capture_stream.store(made.back());
    return true;
  };
  EXPECT_FALSE(engine::_restart_stream("cap"));
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] cap restart failed: device unavailable");
  std::string crash = read_bytes(appdir / "engine_crash.log");
  EXPECT_NE(crash.find("CRASH at stream_monitor_cap"), std::string::npos) << crash;
  const std::size_t told = lines().size();
  engine::monitor_check_once();
  engine::monitor_check_once();
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(lines().size(), told);
  made.clear();
  engine::steps().build_capture_stream = [&](std::optional<int>) {
    made.push_back(fake("works"));
    engine::state()._capture_stream.store(made.back());
    return true;
  };
  engine::monitor_check_once();
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] cap stream rebuilt OK");
}

TEST_F(MonitorTest, AStreamThatCannotComeBackIsRetriedAtEveryCheckToldOnceAndWhenItIsBack) {
  struct Case {
    const char* which;
    std::vector<std::string> told;  // the lines of three failed checks
    std::string back;
  };
  const Case cases[] = {
      // A dead headphone stream: the monitor's line and its builder's, once.
      {"local",
       {"[STREAM_MONITOR] Local output stream died, attempting restart...", "[ERROR] Local output stream failed: gone"},
       "[STREAM_MONITOR] Local output stream rebuilt OK"},
      // A microphone that could not be opened at the start (which said why): one line.
      {"mic", {"[STREAM_MONITOR] Microphone stream missing, attempting to open it..."},
       "[STREAM_MONITOR] mic stream rebuilt OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    const bool mic = std::string(c.which) == "mic";
    auto pass = fake("pass"), local = fake("local");
    pass->started = true;
    engine::state()._passthrough_stream.store(pass);
    if (mic) {
      engine::state()._mic_stream.store(nullptr);
      local->started = true;
    }
    engine::state()._local_out_stream.store(local);
    {
      std::lock_guard<std::mutex> lk(log_mu);
      log.clear();
    }
    int tries = 0;
    engine::steps().start_local_output = [&](std::optional<int>) {
      ++tries;
      engine::_elog("[ERROR] Local output stream failed: gone");
      engine::state()._local_out_stream.store(nullptr);
      return false;
    };
    engine::steps().start_microphone = [&](std::optional<int>) {
      ++tries;
      engine::_elog("[ERROR] Microphone stream failed: gone");
      return false;
    };
    for (int i = 0; i < 3; ++i) engine::monitor_check_once();
    EXPECT_EQ(tries, 3);
    if (!mic) {
      EXPECT_EQ(engine::state()._local_out_stream.load(), local);  // still watched
    }
    EXPECT_EQ(lines(), c.told);

    auto fresh = fake(std::string(c.which) + "2");
    if (mic) {
      engine::steps().start_microphone = [fresh](std::optional<int>) {
        engine::state()._mic_stream.store(fresh);
        return true;
      };
    } else {
      build_with("local", fresh);
    }
    engine::monitor_check_once();
    engine::monitor_check_once();  // running: nothing more to tell
    std::vector<std::string> all = c.told;
    all.push_back(c.back);
    EXPECT_EQ(lines(), all);
    EXPECT_TRUE(fresh->started);
  }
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

namespace vorlix::test {
namespace {

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
bool eventually(F&& f, double seconds = 5.0) {
  for (int i = 0; i < seconds * 200; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

bool has_line(const std::vector<std::string>& l, const std::string& text) {
  return std::find(l.begin(), l.end(), text) != l.end();
}

TEST_F(MonitorTest, AStartThatNeverReturnsIsAbandonedAndTheNextCheckRebuilds) {
  engine::playback_timing().restart_timeout.store(0.2);
  common::Event release;
  auto old = fake("old");
  engine::state()._passthrough_stream.store(old);
  auto fresh = fake("new");
  fresh->on_start = [&] { release.wait(30); };
  build_with("pass", fresh);
  auto t0 = std::chrono::steady_clock::now();
  engine::monitor_check_once();
  EXPECT_LT(since(t0), 2.0);
  EXPECT_TRUE(has_line(lines(), "[STREAM_MONITOR] pass restart did not return within 0.2 s; abandoned, retried at the next check"));
  EXPECT_EQ(count_calls("new.start"), 1);

  // The abandoned stream counts as dead without a query and is not touched again: rebuilt.
  auto next = fake("next");
  build_with("pass", next);
  engine::monitor_check_once();
  EXPECT_EQ(count_calls("next.start"), 1);
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] pass stream rebuilt OK");
  EXPECT_EQ(engine::state()._passthrough_stream.load(), next);

  // Nothing stops or closes the stream under its start that has not returned.
  EXPECT_EQ(count_calls("new.stop") + count_calls("new.close"), 0);

  // The start returns at last: the stream it started is not the one in use, so it is closed.
  const std::size_t before = lines().size();
  release.set();
  EXPECT_TRUE(eventually([&] { return fresh->closed.load(); }));
  EXPECT_EQ(engine::state()._passthrough_stream.load(), next);
  EXPECT_FALSE(next->closed);
  EXPECT_EQ(count_calls("old.start"), 0);
  EXPECT_EQ(lines().size(), before);  // no late "rebuilt OK"
  // The dead stream given up at the first check journals its close into this fixture.
  EXPECT_TRUE(closed_aside(old));
}

// The hang seen on the virtual devices: the monitor's restart blocked for good inside a start
// (and a stop of that stream waits for it, as PortAudio's does). The shutdown still ends
// within its waits, and the recovery, when it returns at last, touches nothing of the next run.
TEST_F(MonitorTest, ShutdownEndsWithinItsBoundWhileARecoveryBlocksInAStart) {
  engine::playback_timing().monitor_interval.store(0.02);
  engine::playback_timing().restart_timeout.store(60.0);  // the monitor still waits for it
  engine::state().timing.streams_lock_wait.store(0.3);
  engine::state().timing.stream_close_wait.store(0.3);
  common::Event release;
  std::atomic<bool> in_start{false};
  engine::state()._passthrough_stream.store(fake("dead"));
  auto old = fake("old");
  old->on_start = [&] {
    in_start = true;
    release.wait(60);
  };
  old->on_stop = [&] {
    if (in_start) release.wait(60);
  };
  build_with("pass", old);
  const StreamMonitorRun run;  // the shutdown below stops it
  ASSERT_TRUE(eventually([&] { return in_start.load(); }));

  capture_stdout();
  auto t0 = std::chrono::steady_clock::now();
  engine::shutdown_engine();
  const double took = since(t0);
  std::string out = stdout_text();
  EXPECT_NE(out.find("[ENGINE] A stream did not stop within the shutdown's wait; it is left to end by itself"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[ENGINE] Shutdown complete"), std::string::npos) << out;
  // The waits of the shutdown: the hotkeys' (0 here), the streams lock's, the streams' and
  // PortAudio's terminate; a few seconds more for the library's own work.
  const double bound = engine::state().timing.hotkey_release_wait.load() + 0.3 + 0.3 + pa::terminate_wait() + 3.0;
  EXPECT_LT(took, bound);
  EXPECT_EQ(engine::state()._passthrough_stream.load(), nullptr);

  // The next run starts; then the blocked start returns.
  engine::state().run_number.fetch_add(1);
  auto next = fake("next");
  engine::state()._passthrough_stream.store(next);
  const std::size_t before = lines().size();
  release.set();
  auto closes = [&] {
    auto c = calls();
    return std::count(c.begin(), c.end(), "old.close");
  };
  EXPECT_TRUE(eventually([&] { return closes() >= 2; }));  // by the shutdown and by the recovery
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const auto& c : calls()) EXPECT_EQ(c.rfind("next.", 0), std::string::npos) << c;
  EXPECT_EQ(engine::state()._passthrough_stream.load(), next);
  EXPECT_EQ(lines().size(), before);
}

// A rebuild holds _streams_lock while its builder opens the new stream; a builder that does
// not return keeps the shutdown waiting no longer than streams_lock_wait.
TEST_F(MonitorTest, ShutdownGoesOnWhenARebuildHoldsTheStreamsLock) {
  engine::playback_timing().restart_timeout.store(60.0);
  engine::state().timing.streams_lock_wait.store(0.3);
  common::Event release;
  std::atomic<bool> building{false};
  auto old = fake("old");
  old->fail_start = true;
  engine::state()._passthrough_stream.store(old);
  engine::steps().start_passthrough = [&](std::optional<int>, std::optional<int>) {
    building = true;
    release.wait(60);
    return false;
  };
  std::thread check([] { engine::monitor_check_once(); });
  ASSERT_TRUE(eventually([&] { return building.load(); }));
  capture_stdout();
  auto t0 = std::chrono::steady_clock::now();
  engine::shutdown_engine();
  const double took = since(t0);
  std::string out = stdout_text();
  EXPECT_NE(out.find("[ENGINE] Shutdown complete"), std::string::npos);
  EXPECT_LT(took, 0.3 + engine::state().timing.stream_close_wait.load() + pa::terminate_wait() + 3.0);
  release.set();
  check.join();
}

TEST_F(MonitorTest, AStreamWhoseDeviceIsGoneWaitsForItAndIsBuiltAgainWhenItIsBack) {
  auto pass = fake("pass");
  engine::state()._passthrough_stream.store(pass);
  auto fresh = fake("fresh");
  build_with("pass", fresh);
  devices_there = false;
  engine::monitor_check_once();
  engine::monitor_check_once();
  EXPECT_EQ(calls(), std::vector<std::string>{});  // nothing opened or started while the device is missing
  EXPECT_EQ(lines(), (std::vector<std::string>{"[STREAM_MONITOR] Passthrough stream died, attempting restart...",
                                               "[STREAM_MONITOR] pass device not available; waiting for it to return"}));
  devices_there = true;
  engine::monitor_check_once();
  EXPECT_EQ(count_calls("fresh.start"), 1);
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] pass stream rebuilt OK");
  EXPECT_TRUE(closed_aside(pass));
}

// A stream can stay active while its callback no longer runs: one whose blocks stood still
// for half a second or more between checks is built again, and a short gap between two quick
// checks, or a callback that goes on, is no death.
TEST_F(MonitorTest, AStreamWhoseCallbackStandsStillIsGivenUpAndRebuiltAtOnce) {
  auto pass = fake("pass");
  pass->started = true;
  pass->block_count = 10;
  engine::state()._passthrough_stream.store(pass);
  auto fresh = fake("fresh");
  engine::steps().start_passthrough = [&](std::optional<int>, std::optional<int>) {
    engine::state()._passthrough_stream.store(fresh);
    return true;
  };
  engine::monitor_check_once();
  engine::monitor_check_once();  // 0 s later: too soon to tell
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  pass->block_count = 40;
  engine::monitor_check_once();  // it went on
  EXPECT_TRUE(calls().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  engine::monitor_check_once();  // stood still since the last check
  // No start on the hung stream: a new one runs, and the old one is stopped and closed aside.
  for (int i = 0; i < 200 && calls().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto c = calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "pass.start"), 0);
  EXPECT_EQ(std::count(c.begin(), c.end(), "fresh.start"), 1);
  EXPECT_EQ(std::count(c.begin(), c.end(), "pass.close"), 1);
  EXPECT_EQ(engine::state()._passthrough_stream.load(), fresh);
  EXPECT_EQ(lines(), (std::vector<std::string>{"[STREAM_MONITOR] Passthrough stream died, attempting restart...",
                                               "[STREAM_MONITOR] pass stream rebuilt OK"}));
}

TEST_F(MonitorTest, GrowingUnderflowAndOverflowFlagsAreLogged) {
  auto pass = fake("pass");
  pass->started = true;
  engine::state()._passthrough_stream.store(pass);
  engine::monitor_check_once();
  EXPECT_TRUE(lines().empty());
  pa::FlagCounts f;
  f.output_underflow = 3;
  pass->set_flags(f);
  engine::monitor_check_once();
  engine::monitor_check_once();  // unchanged: nothing more
  f.output_underflow = 5;
  f.input_overflow = 1;
  pass->set_flags(f);
  engine::monitor_check_once();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[STREAM_MONITOR] pass stream flags: input underflow 0, input overflow 0, "
                         "output underflow 3 (+3), output overflow 0",
                         "[STREAM_MONITOR] pass stream flags: input underflow 0, input overflow 1 (+1), "
                         "output underflow 5 (+2), output overflow 0"}));
  EXPECT_TRUE(calls().empty());  // alive throughout
}

TEST_F(MonitorTest, TheMonitorGuardsTheStreamsDevicesAndLogsALoss) {
  engine::playback_timing().monitor_interval.store(30.0);
  engine::start_stream_health_monitor();
  ASSERT_TRUE(audio->guarding());
  audio->report_loss(platform::StreamDeviceLoss{true, "vorlix_cable"});
  EXPECT_TRUE(has_line(lines(), "[STREAM_MONITOR] Playback device vorlix_cable was removed: our stream on it was "
                                "stopped instead of moving to another device"));
}

TEST_F(MonitorTest, ARebuiltStreamTheServerLinkedElsewhereIsClosedNotCountedAndBuiltAgain) {
  auto old = fake("old");
  engine::state()._passthrough_stream.store(old);
  engine::state()._stream_devs.vmic.store(pa::server_device_index("vorlix_cable", false));
  auto landed = fake("landed");
  build_with("pass", landed);
  audio->set_placement({platform::StreamPlacement::Kind::elsewhere, "vorlix_speakers"});
  engine::monitor_check_once();
  EXPECT_TRUE(has_line(lines(), "[STREAM_MONITOR] pass stream was linked to vorlix_speakers instead of vorlix_cable; "
                                "closed, opened again at the next check"));
  EXPECT_FALSE(has_line(lines(), "[STREAM_MONITOR] pass stream rebuilt OK"));
  EXPECT_TRUE(engine::stream_health().cable_down);
  EXPECT_TRUE(closed_aside(landed));

  // At the next check it lands on its own device.
  auto home = fake("home");
  build_with("pass", home);
  audio->set_placement({platform::StreamPlacement::Kind::on_device, "vorlix_cable"});
  engine::monitor_check_once();
  EXPECT_EQ(lines().back(), "[STREAM_MONITOR] pass stream rebuilt OK");
  EXPECT_FALSE(engine::stream_health().cable_down);
  EXPECT_EQ(engine::state()._passthrough_stream.load(), home);
  EXPECT_FALSE(home->closed);

  // A stream the guard ended while it was being built (its place unknown afterwards) is no
  // rebuilt stream either.
  engine::state()._passthrough_stream.store(fake("dead"));
  auto killed = fake("killed");
  engine::steps().start_passthrough = [&](std::optional<int>, std::optional<int>) {
    engine::state()._passthrough_stream.store(killed);
    audio->report_loss(platform::StreamDeviceLoss{true, "vorlix_cable", true});
    return true;
  };
  const StreamMonitorRun run;  // the guard's handler is the monitor's
  engine::playback_timing().monitor_interval.store(60.0);
  audio->set_placement({});
  const std::size_t told = lines().size();
  engine::monitor_check_once();
  const auto all = lines();
  const std::vector<std::string> after(all.begin() + static_cast<long>(told), all.end());
  EXPECT_TRUE(has_line(after, "[STREAM_MONITOR] Playback stream for vorlix_cable was linked to another device: "
                              "stopped, to be opened again on its own"));
  EXPECT_FALSE(has_line(after, "[STREAM_MONITOR] pass stream rebuilt OK"));
}

TEST_F(MonitorTest, ADeviceEventHasTheMonitorCheckAtOnceAndShortlyAfter) {
  engine::playback_timing().monitor_interval.store(60.0);
  engine::playback_timing().quick_interval.store(0.05);
  engine::playback_timing().quick_checks.store(3);
  // A dead cable stream whose rebuild is declined: every check asks its builder once.
  engine::state()._passthrough_stream.store(fake("pass"));
  std::atomic<int> checks{0};
  engine::steps().start_passthrough = [&](std::optional<int>, std::optional<int>) {
    ++checks;
    return false;
  };
  std::optional<StreamMonitorRun> run(std::in_place);
  ASSERT_EQ(audio->watch_count(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(checks.load(), 0);  // nothing before the interval
  audio->notify_device_change();
  // The check right away and the three close after it; then quiet until the interval.
  for (int i = 0; i < 300 && checks.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(checks.load(), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(checks.load(), 4);
  run.reset();
  EXPECT_EQ(audio->watch_count(), 0);
}

// Each stream keeps its own schedule. The headphones come back while another device keeps
// the server busy (a nudge every 0.1 s): their stream is built once its own device has settled,
// and its outage is told once and its return once.
TEST_F(MonitorTest, AStreamIsBuiltWhenItsOwnDeviceHasSettledWhateverNudgesTheMonitorMeanwhile) {
  engine::playback_timing().monitor_interval.store(60.0);
  engine::playback_timing().settle.store(0.5);
  std::atomic<bool> headphones{false};
  engine::monitor_device_probe() = [&](const std::string& which) { return which != "local" || headphones.load(); };
  engine::state()._local_out_stream.store(fake("local"));
  auto fresh = fake("fresh");
  build_with("local", fresh);
  const StreamMonitorRun run;
  std::atomic<bool> flapping{true};
  std::thread other([&] {
    while (flapping.load()) {
      audio->notify_device_change();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(fresh->started);
  headphones = true;
  const auto back = std::chrono::steady_clock::now();
  while (!fresh->started && std::chrono::steady_clock::now() - back < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
  flapping = false;
  other.join();
  EXPECT_TRUE(fresh->started);
  EXPECT_GE(took, 0.45);  // its device settled first
  EXPECT_LT(took, 0.9);   // and no later, however often the other device nudged
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto l = lines();
  EXPECT_EQ(std::count(l.begin(), l.end(), "[STREAM_MONITOR] Local output stream died, attempting restart..."), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "[STREAM_MONITOR] Local output stream rebuilt OK"), 1);
}

// A rebuild that keeps failing while its device is there is tried again after 1, 2, 4, ...
// times the first wait, told once when it fails and once when it is back.
TEST_F(MonitorTest, ARebuildThatKeepsFailingBacksOffAndIsToldOnceEachWay) {
  engine::playback_timing().monitor_interval.store(60.0);
  engine::playback_timing().quick_interval.store(0.01);
  engine::monitor_timing().backoff_first.store(0.1);
  engine::state()._local_out_stream.store(fake("local"));
  std::vector<std::chrono::steady_clock::time_point> tries;
  std::mutex tries_mu;
  std::atomic<bool> works{false};
  auto fresh = fake("fresh");
  engine::steps().start_local_output = [&](std::optional<int>) {
    {
      std::lock_guard<std::mutex> lk(tries_mu);
      tries.push_back(std::chrono::steady_clock::now());
    }
    if (!works.load()) {
      engine::_elog("[ERROR] Local output stream failed: busy");
      engine::state()._local_out_stream.store(nullptr);
      return false;
    }
    engine::state()._local_out_stream.store(fresh);
    fresh->start();
    return true;
  };
  const StreamMonitorRun run;
  engine::monitor_nudge();
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  {
    std::lock_guard<std::mutex> lk(tries_mu);
    // At 0, 0.1, 0.3, 0.7 and 1.5 s: five, where a check every 10 ms would have made 150.
    // Each wait is at least its share of the doubling schedule; a slow try (a sanitizer
    // build, a busy machine) only makes the next one later.
    EXPECT_GE(tries.size(), 3u);
    EXPECT_LE(tries.size(), 6u);
    std::chrono::duration<double> least(0.1 * 0.9);
    for (std::size_t i = 1; i < tries.size(); ++i, least *= 2)
      EXPECT_GE(std::chrono::duration<double>(tries[i] - tries[i - 1]).count(), least.count()) << "try " << i;
  }
  works = true;
  ASSERT_TRUE(wait_for([&] { return fresh->started.load(); }, 5.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto l = lines();
  EXPECT_EQ(std::count(l.begin(), l.end(), "[STREAM_MONITOR] Local output stream died, attempting restart..."), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "[ERROR] Local output stream failed: busy"), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "[STREAM_MONITOR] Local output stream rebuilt OK"), 1);
}

// Only a loss of the rebuilt stream's own device counts against it: one the guard reports of
// another device meanwhile does not.
TEST_F(MonitorTest, OnlyTheRebuiltStreamsOwnDeviceLossCountsAgainstIt) {
  engine::state().head_out_idx.store(pa::server_device_index("vorlix_headphones", false));
  engine::playback_timing().monitor_interval.store(60.0);
  engine::start_stream_health_monitor();
  // The monitor's own loop may rebuild at the same time as the check below, and a rebuild it
  // started may still run when the test's body has ended (the fixture waits for it): the
  // builder's state is shared, under a lock, and lives as long as the builder.
  struct Builds {
    std::mutex mu;
    std::string lost_while_built;
    std::vector<std::shared_ptr<FakeStream>> made;
  };
  auto builds = std::make_shared<Builds>();
  engine::steps().start_local_output = [this, builds](std::optional<int>) {
    std::shared_ptr<FakeStream> stream = fake("made");
    std::string lost;
    {
      std::lock_guard<std::mutex> lk(builds->mu);
      builds->made.push_back(stream);
      lost = builds->lost_while_built;
    }
    engine::state()._local_out_stream.store(stream);
    stream->start();
    audio->report_loss(platform::StreamDeviceLoss{true, lost});
    return true;
  };
  for (const char* device : {"vorlix_speakers", "vorlix_headphones"}) {
    SCOPED_TRACE(device);
    {
      std::lock_guard<std::mutex> lk(builds->mu);
      builds->lost_while_built = device;
    }
    engine::state()._local_out_stream.store(fake("dead"));
    const std::size_t from = lines().size();
    engine::monitor_check_once();
    const auto all = lines();
    const bool ok = has_line(std::vector<std::string>(all.begin() + static_cast<long>(from), all.end()),
                             "[STREAM_MONITOR] Local output stream rebuilt OK");
    EXPECT_EQ(ok, std::string(device) == "vorlix_speakers");
  }
}

// A stream the server carried off and the guard put back is told once and reads down until
// the next check finds it running.
TEST_F(MonitorTest, AStreamMovedBackByTheGuardIsToldAndReadsDownUntilItRuns) {
  engine::state()._stream_devs.vmic.store(pa::server_device_index("vorlix_cable", false));
  auto pass = fake("pass");
  pass->started = true;
  engine::state()._passthrough_stream.store(pass);
  engine::playback_timing().monitor_interval.store(60.0);
  engine::playback_timing().quick_interval.store(0.2);
  engine::start_stream_health_monitor();
  EXPECT_EQ(audio->pinned(), std::vector<std::string>{"vorlix_cable"});
  audio->report_loss(platform::StreamDeviceLoss{true, "vorlix_cable", false, true, "vorlix_headset"});
  EXPECT_TRUE(has_line(lines(), "[STREAM_MONITOR] Playback stream on vorlix_cable was moved to vorlix_headset: moved "
                                "back to its device"));
  ASSERT_TRUE(wait_for([] { return !engine::stream_health().cable_down; }, 5.0));
  EXPECT_EQ(count_calls("pass.close"), 0);  // it ran on: nothing was rebuilt
}

// Given-up streams are let go once their stop has returned: what the monitor holds stays the
// same over a hundred outages.
TEST_F(MonitorTest, WhatTheMonitorHoldsDoesNotGrowOverAHundredOutages) {
  engine::MonitorListSizes first;
  for (int i = 0; i < 100; ++i) {
    engine::state()._local_out_stream.store(fake("dead"));
    build_with("local", fake("fresh"));
    engine::monitor_check_once();
    ASSERT_TRUE(engine::monitor_side_threads_ended(5.0));
    if (i == 0) first = engine::monitor_list_sizes();
  }
  const engine::MonitorListSizes last = engine::monitor_list_sizes();
  EXPECT_EQ(last.abandoned, 0u);
  EXPECT_EQ(last.side_threads, 0u);
  EXPECT_EQ(last.per_stream, first.per_stream);
}


// A stream backing off after a failed rebuild wakes the loop for itself alone: another stream
// whose device is away is probed at the monitor's own pace meanwhile, not at every quick check.
TEST_F(MonitorTest, AStreamBackingOffLeavesTheOtherStreamsAtTheMonitorsPace) {
  engine::playback_timing().monitor_interval.store(1.0);
  engine::playback_timing().quick_interval.store(0.02);
  engine::playback_timing().quick_checks.store(0);
  engine::monitor_timing().backoff_first.store(0.2);
  std::atomic<int> pass_probes{0};
  engine::monitor_device_probe() = [&](const std::string& which) {
    if (which != "pass") return true;
    ++pass_probes;
    return false;
  };
  engine::state()._passthrough_stream.store(fake("pass"));
  engine::state()._local_out_stream.store(fake("local"));
  std::atomic<int> local_tries{0};
  engine::steps().start_local_output = [&](std::optional<int>) {
    ++local_tries;
    engine::state()._local_out_stream.store(nullptr);
    return false;
  };
  std::optional<StreamMonitorRun> run(std::in_place);
  engine::monitor_nudge();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  run.reset();
  // The headphones at 0, 0.2, 0.6, 1.4 and 2.4 s; a check each time and at each interval.
  EXPECT_GE(local_tries.load(), 3);
  EXPECT_LE(local_tries.load(), 6);
  EXPECT_LE(pass_probes.load(), 10) << "the other stream was probed at every quick check";
  engine::playback_timing().quick_checks.store(engine::PlaybackTiming{}.quick_checks.load());
}

// The capture's silence judged by its sound mark, with the probe that proves it deaf. The
// capture's writer is played here (note_capture_block every 10 ms, zeros or sound), its source
// is a server source, and the fake server's recorder is the probe. The tests check themselves.
class CaptureSilenceTest : public MonitorTest {
 protected:
  std::atomic<bool> capture_sound{false};  // what the capture's writer hears
  std::atomic<bool> probe_sound{false};    // what a second recording of its source hears
  std::atomic<int> builds{0};
  std::atomic<bool> writing{true};
  std::thread writer;

  void SetUp() override {
    MonitorTest::SetUp();
    if (HasFatalFailure()) return;
    engine::MonitorTiming& t = engine::monitor_timing();
    t.silent_for.store(0.2);
    t.probe_for.store(0.1);
    t.probe_grace.store(0.2);
    t.unprompted_after.store(0.8);
    engine::state().use_wasapi_loopback.store(false);
    engine::state()._stream_devs.cap.store(pa::server_device_index("vorlix_test_silence_source", true, 1, "Test Source"));
    engine::state()._capture_frames.store(0);
    engine::state()._capture_sound_at.store(0);
    auto cap = fake("cap");
    cap->started = true;
    engine::state()._capture_stream.store(cap);
    engine::steps().build_capture_stream = [this](std::optional<int>) {
      engine::state()._capture_stream.store(fake("cap" + std::to_string(++builds)));
      return true;
    };
    audio->set_block_source([this](int frames, int channels) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return std::vector<float>(static_cast<std::size_t>(frames * channels), probe_sound.load() ? 0.25f : 0.0f);
    });
    writer = std::thread([this] {
      std::vector<float> zeros(480, 0.0f), sound(480, 0.25f);
      while (writing.load()) {
        engine::note_capture_block(capture_sound.load() ? sound.data() : zeros.data(), 480);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    // The monitor's start hands the server's news to it (the guard's handler stays); its loop
    // is stopped again, so that only the test's own checks look at the capture.
    engine::start_stream_health_monitor();
    engine::stop_stream_health_monitor();
  }
  void TearDown() override {
    writing.store(false);
    if (writer.joinable()) writer.join();
    MonitorTest::TearDown();  // the engine's timings, steps and state are put back
  }

  long told(const std::string& prefix) {
    const auto l = lines();
    return std::count_if(l.begin(), l.end(), [&](const std::string& x) { return x.rfind(prefix, 0) == 0; });
  }
  long silence_lines() { return told("[STREAM_MONITOR] Capture hears only silence"); }
  // Checks every 20 ms for `seconds`, as a monitor close after a nudge does.
  void check_for(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      engine::monitor_check_once();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(engine::monitor_side_threads_ended(5.0));
  }
  // Checks every 20 ms until `done` (at most `bound` s); whether it came.
  bool check_until(const std::function<bool()>& done, double bound) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
    while (!done() && std::chrono::steady_clock::now() < until) check_for(0.02);
    return done();
  }
  // The capture hears sound for a moment: the silence that follows is a new one.
  void sound_for_a_moment() {
    capture_sound.store(true);
    check_for(0.1);
    capture_sound.store(false);
  }
  // The server changed our recording stream in place, as at a suspend of its device.
  void server_changes_our_stream() {
    platform::StreamDeviceLoss touched;
    touched.playback = false;
    touched.device = "vorlix_test_silence_source";
    touched.touched = true;
    audio->report_loss(touched);
  }
};

// Zeros that the source really carries are rebuilt for nothing and told nowhere: nothing plays,
// a program plays zeros (probed once, after a long silence), a pause shorter than that (never
// probed), and a capture that hears the sound a moment after a new recording does (probed, as
// the server changed our stream, and found hearing).
TEST_F(CaptureSilenceTest, ZerosThatTheSourceReallyCarriesAreNeverRebuiltAndProbedAtMostOnce) {
  const struct {
    const char* name;
    bool plays;            // the server says another program's stream plays on the source
    bool changed;          // the server changed our recording stream as the silence began
    double silence;        // s of zeros the capture hears
    bool probe_hears;      // a second recording hears sound
    bool capture_catches;  // the capture hears it too, a little later
    int probes;
  } cases[] = {
      {"nothing plays", false, false, 1.6, false, false, 0},
      {"a program plays zeros, or is paused", true, false, 1.6, false, false, 1},
      {"a pause", true, false, 0.6, false, false, 0},
      {"the capture hears what the probe hears", true, true, 1.0, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio->set_plays_other_streams(c.plays);
    probe_sound.store(c.probe_hears);
    sound_for_a_moment();
    const int opened = audio->open_attempts();
    if (c.changed) server_changes_our_stream();
    std::thread late;
    if (c.capture_catches) {
      // Once the probe has heard it, the long-open capture a moment later.
      late = std::thread([this, opened] {
        for (int i = 0; i < 300 && audio->open_attempts() == opened; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        capture_sound.store(true);
      });
    }
    check_for(c.silence);
    if (late.joinable()) late.join();
    EXPECT_EQ(audio->open_attempts() - opened, c.probes);
    EXPECT_EQ(builds.load(), 0);
    EXPECT_EQ(silence_lines(), 0);
    EXPECT_FALSE(engine::stream_health().capture_down);
    capture_sound.store(false);
  }
}

// A capture that hears zeros while a new recording of its source hears sound is deaf: built
// again (only its stream: the rings are the engine start's), told once in one line with no
// outage, the next probe of the same silence after twice the wait; once it hears sound, a
// later deaf silence is told again. A silence whose probe heard zeros gets one more probe
// when the server changes our stream.
TEST_F(CaptureSilenceTest, ADeafCaptureIsRebuiltOnEvidenceAndToldOncePerSilence) {
  int ring_starts = 0;
  engine::steps().start_capture = [&](std::optional<int>) { return ++ring_starts > 0; };
  audio->set_plays_other_streams(true);
  probe_sound.store(true);
  sound_for_a_moment();
  server_changes_our_stream();
  ASSERT_TRUE(check_until([&] { return builds.load() == 1; }, 2.0));
  EXPECT_EQ(silence_lines(), 1);
  EXPECT_EQ(told("[STREAM_MONITOR] Capture stream died") + told("[STREAM_MONITOR] cap stream rebuilt OK"), 0);
  // Still deaf: rebuilt again, not before twice the wait (0.4 s), and not told again.
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(check_until([&] { return builds.load() == 2; }, 2.0));
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count(), 0.4);
  EXPECT_EQ(silence_lines(), 1);
  EXPECT_EQ(ring_starts, 0);
  EXPECT_FALSE(engine::stream_health().capture_down);

  // It hears sound: the next deaf silence is a new one, told again.
  sound_for_a_moment();
  server_changes_our_stream();
  ASSERT_TRUE(check_until([&] { return builds.load() == 3; }, 2.0));
  EXPECT_EQ(silence_lines(), 2);

  // A silence whose one probe heard zeros has no other, until the server changes our stream.
  sound_for_a_moment();
  probe_sound.store(false);
  const int opened = audio->open_attempts();
  check_for(1.4);
  EXPECT_EQ(audio->open_attempts(), opened + 1);
  check_for(1.0);  // past the moment after a probe when a change is its own
  probe_sound.store(true);
  server_changes_our_stream();
  ASSERT_TRUE(check_until([&] { return builds.load() == 4; }, 2.0));
  EXPECT_EQ(audio->open_attempts(), opened + 2);
  EXPECT_EQ(silence_lines(), 3);
}

// A deaf capture whose new stream cannot be built is a capture that is gone: told as an outage
// at the next check, and built again from there like any dead stream.
TEST_F(CaptureSilenceTest, ADeafCaptureWhoseRebuildFailsIsToldAsAnOutage) {
  std::atomic<bool> fails{true};
  engine::steps().build_capture_stream = [&](std::optional<int>) {
    if (fails.load()) return false;
    engine::state()._capture_stream.store(fake("cap" + std::to_string(++builds)));
    return true;
  };
  audio->set_plays_other_streams(true);
  probe_sound.store(true);
  sound_for_a_moment();
  server_changes_our_stream();
  ASSERT_TRUE(check_until([&] { return told("[STREAM_MONITOR] Capture stream died") > 0; }, 2.0));
  EXPECT_EQ(silence_lines(), 1);
  EXPECT_EQ(told("[STREAM_MONITOR] Capture stream died, attempting restart..."), 1);
  fails.store(false);
  ASSERT_TRUE(check_until([&] { return builds.load() == 1; }, 1.0));
  EXPECT_EQ(told("[STREAM_MONITOR] cap stream rebuilt OK"), 1);
}

// A capture down for less than a second is not shown as lost; longer, it is.
TEST_F(MonitorTest, ACaptureDownForLessThanASecondIsNotReported) {
  engine::mark_capture_down(true);
  EXPECT_FALSE(engine::stream_health().capture_down);
  engine::state()._capture_down_since.store(common::monotonic() - 1.5);
  EXPECT_TRUE(engine::stream_health().capture_down);
  engine::mark_capture_down(false);
  EXPECT_FALSE(engine::stream_health().capture_down);
}

}  // namespace
}  // namespace vorlix::test
