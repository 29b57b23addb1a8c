// The "wasapi" method's loopback capture on a fake system-audio backend: endpoint choice,
// start failures, the worker's mixing, stop, read errors and crashes, a worker that outlived
// its run, the recorder following the default output, and the monitor building an ended
// worker again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/capture/capture_internal.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/monitor_internal.h"
#include "capture_support.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

using platform::AudioEndpoint;

// Stereo blocks with the given left and right values, one every millisecond.
platform::FakeSystemAudio::BlockSource stereo_source(float left, float right) {
  // The values are captured by copy, so the source stays usable on the worker's thread after this
  // function has returned.
  return [left, right](int frames, int channels) {
    // The pause paces the worker: a 512-frame block takes about 10.7 ms at 48 kHz, so the fake
    // runs roughly ten times faster than a device without spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<float> b(static_cast<std::size_t>(frames * channels));
    // Samples are interleaved, so even indexes are left and odd ones right. This holds for two
    // channels; with one channel the values would alternate from frame to frame.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = (i % 2 == 0) ? left : right;
    return b;
  };
}

// Installs a fake backend with two outputs and their monitors before each test. The Headphones
// monitor is listed ahead of the Speakers one although Speakers is the default, so a recorder on
// "spk.monitor" proves that the endpoint was matched and not just taken first.
class Loopback : public EngineTest {
 protected:
  std::shared_ptr<platform::FakeSystemAudio> audio = std::make_shared<platform::FakeSystemAudio>();
  std::vector<std::string> log;
  // Guards `log`: lines arrive from the worker's and the monitor's threads as well as from the
  // test's own.
  std::mutex log_mu;

