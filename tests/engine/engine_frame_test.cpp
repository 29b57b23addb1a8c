// Loading, start and shutdown sequences, main_with_stop_flag, the exit handler, the callback
// setters and the small setters and getters.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>

#include "support/engine_env.h"

namespace vorlix::test {
namespace {

using namespace vorlix::vorlix_engine_embeddable;
using Outcome = StartResult::Outcome;
using Lines = std::vector<std::string>;

// Splits at newlines without an empty last line: "a\nb\n" gives "a" and "b", and an empty text
// gives no lines. Text without a final newline still yields its last piece, while an empty line in
// the middle is kept.
Lines split_lines(const std::string& text) {
  Lines out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The engine's steps redirected into a journal, with fake streams and hotkey handles.
class EngineRun : public EngineTest {
 protected:
  // Guards the journal. The fake streams receive pointers to both, so their own notes land in the
  // same order as those of the steps.
  std::mutex mu;
  Lines journal;
  // Each redirect() makes three new streams. A test that needs the streams of an earlier run has
  // to keep its own pointer to them.
  std::shared_ptr<FakeStream> cap, pass, head;

  // The defaults describe a start in which everything works. The result of a step and the creation
  // of its stream are separate switches, because a step can leave a stream behind and still report
  // failure.
  struct Setup {
    bool cap_ok = true;
    bool cap_stream = true;  // the "ab" input stream is created
    bool wasapi = false;
    bool pass_ok = true;
    bool pass_stream = true;
    bool local_ok = true;  // the headphone stream opens and runs
  };

  void SetUp() override {
    EngineTest::SetUp();
    load_engine();
  }
  // What a test left running goes while the fakes and the journal still exist.
  void TearDown() override {
    // Starts a capture so that the lines of this last shutdown do not reach the test output. The
    // shutdown has to come before the base teardown, as the steps still write into members of this
    // class.
    capture_stdout();
    shutdown_engine();
    EngineTest::TearDown();
  }

  void note(std::string what) {
    std::lock_guard<std::mutex> lk(mu);
    journal.push_back(std::move(what));
  }
  // Hands over the notes and leaves the journal empty, so each check sees only the steps since the
  // previous one.
  Lines taken() {
    std::lock_guard<std::mutex> lk(mu);
    Lines out;
    out.swap(journal);
    return out;
  }
  // Writes a missing device as "None", as the engine's init line does.
  static std::string idx(std::optional<int> i) { return i ? std::to_string(*i) : "None"; }

  // Call this before init_engine, and change streams or single steps only afterwards, since it
  // replaces them all. The setup is copied into the steps, but the streams are read from the
  // members at the time a step runs. Streams the engine already holds stay in its state.
  void redirect(Setup s) {
    EngineState& st = state();
    st.use_wasapi_loopback.store(s.wasapi);
    cap = std::make_shared<FakeStream>("cap", &journal, &mu);
    pass = std::make_shared<FakeStream>("pass", &journal, &mu);
    head = std::make_shared<FakeStream>("head", &journal, &mu);
    EngineSteps& e = steps();
    e.start_capture = [this, s](std::optional<int> dev) {
      note("start_capture(" + idx(dev) + ")");
      // Only stores the stream. Starting it is left to init_engine, which is why "cap.start" and
      // "pass.start" turn up later in the journal.
      if (s.cap_stream) state()._capture_stream.store(cap);
      return s.cap_ok;
    };
    e.start_passthrough = [this, s](std::optional<int> mic, std::optional<int> vmic) {
      note("start_passthrough(" + idx(mic) + "," + idx(vmic) + ")");
      if (s.pass_stream) state()._passthrough_stream.store(pass);
      return s.pass_ok;
    };
    e.start_local_output = [this, s](std::optional<int> dev) {
      note("start_local_output(" + idx(dev) + ")");
      if (!s.local_ok) return false;
      // This step is expected to open and run the stream itself. The mark is set directly, so the
      // journal never shows a "head.start".
      head->started = true;
      state()._local_out_stream.store(head);
      return true;
    };
    e.load_slots = [this] { note("load_slots"); };
    e.setup_hotkeys = [this] {
      note("setup_hotkeys");
      // The numbers come back in the shutdown journal, where they show which handle was removed
      // and in what order.
      state()._hotkey_handlers.store({11, 12, 13});
      state()._key_event_hooks.store({21});
    };
    // The monitors are only noted; no monitor thread runs in these tests to add entries of its
    // own.
    e.start_hotkey_health_monitor = [this] { note("start_hotkey_monitor"); };
    e.start_stream_health_monitor = [this] { note("start_stream_monitor"); };
    e.stop_hotkey_health_monitor = [this] { note("stop_hotkey_monitor"); };
    e.stop_stream_health_monitor = [this] { note("stop_stream_monitor"); };
    e.remove_hotkey = [this](HotkeyHandle h) {
      note("remove_hotkey(" + std::to_string(h) + ")");
      // Noted first and thrown second, so the attempt is in the journal. The shutdown has to carry
      // on with handle 13 after it.
      if (h == 12) throw std::runtime_error("already gone");
    };
    e.remove_key_event_hook = [this](HotkeyHandle h) { note("remove_hook(" + std::to_string(h) + ")"); };
    e.stop_one_shot_playback = [this] { note("stop_one_shot"); };
  }
};

TEST_F(EngineRun, StartOutcomesFollowTheCaptureSourceAndThePassThrough) {
  // These five steps run in every case, even in those that fail: the outcome is decided only after
  // the hotkeys are set up.
  const Lines steps_before = {"start_capture(3)", "start_passthrough(2,5)", "start_local_output(7)", "load_slots",
                              "setup_hotkeys"};
  // One start per case. `after` holds what follows the common steps, and an empty `message` on a
  // failed start stands for the general "Engine initialization failed".
  struct Case {
    const char* name;
    Setup setup;
    Outcome outcome;
    Lines lines;      // standard output (no log callback yet)
    Lines after;      // steps after setup_hotkeys
    // Decides the wording when no output opened: a pass-through that is switched on "failed" and
    // is named with its devices, one that is switched off is just "off".
    bool passthrough_on = true;
    std::string message = "";  // of a failed start
  };
  const std::string init_line = "[ENGINE] init: mic=2 vmic=5 head=7 capture=3";
  // The source is either the input stream or the loopback. A capture step that reports success
  // with neither of them still fails the start, and a pass-through that reports failure is not
  // started even when its stream exists.
  const Case cases[] = {
      {"input stream, dual", {}, Outcome::DualStream, {init_line, "[OK] Engine ready - dual stream active"},
       {"cap.start", "pass.start", "start_hotkey_monitor", "start_stream_monitor"}},
      {"loopback, dual", {.cap_stream = false, .wasapi = true}, Outcome::DualStream,
       {init_line, "[OK] Engine ready - dual stream active"},
       {"pass.start", "start_hotkey_monitor", "start_stream_monitor"}},
      {"pass-through off", {.pass_ok = false, .pass_stream = false}, Outcome::CaptureOnly,
       {init_line, "[OK] Engine ready - capture only"}, {"cap.start", "start_hotkey_monitor", "start_stream_monitor"}},
      {"pass-through stream made but refused", {.pass_ok = false}, Outcome::CaptureOnly,
       {init_line, "[OK] Engine ready - capture only"}, {"cap.start", "start_hotkey_monitor", "start_stream_monitor"}},
      {"loopback, pass-through off", {.cap_stream = false, .wasapi = true, .pass_ok = false, .pass_stream = false},
       Outcome::CaptureOnly, {init_line, "[OK] Engine ready - capture only"},
       {"start_hotkey_monitor", "start_stream_monitor"}},
      {"capture not ready", {.cap_ok = false, .cap_stream = false}, Outcome::Failed,
       {init_line, "[ERROR] Engine initialization failed"}, {}},
      {"ready reported without a source", {.cap_stream = false, .wasapi = false}, Outcome::Failed,
       {init_line, "[ERROR] Engine initialization failed"}, {}},
      // Without any output stream the start has failed, whatever the capture does.
      {"no headphones, pass-through failed", {.pass_ok = false, .pass_stream = false, .local_ok = false},
       Outcome::Failed,
       {init_line,
        "[ERROR] No output stream opened: headphones (device 7) failed, pass-through (microphone 2, virtual "
        "cable 5) failed"},
       {}, true,
       "No output stream opened: headphones (device 7) failed, pass-through (microphone 2, virtual cable 5) failed"},
      {"no headphones, pass-through off",
       {.cap_stream = false, .wasapi = true, .pass_ok = false, .pass_stream = false, .local_ok = false},
       Outcome::Failed, {init_line, "[ERROR] No output stream opened: headphones (device 7) failed, pass-through off"},
       {}, false, "No output stream opened: headphones (device 7) failed, pass-through off"},
      // The cable alone still carries the microphone and the clips.
      {"no headphones, dual", {.local_ok = false}, Outcome::DualStream,
       {init_line, "[OK] Engine ready - dual stream active"},
       {"cap.start", "pass.start", "start_hotkey_monitor", "start_stream_monitor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    redirect(c.setup);
    state().mic_passthrough.store(c.passthrough_on);
    capture_stdout();
    // The arguments are cable, headphones, microphone and capture device, an order that differs
    // from the init line: 5, 7, 2, 3 is logged as mic=2 vmic=5 head=7 capture=3.
    StartResult r = init_engine(5, 7, 2, 3);
    EXPECT_EQ(split_lines(stdout_text()), c.lines);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.running(), c.outcome != Outcome::Failed);
    if (c.outcome == Outcome::Failed) {
      EXPECT_EQ(r.message, c.message.empty() ? "Engine initialization failed" : c.message);
    } else {
      EXPECT_EQ(r.message, "");
    }
    Lines expected = steps_before;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(taken(), expected);
    // The headphone stream runs in every case where it opened, until the shutdown.
    EXPECT_EQ(head->started.load(), c.setup.local_ok);
    EXPECT_EQ(state().vmic_out_idx.load(), 5);
    EXPECT_EQ(state().head_out_idx.load(), 7);

    // Ends this run before the next case redirects the steps. Its output and journal are read and
    // dropped so that neither counts in the next round.
    capture_stdout();
    shutdown_engine();
    stdout_text();
    taken();
  }
}

// The log line shows the capture device as it was passed, None, while the capture step gets the
// microphone, 2. The replacement must therefore not alter what is logged.
TEST_F(EngineRun, WithoutACaptureDeviceTheMicrophoneIsCapturedAndNoneIsLogged) {
  redirect({});
  capture_stdout();
  init_engine(std::nullopt, 7, 2);
  Lines lines = split_lines(stdout_text());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[ENGINE] init: mic=2 vmic=None head=7 capture=None");
  EXPECT_EQ(taken().at(0), "start_capture(2)");
}

// A start with both streams turns the stream's error into a failed result with a message, in
// contrast to the capture-only start in the next test, where the error is thrown.
TEST_F(EngineRun, AStreamThatFailsToStartEndsTheStartWithoutMonitors) {
  redirect({});
  // Set after redirect(), which has just made this stream; a mark on an earlier stream would have
  // no effect.
  pass->fail_start = true;
  pass->fail_start_text = "Device unavailable";
  capture_stdout();
  StartResult r = init_engine(5, 7, 2, 3);
  Lines lines = split_lines(stdout_text());
  EXPECT_EQ(lines.back(), "[ERROR] Failed to start streams: Device unavailable");
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(r.message, "Failed to start streams: Device unavailable");
  Lines j = taken();
  EXPECT_EQ(std::count(j.begin(), j.end(), "start_hotkey_monitor"), 0);
  EXPECT_EQ(std::count(j.begin(), j.end(), "start_stream_monitor"), 0);
  // What the start created stays until the shutdown removes it.
  EXPECT_EQ(state()._passthrough_stream.load(), pass);
  EXPECT_EQ(state()._hotkey_handlers.load().size(), 3u);
}

TEST_F(EngineRun, ErrorsOfACaptureOnlyStartAndOfAStepReachTheCaller) {
  // Leaves capture as the only stream to start, so the error below comes from a capture-only
  // start.
  redirect({.pass_ok = false, .pass_stream = false});
  cap->fail_start = true;
  capture_stdout();
  EXPECT_THROW(init_engine(5, 7, 2, 3), pa::Error);
  stdout_text();
  Lines j = taken();
  EXPECT_EQ(j.back(), "cap.start");  // the monitors did not start

  // The failed start left its streams and hotkeys in place. Removing them here keeps them out of
  // the journal of the second half.
  shutdown_engine();
  taken();
  redirect({});
  // Replaces one step of the fresh set. It throws without a note, so the journal must end with the
  // step before it, and the hotkeys are never set up.
  steps().load_slots = [] { throw std::runtime_error("disk gone"); };
  capture_stdout();
  EXPECT_THROW(init_engine(5, 7, 2, 3), std::runtime_error);
  stdout_text();
  EXPECT_EQ(taken(), (Lines{"start_capture(3)", "start_passthrough(2,5)", "start_local_output(7)"}));
}

TEST_F(EngineRun, ShutdownRemovesHotkeysAndStreamsInOrderAndKeepsTheRest) {
  redirect({});
  set_capture_callback([](int) {});
  capture_stdout();
  ASSERT_TRUE(init_engine(5, 7, 2, 3).running());
  stdout_text();
  taken();
  // A failing stop must not prevent the close: "pass.close" still follows "pass.stop" in the
  // journal, and the stream is dropped from the state.
  pass->fail_stop = true;  // dropped anyway

  capture_stdout();
  shutdown_engine();
  EXPECT_EQ(stdout_text(), "[ENGINE] Shutting down...\n[ENGINE] Shutdown complete\n");
  // The order is part of the contract: monitors, hotkeys, key hook, then pass-through, capture and
  // headphones, each stopped before it is closed, and one-shot playback last. The entry for 13
  // after the throwing 12 shows that one failure does not end the sequence.
  EXPECT_EQ(taken(), (Lines{"stop_hotkey_monitor", "stop_stream_monitor", "remove_hotkey(11)", "remove_hotkey(12)",
                            "remove_hotkey(13)", "remove_hook(21)", "pass.stop", "pass.close", "cap.stop", "cap.close",
                            "head.stop", "head.close", "stop_one_shot"}));
  EngineState& st = state();
  EXPECT_FALSE(st._capture_stream.load());
  EXPECT_FALSE(st._passthrough_stream.load());
  EXPECT_FALSE(st._local_out_stream.load());
  EXPECT_TRUE(st._hotkey_handlers.load().empty());
  EXPECT_TRUE(st._key_event_hooks.load().empty());
  EXPECT_TRUE(st.stop_playback_flag.is_set());
  EXPECT_TRUE(pass->closed && cap->closed && head->closed);
  EXPECT_TRUE(st.capture_callback.get());  // callbacks survive a shutdown
  EXPECT_EQ(st.vmic_out_idx.load(), 5);
}

// A switch-off ends what plays as the stop key does, without the stop key's report: the next
// run's streams find both queues empty, and a play still being prepared queues nothing.
TEST_F(EngineRun, ShutdownEndsEveryPlayWithoutTheStopReport) {
  redirect({});
  int stop_reports = 0;
  // The callback refers to a local counter, so it is taken out again at the end of the test.
  set_stop_playback_callback([&] { ++stop_reports; });
  ASSERT_TRUE(init_engine(5, 7, 2, 3).running());
  EngineState& st = state();
  auto clip = std::make_shared<const Clip>(48000, 0.5f);
  // Stands for a play that is still being prepared. Clips are accepted under this number while it
  // is current, as the two assertions below show; the shutdown makes it stale, so the same calls
  // must return false afterwards.
  const std::uint64_t preparing = claim_play_generation();
  ASSERT_TRUE(queue_cable_clip(clip, preparing));
  ASSERT_TRUE(replace_headphone_clip(clip, preparing));
  // These three are put into the opposite state by hand, so that the checks after the shutdown see
  // a real change.
  st._rap_stop.clear();
  st.pause_playback_flag.set();
  st._playback_paused.store(true);

  capture_stdout();
  shutdown_engine();
  EXPECT_EQ(stdout_text(), "[ENGINE] Shutting down...\n[ENGINE] Shutdown complete\n");
  {
    // Each queue has a mutex of its own, so the two checks lock separately.
    std::lock_guard<std::mutex> lk(st.playback_lock);
    EXPECT_TRUE(st.playback_queue.empty());
  }
  {
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    EXPECT_TRUE(st.local_playback_queue.empty());
  }
  EXPECT_TRUE(st._rap_stop.is_set());  // a beat loop ends at its next wake
  EXPECT_FALSE(st.pause_playback_flag.is_set());
  EXPECT_FALSE(st._playback_paused.load());
  EXPECT_TRUE(st.stop_playback_flag.is_set());
  EXPECT_FALSE(queue_cable_clip(clip, preparing));
  EXPECT_FALSE(replace_headphone_clip(clip, preparing));
  EXPECT_EQ(stop_reports, 0);
  set_stop_playback_callback(nullptr);
}

// With nothing started there are no handles or streams to remove, so the journal holds only the
// two monitors and the one-shot stop. The second round shows that a shutdown leaves the engine in
// a state that can be shut down again.
TEST_F(EngineRun, ShutdownBeforeAnyStartAndTwiceInARow) {
  redirect({});
  EngineState& st = state();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::uint64_t gen = pa::generation();
    capture_stdout();
    shutdown_engine();
    EXPECT_EQ(stdout_text(), "[ENGINE] Shutting down...\n[ENGINE] Shutdown complete\n");
    EXPECT_EQ(taken(), (Lines{"stop_hotkey_monitor", "stop_stream_monitor", "stop_one_shot"}));
    EXPECT_TRUE(st.stop_playback_flag.is_set());
    // PortAudio was terminated and initialised again.
    EXPECT_EQ(pa::generation(), gen + 1);
    EXPECT_TRUE(pa::initialized());
  }
}

TEST_F(EngineRun, StartOnARunningEngineShutsTheEarlierRunDownFirst) {
  redirect({});
  capture_stdout();
  init_engine(5, 7, 2, 3);
  // Keeps the first stream reachable, since the next redirect() replaces the member. The engine
  // still holds it in its state and has to close it during the second start.
  auto first_cap = cap;
  redirect({});
  init_engine(5, 7, 2, 3);
  Lines lines = split_lines(stdout_text());
  // Exactly one: the second start shuts down the first run, while the first start found nothing to
  // shut down.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[ENGINE] Shutdown complete"), 1);
  EXPECT_TRUE(first_cap->closed);
  EXPECT_EQ(state()._capture_stream.load(), cap);
}

// Three routes meet here. The first start has no callback and writes to standard output, the
// shutdown writes there even though a callback is set, and the second start's lines go to the
// callback alone. So each start pair appears once in each place.
TEST_F(EngineRun, StartLinesReachTheLogCallbackRegisteredAtAnEarlierStart) {
  redirect({});
  SharedLogLines console;  // the engine's threads log as well
  capture_stdout();
  init_engine(5, 7, 2, 3);
  set_log_callback(console.callback());
  shutdown_engine();
  redirect({});
  init_engine(5, 7, 2, 3);
  Lines out = split_lines(stdout_text());
  EXPECT_EQ(out, (Lines{"[ENGINE] init: mic=2 vmic=5 head=7 capture=3", "[OK] Engine ready - dual stream active",
                        "[ENGINE] Shutting down...", "[ENGINE] Shutdown complete"}));
  EXPECT_EQ(console.lines(), (Lines{"[ENGINE] init: mic=2 vmic=5 head=7 capture=3", "[OK] Engine ready - dual stream active"}));
  // The callback writes into the local `console`, so it has to be removed before that object goes.
  set_log_callback(nullptr);
}

TEST_F(EngineRun, ALoopbackThreadIsStoppedAndOneThatHangsIsLeftBehind) {
  redirect({});
  EngineState& st = state();
  // Cleared so that the thread below really waits. It ends only when the shutdown sets this event.
  st._loopback_stop.clear();
  st._loopback_thread.store(common::start_thread("WASAPILoopbackCapture", [] { state()._loopback_stop.wait(); }));
  capture_stdout();
  shutdown_engine();
  stdout_text();
  EXPECT_FALSE(st._loopback_thread.load());

  common::Event release;
  // Shortens the wait for the thread that will not end, so the shutdown gives up after 0.05
  // instead of the normal timeout.
  st.timing.loopback_join_timeout.store(0.05);
  auto hung = common::start_thread("WASAPILoopbackCapture", [&release] { release.wait(); });
  st._loopback_thread.store(hung);
  capture_stdout();
  shutdown_engine();
  EXPECT_EQ(split_lines(stdout_text()).back(), "[ENGINE] Shutdown complete");
  EXPECT_FALSE(st._loopback_thread.load());
  // The shutdown has let go of the thread but not ended it. The test's own pointer is what still
  // reaches it.
  EXPECT_TRUE(hung->is_alive());
  // The thread waits on a local event, so it has to be released and joined before the test
  // returns.
  release.set();
  EXPECT_TRUE(hung->join(10.0));
}

TEST_F(EngineRun, MainWithStopFlagShutsDownWhenTheFlagIsSetOrOnInterrupt) {
  redirect({});
  common::Event flag;
  // The flag may be set before or after the main function begins to wait; both must lead to the
  // same shutdown.
  auto setter = common::start_thread("setter", [&flag] { flag.set(); });
  capture_stdout();
  main_with_stop_flag(flag);
  EXPECT_EQ(stdout_text(), "[ENGINE] Shutting down...\n[ENGINE] Shutdown complete\n");
  setter->join(10.0);

  common::Event never;
  // The pause gives the main function time to be waiting when the signal arrives. With the default
  // handling SIGINT would end the whole test process, so reaching the check below is itself part
  // of the result.
  auto interrupter = common::start_thread("interrupter", [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(::getpid(), SIGINT);
  });
  capture_stdout();
  main_with_stop_flag(never);  // returns instead of ending the process
  EXPECT_EQ(stdout_text(), "[ENGINE] Shutting down...\n[ENGINE] Shutdown complete\n");
  interrupter->join(10.0);
}

// Uses the plain fixture, which does not load the engine, so the files can be laid down first.
// Loading twice must leave their contents as they are, and the bank folder stays unset after
// loading alone.
TEST_F(EngineTest, LoadingCreatesTheFoldersAndKeepsWhatIsThere) {
  write_bytes(appdir / "logs" / "console_2025-01-01.log", "old console\n");
  write_bytes(appdir / "engine_crash.log", "old crash\n");
  load_engine();
  load_engine();  // once per process
  EXPECT_TRUE(std::filesystem::is_directory(appdir / "logs"));
  EXPECT_EQ(read_bytes(appdir / "logs" / "console_2025-01-01.log"), "old console\n");
  EXPECT_EQ(read_bytes(appdir / "engine_crash.log"), "old crash\n");
  EXPECT_EQ(folders().CFG_PATH, appdir / "config.json");
  EXPECT_FALSE(state().BANK_DIR.load());
  EXPECT_GE(state()._engine_crash_log, 0);
}

TEST_F(EngineTest, LoadingFailsWhenTheDataFolderCannotBeCreated) {
  // A regular file occupies the name of the parent folder, so no directory can be created beneath
  // it, whatever the user's rights.
  write_bytes(root / "AppData", "a file where the folder should be");
  EXPECT_THROW(load_engine(), EngineLoadError);
  EXPECT_FALSE(state().loaded.load());
}

TEST_F(EngineTest, LoadingFailsAndCreatesNothingWhenNoDataFolderCanBeDerived) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a home folder";
  // The environment, the working directory and the user are changed in a child process only, as
  // the test process could not take back the change of user.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    ::chdir(root.c_str());
    if (::setuid(64999) != 0) ::_exit(3);  // no entry in the password database
    // The exit code carries the result to the parent: 0 when loading threw the expected error, 1
    // when it went through, 3 when the user could not be changed.
    int code = 1;
    try {
      load_engine();
    } catch (const EngineLoadError&) {
      code = 0;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child ran with this folder as its working directory, so a data folder made from a relative
  // path would show up here.
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

// A normal exit can only be observed from outside the process, so a child loads the engine and
// ends while its output goes to a file.
TEST_F(EngineTest, TheExitHandlerShutsTheEngineDownOnceAtNormalExit) {
  std::filesystem::path out = root / "stdout.txt";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Redirected before loading, so that all the engine prints, including the lines written during
    // exit, ends up in the file.
    std::FILE* f = std::freopen(out.c_str(), "w", stdout);
    if (!f) ::_exit(3);
    load_engine();
    // std::exit runs the registered exit handlers and flushes the streams; `_exit`, used above for
    // the failure, does neither.
    std::exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The two lines must appear once each; a handler registered or run twice would repeat them.
  EXPECT_EQ(read_bytes(out), "[ENGINE] Shutting down...\n[ENGINE] Shutdown complete\n");
}

TEST_F(EngineTest, SettersStoreTheValueAndWriteTheirLine) {
  // `stored` is the value after limiting to the range 0.0 to 2.0: 2.5 becomes 2.0, -0.3 becomes
  // 0.0 and 1.25 stays. NaN ends at the upper limit. The line shows the stored value, not the one
  // passed in.
  struct Case {
    double in;
    double stored;
    const char* line;
  };
  const Case cases[] = {
      {2.5, 2.0, "[ENGINE] Passthrough volume set to 2.0"},
      {-0.3, 0.0, "[ENGINE] Passthrough volume set to 0.0"},
      {0, 0.0, "[ENGINE] Passthrough volume set to 0.0"},
      {-0.0, 0.0, "[ENGINE] Passthrough volume set to 0.0"},
      {1.25, 1.25, "[ENGINE] Passthrough volume set to 1.25"},
      {std::numeric_limits<double>::quiet_NaN(), 2.0, "[ENGINE] Passthrough volume set to 2.0"},
      {-std::numeric_limits<double>::infinity(), 0.0, "[ENGINE] Passthrough volume set to 0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    capture_stdout();
    set_passthrough_volume(c.in);
    EXPECT_EQ(stdout_text(), std::string(c.line) + "\n");
    EXPECT_EQ(get_passthrough_volume(), c.stored);
    // -0.0 equals 0.0 in the comparison above, so only the sign bit shows whether a negative zero
    // was stored.
    EXPECT_FALSE(std::signbit(get_passthrough_volume()));
  }

  capture_stdout();
  // The value is switched on and then off, so the getters below read the last setting while the
  // output proves that both calls wrote a line.
  set_capture_self_audio(true);
  set_capture_self_audio(false);
  set_capture_notification(false);
  EXPECT_EQ(stdout_text(),
            "[CONFIG] Capture self audio: enabled (value is now: True)\n"
            "[CONFIG] Capture self audio: disabled (value is now: False)\n"
            "[ENGINE] Capture notification: disabled\n");
  EXPECT_FALSE(get_capture_self_audio());
  EXPECT_FALSE(get_capture_notification());
}

TEST_F(EngineTest, ACallbackReplacedWhileCalledIsCalledWholeOrNotAtAll) {
  // Each stored callable owns the value it checks; a torn or destroyed callable would be seen.
  struct Probe {
    // Shared ownership of a 42 makes damage visible: a callable that was emptied or destroyed
    // during a call would have a null or wrong token and abort the process.
    std::shared_ptr<int> token;
    void operator()(const std::string&) const {
      if (!token || *token != 42) std::abort();
    }
  };
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  auto caller = common::start_thread("caller", [&] {
    while (!stop.load()) {
      // The pointer obtained here is held for the length of the call, which must keep this
      // callable alive even when the setter replaces it meanwhile.
      if (auto cb = state().log_callback.get()) {
        (*cb)("x");
        calls.fetch_add(1);
      }
    }
  });
  for (int i = 0; i < 20000; ++i) {
    // Every third round removes the callback and the other two install a new one, so the caller
    // meets both a replacement and an empty slot.
    if (i % 3 == 2)
      set_log_callback(nullptr);
    else
      set_log_callback(Probe{std::make_shared<int>(42)});
  }
  stop.store(true);
  // The thread has to be finished before the test goes on, since it uses the local variables by
  // reference.
  ASSERT_TRUE(caller->join(10.0));
  set_log_callback(nullptr);

  // A failing callback is reported with its prefix and the caller goes on.
  state().capture_callback.set([](int) { throw std::runtime_error("ui gone"); });
  capture_stdout();
  // The return value says whether a callback was registered, not whether it succeeded: true here
  // although it throws, and false below once it has been removed, with no exception reaching the
  // caller.
  EXPECT_TRUE(state().capture_callback.call_reporting("[ERROR] Capture callback failed: ", 3));
  EXPECT_EQ(stdout_text(), "[ERROR] Capture callback failed: ui gone\n");
  set_capture_callback(nullptr);
  EXPECT_FALSE(state().capture_callback.call_reporting("[ERROR] Capture callback failed: ", 3));
}

}  // namespace
}  // namespace vorlix::test
