// Test support for the engine: a private data folder and registry file per test, stdout
// capture, streams that record what is done to them, and the engine steps redirected or
// restored. The engine keeps one state per process; each test starts and ends with it as a
// fresh process has it, so the tests pass whether they run one per process or all in one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/support/saved_env.h"
#include "engine/capture/capture_internal.h"
#include "engine/engine_state.h"
#include "engine/effects/fx_play_internal.h"
#include "engine/hotkeys/hotkeys_internal.h"
#include "engine/streams/pa_stream.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/monitor_internal.h"

namespace vorlix::test {

namespace engine = vorlix::vorlix_engine_embeddable;

// A stream that does nothing but record the calls made on it (into a shared journal when
// one is given) and fails on request.
class FakeStream : public pa::Stream {
 public:
  explicit FakeStream(std::string name, std::vector<std::string>* journal = nullptr, std::mutex* mu = nullptr)
      : name_(std::move(name)), journal_(journal), mu_(mu) {}
  void start() override {
    note("start");
    if (on_start) on_start();  // a test may hold the start here (a start that does not return)
    if (fail_start) throw pa::Error(fail_start_text);
    started = true;
  }
  void stop() override {
    note("stop");
    if (on_stop) on_stop();
    if (fail_stop) throw pa::Error("stop failed");
    started = false;
  }
  void close() override {
    note("close");
    closed = true;
  }
  bool active() const override { return started && !closed; }
  bool stopped() const override { return !started; }
  bool valid() const override { return !closed; }
  pa::FlagCounts flag_counts() const override {
    std::lock_guard<std::mutex> lk(flags_mu);
    return flags;
  }
  std::optional<std::uint64_t> blocks() const override {
    const std::int64_t n = block_count.load();
    return n < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
  }
  void set_flags(const pa::FlagCounts& f) {
    std::lock_guard<std::mutex> lk(flags_mu);
    flags = f;
  }

  std::atomic<bool> started{false};
  std::atomic<bool> closed{false};
  std::atomic<std::int64_t> block_count{-1};  // the callback's blocks; -1: not counted
  bool fail_start = false;
  std::string fail_start_text = "start failed";
  bool fail_stop = false;
  std::function<void()> on_start;
  std::function<void()> on_stop;