  void SetUp() override {
    EngineTest::SetUp();
    audio->set_playback_devices({{"spk", "Speakers", false}, {"hp", "Headphones", false}});
    audio->set_default_id("spk");
    audio->set_capture_endpoints({{"mic", "Microphone", false},
                                  {"hp.monitor", "Monitor of Headphones", true},
                                  {"spk.monitor", "Monitor of Speakers", true}});
    platform::set_system_audio_for_tests(audio);
    engine::state().use_wasapi_loopback.store(true);
    // The callback holds `this`, which is why TearDown clears it before the fixture goes away.
    engine::set_log_callback([this](const std::string& line) {
      std::lock_guard<std::mutex> lk(log_mu);
      log.push_back(line);
    });
  }
  // The order matters. The monitor goes first, with its side threads, because it could build a new
  // worker after stop_worker() had taken the old one. The log callback and the fake are removed
  // last, when no worker is left to use them.
  void TearDown() override {
    engine::stop_stream_health_monitor();
    EXPECT_TRUE(engine::monitor_side_threads_ended(10.0));
    stop_worker();
    engine::set_log_callback(nullptr);
    platform::set_system_audio_for_tests(nullptr);
    EngineTest::TearDown();
  }
  void stop_worker() {
    auto& st = engine::state();
    // Taking the handle out of the state makes a second call harmless: a test may stop the worker
    // itself, and TearDown then finds null and does nothing.
    if (auto t = st._loopback_thread.exchange(nullptr)) {
      st._loopback_stop.set();
      // The worker has to come back from its current read before it can see the flag, hence a join
      // with a time limit and not an endless one.
      EXPECT_TRUE(t->join(5.0));
    }
  }
  std::vector<std::string> log_lines() {
    std::lock_guard<std::mutex> lk(log_mu);
    return log;
  }
  // Compares whole lines, unlike count_logged(), which matches the beginning of a line.
  bool logged(const std::string& line) {
    auto l = log_lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  long count_logged(const std::string& prefix) {
    auto l = log_lines();
    // rfind with position 0 can match only at the start of the line, so it is a prefix test that
    // does not search the rest.
    return std::count_if(l.begin(), l.end(), [&](const std::string& x) { return x.rfind(prefix, 0) == 0; });
  }
  // How many of the ring's frames hold `value`.
  long frames_holding(float value) {
    auto& st = engine::state();
    std::lock_guard<std::mutex> lk(st.rb_lock);
    // Exact comparison works because the sources deliver one constant per block and the mean of
    // two equal channels is that same float. The ring must exist, so call this after
    // start_capture().
    return std::count(st.ring_buffer->begin(), st.ring_buffer->end(), value);
  }
  // Read under the lock the ring's writers use. The position returns to 0 at the ring's end, so
  // comparing two positions is meaningful within one lap of RING_FRAMES.
  std::size_t write_pos() {
    std::lock_guard<std::mutex> lk(engine::state().rb_lock);
    return engine::state().write_pos;
  }
};

TEST(LoopbackEndpoint, TheDefaultOutputsOwnMonitorWinsOverNamesakesNeverACablesElseTheFirstLoopback) {
  // Placed ahead of the other loopback endpoints in the list, so that simply taking the first one
  // would pick the cable and fail the fallback rows.
  const AudioEndpoint cable_monitor{"vorlix_cable.monitor", "Monitor of CABLE Input (VB-Audio Virtual Cable)", true};
  const std::vector<AudioEndpoint> list = {{"a", "Microphone", false},
                                           cable_monitor,
                                           {"usb.monitor", "Monitor of USB_Speakers", true},
                                           {"h", "H monitor", true},
                                           {"spk.monitor", "Monitor of Speakers", true},
                                           {"odd", "Speakers (loop)", true}};
  struct Case {
    const char* what;
    AudioEndpoint output;
    std::vector<AudioEndpoint> endpoints;
    const char* chosen;  // nullptr: none
    bool fallback;
  };
  // The fifth value of an output is the id of its own monitor. Where a row leaves it out, the
  // names decide: "Speakers" prefers "Monitor of Speakers" to "Monitor of USB_Speakers", which
  // merely contains the word and comes earlier.
  const Case cases[] = {
      {"its own monitor by the server's name, before a namesake listed first",
       {"spk", "Speakers", false, 2, "spk.monitor"}, list, "spk.monitor", false},
      {"its own monitor by the server's name, whatever it is called", {"spk", "Speakers", false, 2, "odd"}, list, "odd",
       false},
      {"no monitor named: the exact name, before a namesake listed first", {"spk", "Speakers", false}, list,
       "spk.monitor", false},
      {"no exact name: the first that contains it", {"x", "Speakers", false},
       {{"usb.monitor", "Monitor of USB_Speakers", true}, {"odd", "Speakers (loop)", true}}, "usb.monitor", false},
      {"no match: the first loopback endpoint that is no cable's", {"usb", "USB Audio", false}, list, "usb.monitor",
       true},
      {"the name test is case-sensitive", {"m", "microphone", false}, list, "usb.monitor", true},
      {"a cable as the output: nothing", {"vorlix_cable", "CABLE Input (VB-Audio Virtual Cable)", false}, list, nullptr,
       false},
      {"named like a cable: nothing", {"x", "My cable box", false}, list, nullptr, false},
      {"only a cable's monitor left: nothing", {"usb", "USB Audio", false}, {{"a", "Microphone", false}, cable_monitor},
       nullptr, false},
      {"no loopback endpoint: nothing", {"m", "Microphone", false}, {{"a", "Microphone", false}}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so a call that chooses an endpoint but forgets
    // to write the flag fails the check below.
    bool fallback = !c.fallback;
    auto chosen = engine::choose_loopback_endpoint(c.endpoints, c.output, &fallback);
    // When nothing is chosen the flag is not compared; the `false` in those rows has no bearing on
    // the result.
    if (!c.chosen) {
      EXPECT_FALSE(chosen);
      continue;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, c.chosen);
    EXPECT_EQ(fallback, c.fallback);
  }
}

TEST_F(Loopback, StartsOnTheDefaultOutputsMonitorAndMixesToMono) {
  // Unequal channels tell a mean from the alternatives: (0.2 + 0.6) / 2 = 0.4, whereas one channel
  // alone would give 0.2 or 0.6 and a plain sum 0.8.
  audio->set_block_source(stereo_source(0.2f, 0.6f));
  capture_stdout();
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  ASSERT_TRUE(wait_for([&] { return write_pos() >= 3 * 512; }));
  // Joining first makes the output complete, including the exit line, and leaves the ring
  // unchanged while it is examined.
  stop_worker();
  std::string out = stdout_text();
  EXPECT_EQ(audio->opened(), std::vector<std::string>{"spk.monitor"});
  // Loopback capture runs on its own thread, so the slot for an input stream stays empty.
  EXPECT_EQ(engine::state()._capture_stream.load(), nullptr);
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[ENGINE] use_wasapi_loopback=True - starting loopback capture");
  EXPECT_EQ(lines[1], "[LOOPBACK] Default output: Speakers");
  EXPECT_EQ(lines[2], "[LOOPBACK] Recorder active on: Monitor of Speakers");
  EXPECT_EQ(out.find("Using fallback"), std::string::npos);
  EXPECT_NE(out.find("[LOOPBACK] Worker exited\n"), std::string::npos);

  auto& st = engine::state();
  std::lock_guard<std::mutex> lk(st.rb_lock);
  EXPECT_EQ(st.write_pos % 512, 0u);  // whole blocks only
  EXPECT_FLOAT_EQ((*st.ring_buffer)[0], 0.4f);
  EXPECT_FLOAT_EQ((*st.ring_buffer)[st.write_pos - 1], 0.4f);
  // The frame after the newest one still has its initial 0, so nothing was written past write_pos.
  // This relies on the run ending within the ring's first lap.
  EXPECT_EQ((*st.ring_buffer)[st.write_pos], 0.0f);
}

TEST_F(Loopback, FallsBackToTheFirstLoopbackEndpoint) {
  // "USB Audio" occurs in no monitor's name, so the choice falls to the first loopback endpoint in
  // the fixture's list; the microphone before it is not a loopback.
  audio->set_playback_devices({{"usb", "USB Audio", false}});
  audio->set_default_id("usb");
  capture_stdout();
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  // No block has to be awaited: the worker opens its recorder even when the stop flag is already
  // set, so the opened list has its entry once the thread is joined.
  stop_worker();
  EXPECT_NE(stdout_text().find("[LOOPBACK] Using fallback: Monitor of Headphones\n"), std::string::npos);
  EXPECT_EQ(audio->opened(), std::vector<std::string>{"hp.monitor"});
}

TEST_F(Loopback, StartFailuresAreLoggedAndStartNoThread) {
  // First failure: the backend answers, but a microphone is all it lists. The second one below is
  // the backend itself failing, whose text is passed on in the log line.
  audio->set_capture_endpoints({{"mic", "Microphone", false}});
  EXPECT_FALSE(engine::start_capture(std::nullopt));
  EXPECT_EQ(log_lines().back(), "[ERROR] No WASAPI loopback device found");

  audio->set_failure("Could not reach the sound server: Connection refused");
  EXPECT_FALSE(engine::start_capture(std::nullopt));
  EXPECT_EQ(log_lines().back(),
            "[ERROR] Loopback capture failed to start: Could not reach the sound server: Connection refused");
  // Neither failure may leave a thread handle behind, or the state would look as if a capture were
  // running.
  EXPECT_EQ(engine::state()._loopback_thread.load(), nullptr);
  // The rings exist all the same.
  std::lock_guard<std::mutex> lk(engine::state().rb_lock);
  EXPECT_TRUE(engine::state().ring_buffer);
}

TEST_F(Loopback, StopSetBeforeTheFirstReadWritesNothing) {
  // This short run is there to create the ring; its worker is gone before the real check begins.
  engine::start_capture(std::nullopt);
  stop_worker();
  // No lock is needed here, since the worker that could have logged has been joined.
  log.clear();
  auto& st = engine::state();
  { std::lock_guard<std::mutex> lk(st.rb_lock); st.write_pos = 0; }
  audio->set_block_source(stereo_source(0.5f, 0.5f));
  // The worker is called directly below, on the test's own thread, and its source never fails.
  // Without the flag that call would not return.
  st._loopback_stop.set();
  capture_stdout();
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    // The current generation is passed, so the worker is not turned away as a leftover of an
    // earlier run and the stop flag alone accounts for the unwritten ring.
    generation = engine::ring_generation_locked();
  }
  engine::_loopback_worker({"spk.monitor", "Monitor of Speakers", true}, generation);
  EXPECT_EQ(stdout_text(), "[LOOPBACK] Worker exited\n");
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[LOOPBACK] Recorder active on: Monitor of Speakers"});
  EXPECT_EQ(write_pos(), 0u);
}

TEST_F(Loopback, AReadErrorEndsTheWorkerAndKeepsWhatWasCaptured) {
  // The counter is shared because the source may be copied; all copies then count the same reads.
  auto reads = std::make_shared<std::atomic<int>>(0);
  audio->set_block_source([reads](int frames, int channels) -> std::vector<float> {
    // Reads 0 and 1 succeed and the third throws. Two blocks of 512 frames give the write position
    // of 1024 expected at the end.
    if (reads->fetch_add(1) >= 2) throw platform::SystemAudioError("Recording stopped: the device is no longer available");
    return std::vector<float>(static_cast<std::size_t>(frames * channels), 0.3f);
  });
  capture_stdout();
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  // The handle is loaded, not taken out, and no stop is requested: the join succeeds because the
  // read error ends the worker by itself. TearDown still finds the handle.
  auto t = engine::state()._loopback_thread.load();
  ASSERT_TRUE(t->join(5.0));
  EXPECT_EQ(stdout_text(),
            "[LOOPBACK] Record error: Recording stopped: the device is no longer available\n"
            "[LOOPBACK] Worker exited\n");
  EXPECT_EQ(write_pos(), 1024u);
}

TEST_F(Loopback, AWorkerThatCannotOpenItsRecorderLeavesACrashBlock) {
  engine::load_engine();
  engine::start_capture(std::nullopt);
  stop_worker();
  // Set after the start, so that the failure meets the worker's own opening of the recorder and
  // not start_capture(), which would report it as a failed start.
  audio->set_failure("Could not open the recorder on 'Monitor of Speakers': No such entity");
  capture_stdout();
  // The generation is of no consequence here, as the recorder never opens and no block gets as far
  // as the ring.
  engine::_loopback_worker({"spk.monitor", "Monitor of Speakers", true}, 0);
  EXPECT_EQ(stdout_text(),
            "[LOOPBACK] Worker crashed: Could not open the recorder on 'Monitor of Speakers': No such entity\n"
            "[LOOPBACK] Worker exited\n");
  std::string crash = read_bytes(appdir / "engine_crash.log");
  // The escaped bytes are an em dash in UTF-8, spelled out so that the check does not depend on
  // the encoding of the source file.
  EXPECT_NE(crash.find("CRASH at _loopback_worker \xE2\x80\x94 "), std::string::npos) << crash;
  // The crash block also names the exception's type, which the printed line leaves out.
  EXPECT_NE(crash.find("Exception: SystemAudioError: Could not open the recorder"),
            std::string::npos)
      << crash;
}

TEST_F(Loopback, AWorkerLeftOverFromAnEarlierRunNeverWritesIntoTheNextRunsRing) {
  auto& st = engine::state();
  // The first run's recorder hangs in its read until the test lets it go.
  auto gate = std::make_shared<common::Event>();
  auto in_read = std::make_shared<common::Event>();
  // The source owns shares of both events, so a worker still waiting in its read does not depend
  // on the test's local variables.
  audio->set_block_source([gate, in_read](int frames, int channels) {
    in_read->set();
    gate->wait();
    return std::vector<float>(static_cast<std::size_t>(frames * channels), 0.7f);
  });
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  // Takes the first worker's handle out of the state, so the next start finds an empty slot and
  // stop_worker() will later join the second worker, not this one.
  auto first = st._loopback_thread.exchange(nullptr);
  // The worker must be inside the gated read before the source is exchanged. Otherwise it might
  // read from the second source, and no block of the old run would ever turn up.
  ASSERT_TRUE(in_read->wait(5.0));
  // Shutdown asks it to stop, gives up waiting, and the next start clears the stop flag.
  st._loopback_stop.set();
  // The join has to fail: it shows that the old worker is still stuck and outlives its run.
  EXPECT_FALSE(first->join(0.05));
  audio->set_block_source(stereo_source(0.2f, 0.2f));
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  ASSERT_TRUE(wait_for([&] { return write_pos() >= 2 * 512; }));

  gate->set();  // the stuck read returns a block of the old run
  ASSERT_TRUE(first->join(5.0));
  // Waiting for two more blocks after the old worker has left shows that its exit did not stop the
  // new one.
  const std::size_t pos_after_first_left = write_pos();
  ASSERT_TRUE(wait_for([&] { return write_pos() >= pos_after_first_left + 2 * 512; }));
  stop_worker();
  std::lock_guard<std::mutex> lk(st.rb_lock);
  // 0.7 comes from the first source alone, so a single such frame would mean that the stuck block
  // had reached the new ring.
  EXPECT_EQ(std::count(st.ring_buffer->begin(), st.ring_buffer->end(), 0.7f), 0);
  EXPECT_FLOAT_EQ((*st.ring_buffer)[0], 0.2f);
}


// A block source whose value the test changes, and that fails every read while `down`.
struct SwitchableSource {
  // Shared atomics let the test change the behaviour while a worker thread is reading, and they
  // connect the struct with the sources made from it.
  std::shared_ptr<std::atomic<float>> value = std::make_shared<std::atomic<float>>(0.2f);
  std::shared_ptr<std::atomic<bool>> down = std::make_shared<std::atomic<bool>>(false);
  platform::FakeSystemAudio::BlockSource source() const {
    // Copies the two pointers instead of capturing `this`, so a source may outlive the struct that
    // made it.
    return [value = value, down = down](int frames, int channels) -> std::vector<float> {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (down->load()) throw platform::SystemAudioError("Lost the sound server: Connection terminated");
      return std::vector<float>(static_cast<std::size_t>(frames * channels), value->load());
    };
  }
};

TEST_F(Loopback, TheRecorderFollowsANewDefaultOutputAndTheRingKeepsWhatItHeld) {
  SwitchableSource src;
  audio->set_block_source(src.source());
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  ASSERT_TRUE(wait_for([&] { return frames_holding(0.2f) >= 4 * 512; }));

  // A headset becomes the default output; the worker is told to look (as the device watch does).
  audio->set_default_id("hp");
  // The new value marks what is read from now on. It does not say which endpoint was read, since
  // the fake has one source for whichever recorder is open; the opened list checks that.
  src.value->store(0.6f);
  engine::state()._loopback_recheck.store(true);
  ASSERT_TRUE(wait_for([&] { return frames_holding(0.6f) >= 4 * 512; }));
  EXPECT_EQ(audio->opened(), (std::vector<std::string>{"spk.monitor", "hp.monitor"}));
  EXPECT_TRUE(logged("[LOOPBACK] Default output: Headphones"));
  EXPECT_TRUE(logged("[LOOPBACK] Recorder active on: Monitor of Headphones"));
  EXPECT_GE(frames_holding(0.2f), 4 * 512);  // what came before the change is still there
  EXPECT_TRUE(engine::state()._loopback_thread.load()->is_alive());

  // Looking again with the same default changes nothing.
  engine::state()._loopback_recheck.store(true);
  // The flag dropping back to false shows that the request was taken up, and is the one visible
  // sign of it when nothing is reopened.
  ASSERT_TRUE(wait_for([&] { return !engine::state()._loopback_recheck.load(); }));
  EXPECT_EQ(audio->opened().size(), 2u);
}

TEST_F(Loopback, TheMonitorBuildsAnEndedWorkerAgainAsSoonAsTheServerIsBackWithTheRingKept) {
  engine::playback_timing().monitor_interval.store(60.0);  // only the nudges make it look
  engine::playback_timing().quick_interval.store(0.02);
  engine::playback_timing().settle.store(0.05);
  SwitchableSource src;
  audio->set_block_source(src.source());
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  engine::start_stream_health_monitor();
  ASSERT_TRUE(wait_for([&] { return frames_holding(0.2f) >= 4 * 512; }));
  EXPECT_FALSE(engine::stream_health().capture_down);

  // The server goes away: the worker's read fails, the capture is down at once, and the
  // monitor's attempts fail while the server is away, told once.
  audio->set_failure("Could not reach the sound server: Connection refused", true);
  // The backend is made to fail before the read does, so the monitor's very first attempt already
  // finds the server away.
  src.down->store(true);
  ASSERT_TRUE(wait_for([] { return engine::stream_health().capture_down; }));
  ASSERT_TRUE(wait_for([&] { return logged("[STREAM_MONITOR] Loopback capture stopped, attempting restart..."); }));
  audio->notify_device_change();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The notification above makes the monitor look again and 200 ms leave room for further
  // attempts, yet the failure is logged once for the whole outage.
  EXPECT_EQ(count_logged("[ERROR] Loopback capture failed to start"), 1);
  EXPECT_TRUE(engine::stream_health().capture_down);
  // Taken while the capture is down, so the position stands still and can be compared after the
  // rebuild.
  const std::size_t before = write_pos();

  // Back: the server's event has the monitor build the worker again.
  audio->set_failure(std::nullopt);
  src.down->store(false);
  src.value->store(0.5f);
  // Comes after the server, the reads and the new value are in place, because this is what makes
  // the monitor look; an earlier notice could be spent on another failing attempt.
  audio->notify_device_change();
  ASSERT_TRUE(wait_for([&] { return logged("[STREAM_MONITOR] Loopback capture rebuilt OK"); }));
  EXPECT_FALSE(engine::stream_health().capture_down);
  ASSERT_TRUE(wait_for([&] { return frames_holding(0.5f) >= 4 * 512; }));
  EXPECT_GE(frames_holding(0.2f), 4 * 512);  // the rings were not replaced
  // Writing went on from the old position. A restart on fresh rings would have begun at 0 again.
  EXPECT_GT(write_pos(), before);
  EXPECT_EQ(count_logged("[STREAM_MONITOR] Loopback capture stopped"), 1);
  // One from the start and one from the rebuild: the failed attempts in between never got as far
  // as an open recorder.
  EXPECT_EQ(count_logged("[LOOPBACK] Recorder active on: Monitor of Speakers"), 2);
}

// A block source that fails the reads the test asks for, one by one.
struct FailingReads {
  std::shared_ptr<std::atomic<int>> left = std::make_shared<std::atomic<int>>(0);
  platform::FakeSystemAudio::BlockSource source(float value) const {
    return [left = left, value](int frames, int channels) -> std::vector<float> {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The number is how many of the coming reads fail: after store(1) the next read throws and
      // the one after it delivers again. Check and decrement are two steps, which relies on one
      // recorder reading at a time.
      if (left->load() > 0) {
        left->fetch_sub(1);
        throw platform::SystemAudioError("Recording stopped: the device is no longer available");
      }
      return std::vector<float>(static_cast<std::size_t>(frames * channels), value);
    };
  }
};

TEST_F(Loopback, ACableAsTheDefaultOutputIsNeverRecordedTheRecorderStaysAndARealDefaultIsFollowedAgain) {
  engine::playback_timing().monitor_interval.store(60.0);
  engine::playback_timing().quick_interval.store(0.02);
  engine::playback_timing().settle.store(0.05);
  // The last value names the cable's own monitor, the strongest match there is for an ordinary
  // output. Being a cable has to outweigh it.
  const AudioEndpoint cable{"vorlix_cable", "CABLE Input (VB-Audio Virtual Cable)", false, 1, "vorlix_cable.monitor"};
  const AudioEndpoint cable_monitor{"vorlix_cable.monitor", "Monitor of CABLE Input (VB-Audio Virtual Cable)", true};
  audio->set_playback_devices({{"spk", "Speakers", false}, {"hp", "Headphones", false}, cable});
  // The cable's monitor is listed first, so choosing by order would record it as well.
  audio->set_capture_endpoints({cable_monitor,
                                {"hp.monitor", "Monitor of Headphones", true},
                                {"spk.monitor", "Monitor of Speakers", true}});
  FailingReads reads;
  audio->set_block_source(reads.source(0.2f));
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  engine::start_stream_health_monitor();
  ASSERT_TRUE(wait_for([&] { return frames_holding(0.2f) >= 4 * 512; }));

  // The cable becomes the default: the recorder stays, and the window is told.
  audio->set_default_id("vorlix_cable");
  audio->notify_device_change();
  ASSERT_TRUE(wait_for([] { return engine::default_output_is_cable(); }, 5.0));
  EXPECT_TRUE(logged("[LOOPBACK] Default output is a virtual cable (CABLE Input (VB-Audio Virtual Cable)): the recorder "
                     "stays on Monitor of Speakers"));
  // A rebuild meanwhile (the recorder's read failed) stays as well.
  reads.left->store(1);
  // The second line comes from the rebuild. With the cable as default it must return to the
  // monitor recorded before, not choose anew.
  ASSERT_TRUE(wait_for([&] { return count_logged("[LOOPBACK] Recorder active on: Monitor of Speakers") == 2; }));
  // Its device gone too: nothing is recorded, and the capture reads down.
  audio->set_capture_endpoints({cable_monitor, {"hp.monitor", "Monitor of Headphones", true}});
  reads.left->store(1);
  // "hp.monitor" is still listed here but is not taken in place of the lost one: with a cable as
  // the default there is no fallback to another output.
  ASSERT_TRUE(wait_for([] { return engine::stream_health().capture_down; }));
  audio->notify_device_change();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(engine::stream_health().capture_down);
  EXPECT_EQ(audio->opened(), (std::vector<std::string>{"spk.monitor", "spk.monitor"}));  // never the cable's

  // A real default again: it is recorded, and the warning's reason is gone.
  audio->set_default_id("hp");
  // The default is changed before the notice, so the look it causes already finds the headphones.
  audio->notify_device_change();
  ASSERT_TRUE(wait_for([] { return !engine::stream_health().capture_down; }));
  EXPECT_EQ(audio->opened().back(), "hp.monitor");
  EXPECT_FALSE(engine::default_output_is_cable());
  EXPECT_TRUE(logged("[LOOPBACK] Default output: Headphones"));
}

TEST_F(Loopback, ARecorderThatKeepsFailingToOpenBacksOffIsToldOnceAndHoldsUpNoOtherRebuild) {
  engine::playback_timing().monitor_interval.store(60.0);
  engine::playback_timing().quick_interval.store(0.02);
  engine::playback_timing().settle.store(0.0);
  // The pauses between failed tries begin at 0.2 s and double: 0.2, 0.4, 0.8. That yields the try
  // times listed further down.
  engine::monitor_timing().backoff_first.store(0.2);
  // Answers yes for any name, so the result does not depend on which devices the machine has.
  engine::monitor_device_probe() = [](const std::string&) { return true; };
  FailingReads reads;
  audio->set_block_source(reads.source(0.2f));
  ASSERT_TRUE(engine::start_capture(std::nullopt));
  engine::start_stream_health_monitor();
  ASSERT_TRUE(wait_for([&] { return frames_holding(0.2f) >= 4 * 512; }));

  // The recorder ends and every open fails while its monitor is listed (PipeWire linking it to
  // another source, say).
  audio->set_open_failure("Could not open the recorder on 'Monitor of Speakers': the sound server connected it to 'x'");
  // The baseline is read before the recorder is made to fail, so the first try of the rebuild is
  // counted too.
  const int before = audio->open_attempts();
  reads.left->store(1);
  const auto failing = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_for([] { return engine::stream_health().capture_down; }));