 private:
  void note(const char* what) {
    if (!journal_) return;
    std::lock_guard<std::mutex> lk(*mu_);
    journal_->push_back(name_ + "." + what);
  }
  mutable std::mutex flags_mu;
  pa::FlagCounts flags;
  std::string name_;
  std::vector<std::string>* journal_;
  std::mutex* mu_;
};

// The stream health monitor's loop, running until the end of the scope: it is stopped there,
// and its loop and every recovery it started have ended before the scope's locals go. The
// loop calls the builders and the probe a test handed the engine at any moment (a nudge wakes
// it), and a builder that captures a test's locals by reference must never outlive them: a
// test declares its run after those locals, so that they go only after the loop's last call,
// however the test body ends (a failed ASSERT included).
class StreamMonitorRun {
 public:
  StreamMonitorRun() { engine::start_stream_health_monitor(); }
  StreamMonitorRun(const StreamMonitorRun&) = delete;
  StreamMonitorRun& operator=(const StreamMonitorRun&) = delete;
  ~StreamMonitorRun() {
    engine::stop_stream_health_monitor();
    if (engine::ThreadPtr loop = engine::state()._stream_monitor_thread.load()) {
      EXPECT_TRUE(loop->join(10.0)) << "the stream monitor's loop did not end";
    }
    EXPECT_TRUE(engine::monitor_side_threads_ended(10.0)) << "a recovery of the stream monitor did not end";
  }
};

// The lines an engine log callback was handed. The engine's threads log at any moment and
// may be inside a callback as it is replaced, so the lines live as long as the callback that
// writes them, not as long as the test: a test hands the engine callback() and reads lines().
class SharedLogLines {
 public:
  SharedLogLines() : shared_(std::make_shared<Shared>()) {}
  std::function<void(const std::string&)> callback() const {
    return [shared = shared_](const std::string& line) {
      std::lock_guard<std::mutex> lk(shared->mu);
      shared->lines.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lk(shared_->mu);
    return shared_->lines;
  }

 private:
  struct Shared {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared_;
};

// Destroys `value` and makes it anew in place, for module objects that cannot be assigned.
template <class T>
inline void remake_in_place(T& value) {
  std::destroy_at(&value);
  std::construct_at(&value);
}

// Puts the engine's module state (its state, steps, hotkey operations and timings) back as a
// fresh process has it. Only between tests: engine threads still running are told to end.
inline void reset_engine_module_state() {
  // A PortAudio start still running in the background (the engine's load starts one) reads
  // the environment that the next test sets: it holds the library until it is done.
  (void)pa::initialized();
  engine::EngineState& st = engine::state();
  // Threads a test left running are told to end and given a moment before their state goes.
  st._hotkey_monitor_active.store(false);
  st._stream_monitor_active.store(false);
  st._rap_active.store(false);
  st._rap_stop.set();
  st._loopback_stop.set();
  st.stop_playback_flag.set();
  for (engine::Guarded<engine::ThreadPtr>* t :
       {&st.current_playback_thread, &st._loopback_thread, &st._hotkey_monitor_thread, &st._stream_monitor_thread})
    if (engine::ThreadPtr handle = t->exchange(nullptr)) handle->join(2.0);
  // A check the stream monitor's loop had in hand when it was told to stop (a nudge wakes it
  // at any moment) may have started a recovery since: the state goes only once that has ended.
  (void)engine::monitor_side_threads_ended(10.0);
  // The pitch caches of loaded slots are worked out on threads of their own that write into
  // the state: the state is made anew only once they have ended.
  for (int i = 0; i < 2000 && engine::slot_loads_running() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (st._engine_crash_log >= 0) ::close(st._engine_crash_log);
  // The run count only grows in a process (what an ended run left behind is told apart by
  // it): the fresh state takes up the count past the last run.
  const std::uint64_t runs = st.run_number.load();
  remake_in_place(st);
  st.run_number.store(runs + 1);
  engine::steps() = engine::EngineSteps{};
  engine::hotkey_ops() = engine::HotkeyOperations{};
  remake_in_place(engine::hotkey_timing());
  remake_in_place(engine::capture_timing());
  remake_in_place(engine::playback_timing());
  remake_in_place(engine::monitor_timing());
  remake_in_place(engine::rap_timing());
}

class EngineTest : public ::testing::Test {
 protected:
  std::filesystem::path root;
  std::filesystem::path appdir;

  void SetUp() override {
    reset_engine_module_state();
    saved_env_.emplace(std::initializer_list<const char*>{"APPDATA", "VORLIX_REGISTRY_FILE"});
    char tmpl[] = "/tmp/vorlix_engine_XXXXXX";
    root = ::mkdtemp(tmpl);
    ::setenv("APPDATA", (root / "AppData").c_str(), 1);
    ::setenv("VORLIX_REGISTRY_FILE", (root / "registry.json").c_str(), 1);
    appdir = root / "AppData" / "Vorlix";
    // Shutdowns of a test need not wait for real hotkeys and threads.
    engine::state().timing.hotkey_release_wait.store(0.0);
  }

  void TearDown() override {
    if (capturing_) stdout_text();
    // Steps and operations that tests redirected may hold the fixture: the real ones are put
    // back, and with them everything else the test changed in the engine.
    reset_engine_module_state();
    // The folders the test pointed the engine at go with it.
    saved_env_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void capture_stdout() {
    ::testing::internal::CaptureStdout();
    capturing_ = true;
  }
  std::string stdout_text() {
    capturing_ = false;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  bool capturing_ = false;
  std::optional<vorlix::testing::SavedEnv> saved_env_;
};

// The file's bytes, or "" when it cannot be read.
std::string read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::string& bytes);

}  // namespace vorlix::test