  // Meanwhile the headphones' stream dies: it is built again at once.
  auto built = std::make_shared<FakeStream>("fresh");
  // Replaces the step that starts the headphones, so no real device is opened; `built->started`
  // then tells the test that the monitor has called it.
  engine::steps().start_local_output = [built](std::optional<int>) {
    engine::state()._local_out_stream.store(built);
    built->start();
    return true;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A fake stream that was never started stands for the dead one. By now the recorder is between
  // its tries at 0.2 and 0.6 s, so a prompt rebuild shows that the headphones do not share its
  // pause.
  engine::state()._local_out_stream.store(std::make_shared<FakeStream>("dead"));
  engine::monitor_nudge();
  EXPECT_TRUE(wait_for([&] { return built->started.load(); }, 1.0)) << "the headphones waited for the recorder";

  // 1.6 s of failing: tries at about 0, 0.2, 0.6 and 1.4 s, not one per check.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600) - (std::chrono::steady_clock::now() - failing));
  const int tries = audio->open_attempts() - before;
  EXPECT_GE(tries, 3);
  // Four tries are expected, with one either way for a busy machine. One try per check, at 0.02 s
  // each, would come to about 80.
  EXPECT_LE(tries, 5);
  EXPECT_EQ(count_logged("[STREAM_MONITOR] Loopback capture stopped, attempting restart..."), 1);

  // It opens again: told once.
  audio->set_open_failure(std::nullopt);
  // The pause has grown by now and the next try may be more than a second off, hence the longer
  // limit.
  ASSERT_TRUE(wait_for([] { return !engine::stream_health().capture_down; }, 5.0));
  // Leaves time for several more quick checks, in which a repeated message would show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(count_logged("[STREAM_MONITOR] Loopback capture rebuilt OK"), 1);
  EXPECT_EQ(count_logged("[LOOPBACK] Default output: Speakers"), 1);  // the start's, not one per try
}

}  // namespace
}  // namespace vorlix::test
