// The profile hotkeys: their registration (recorded through the window's seam, or on the
// simulated keyboard), the debounced queue to the GUI thread, the keep-alive, the engine's
// reset callback, and the confirmation sounds decoded from real files.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QThread>

#include "app/config.h"
#include "app/main_script.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "platform/keyboard_hook_sim.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace hook = vorlix::platform::keyboard_hook;

namespace {

// Records the hotkey path's switches instead of switching.
class SwitchRecorder : public MainWindow {
 public:
  // The queue drain calls this virtual, so the recorded order is the order in which accepted
  // presses left the queue. The real method stays reachable through
  // base_switch_profile_with_audio, which the sound tests use.
  void _switch_profile_with_audio(int n) override { switched.push_back(n); }
  std::vector<int> switched;
};

// The stubs set up by make_window and the tests share this fixture's fields: a test changes clock,
// status, reload_busy or refused, calls into the window, then reads the recorded vectors and
// counters. The stubs capture the fixture by pointer and see a changed field at their next call.
class ProfileHotkeys : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    fs::remove(data / "hotkeys.json", ec);
    fs::remove(data / "config.json", ec);
  }
  // ENGINE_AVAILABLE is a global that outlives the fixture, so a test that set it would otherwise
  // hand it on to the next one.
  void TearDown() override { ENGINE_AVAILABLE = false; }
  // A window whose registrations are recorded, not made.
  void make_window() {
    w = std::make_unique<SwitchRecorder>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    // Without a wait, a re-registration is finished when the call returns, and the tests can look
    // at combos on the next line.
    MainWindowTestAccess::profile_delays(*w).reregister_wait = 0;
    auto& c = MainWindowTestAccess::profile_calls(*w);
    // Stands in for the real registration. The refusal is thrown before anything is recorded, so a
    // refused combination leaves no entry. One call appends to three vectors, which therefore
    // share an index, and the handle is the new count: 1 for the first combination, 18 for the
    // last of a full set.
    c.add_hotkey = [this](const std::string& combo, hook::Callback cb) {
      if (combo == refused) throw hook::KeyNameError("unknown key");
      std::lock_guard<std::mutex> lock(mu);
      combos.push_back(combo);
      callbacks.push_back(std::move(cb));
      on_gui_thread.push_back(QThread::currentThread() == qApp->thread());
      return hook::Handle(combos.size());
    };
    c.remove_hotkey = [this](const hook::Handle&) { ++removed; };
    // Debouncing is decided by this hand-set time, so the tests can place presses 0.05 s apart
    // without depending on how fast the machine runs.
    c.now = [this] { return clock; };
    c.reload_hotkeys = [this] {
      ++engine_reloads;
      return true;
    };
    c.hotkey_reload_busy = [this] { return reload_busy; };
    c.listener_status = [this] { return status; };
    clear();
  }
  // Resets what a registration round leaves behind, but not removed, engine_reloads or the
  // window's switched list; a test that counts those has to reset them itself.
  void clear() {
    combos.clear();
    callbacks.clear();
    on_gui_thread.clear();
    MainWindowTestAccess::console(*w)->clear();
  }
  void write_key(const std::string& json_text) { std::ofstream(data / "hotkeys.json") << json_text; }
  // Events are processed first so that queued console output is in the document before it is read.
  // The first 11 characters of a line are cut off, which leaves the text from its tag on, such as
  // "[HOTKEYS]".
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  // Presses profile n's combination (both forms share the handler: index 2(n-1)).
  void press(int n, double at) {
    clock = at;
    // Profile 3 gives index 4, the main-row form of its two entries. The clock is set beforehand
    // because the handler asks for the time, and at() throws if a failed registration left too few
    // callbacks.
    callbacks.at(static_cast<std::size_t>(2 * (n - 1)))();
  }

  fs::path data;
  std::unique_ptr<SwitchRecorder> w;
  // Guards the vectors while the stubs append to them, since a stub may be called off the GUI
  // thread; the sound fixture uses it for played too.
  std::mutex mu;
  std::vector<std::string> combos;
  std::vector<hook::Callback> callbacks;
  std::vector<bool> on_gui_thread;
  std::string refused;
  int removed = 0;
  int engine_reloads = 0;
  double clock = 100.0;
  bool reload_busy = false;
  // All true is what the keep-alive takes for a healthy listener, so a test that leaves this alone
  // sees no lost hook.
  hook::ListenerStatus status{true, true, true};
};

TEST_F(ProfileHotkeys, RegistrationReadsTheKeyAsStored) {
  struct Case {
    const char* file;  // nullptr: no file
    std::string key;
  };
  // An unreadable file, a missing entry and a value that is not a string all give the apostrophe,
  // while an empty string is taken as it is and registers nothing. That row has to stay last: the
  // keep-alive check after the loop relies on the empty handler list it leaves.
  const std::vector<Case> cases = {
      {nullptr, "'"}, {"not json", "'"}, {"{}", "'"}, {R"({"profile_switch": 5})", "'"},
      {R"({"profile_switch": "f9"})", "f9"}, {R"({"profile_switch": "ctrl+alt"})", "ctrl+alt"}, {R"({"profile_switch": ""})", ""},
  };
  make_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "<no file>");
    std::error_code ec;
    fs::remove(data / "hotkeys.json", ec);
    if (c.file) write_key(c.file);
    clear();
    MainWindowTestAccess::_register_profile_hotkeys(*w);
    // The line appears for the empty key as well, so it does not prove that a combination was
    // registered.
    EXPECT_EQ(lines(), QStringList{"[HOTKEYS] Profile switch hotkeys registered"});
    if (c.key.empty()) {
      EXPECT_TRUE(combos.empty());
      EXPECT_TRUE(MainWindowTestAccess::_profile_hotkey_handlers(*w).empty());
      continue;
    }
    // Nine profiles with two digit forms make 18. Profile n has its main-row form at 2(n-1) and
    // its keypad form one further, so index 17 is the keypad 9.
    ASSERT_EQ(combos.size(), 18u);
    EXPECT_EQ(combos[0], c.key + "+1");
    EXPECT_EQ(combos[1], c.key + "+num 1");
    EXPECT_EQ(combos[17], c.key + "+num 9");
    EXPECT_EQ(MainWindowTestAccess::_profile_hotkey_handlers(*w).size(), 18u);
  }
  // The empty key is no lost hook for the keep-alive.
  w->engine_running = true;
  MainWindowTestAccess::console(*w)->clear();
  MainWindowTestAccess::_hotkey_keepalive(*w);
  EXPECT_TRUE(lines().isEmpty());

  // A refused combination leaves the other 17; a changed key works after re-registration.
  write_key(R"({"profile_switch": "'"})");
  refused = "'+num 5";
  clear();
  MainWindowTestAccess::_reregister_profile_hotkeys(*w);
  EXPECT_EQ(MainWindowTestAccess::_profile_hotkey_handlers(*w).size(), 17u);
  write_key(R"({"profile_switch": "f9"})");
  refused.clear();
  removed = 0;
  clear();
  MainWindowTestAccess::_reregister_profile_hotkeys(*w);
  // Just the 17 handles that were really obtained are given back; the refused combination had
  // none. The counter was zeroed above to leave out removals from the earlier rounds.
  EXPECT_EQ(removed, 17);
  ASSERT_EQ(combos.size(), 18u);
  EXPECT_EQ(combos[4], "f9+3");
  EXPECT_TRUE(lines().contains("[HOTKEYS] Profile hotkeys re-registered"));
  // engine_running is still true here, so the wording for a stopped engine must not appear.
  EXPECT_FALSE(lines().contains("[HOTKEYS] Profile hotkeys re-registered after engine stop"));
  w->engine_running = false;
}

TEST_F(ProfileHotkeys, PressesAreDebouncedPerProfileAndDrainedInOrder) {
  make_window();
  MainWindowTestAccess::_register_profile_hotkeys(*w);
  // The press at 100.0 is accepted and the one at 100.3 dropped. Profile 5 at 100.35 passes
  // because the times are kept per profile, and profile 3 at 100.8 passes because 0.8 s have gone
  // by since its accepted press. That leaves 3, 5, 3.
  press(3, 100.0);
  press(3, 100.3);  // within 0.5 s of the accepted press
  press(5, 100.35);
  press(3, 100.8);  // 0.5 s after the accepted one
  MainWindowTestAccess::_check_profile_switch_queue(*w);
  EXPECT_EQ(w->switched, (std::vector<int>{3, 5, 3}));
  // A second drain finds nothing, which shows that the first one removed the entries it handled.
  MainWindowTestAccess::_check_profile_switch_queue(*w);
  EXPECT_EQ(w->switched.size(), 3u);
  // The 50-ms timer drains by itself.
  press(7, 200.0);
  QTest::qWait(120);
  EXPECT_EQ(w->switched.back(), 7);
}

TEST_F(ProfileHotkeys, KeepAliveActsOnlyOnALostHookWhileTheEngineRuns) {
  ENGINE_AVAILABLE = true;
  make_window();
  MainWindowTestAccess::_register_profile_hotkeys(*w);
  struct Case {
    bool running;
    bool busy;
    hook::ListenerStatus status;
    bool empty_handlers;
    bool restored;
  };
  // The rows run on one window, so a restored row must leave 18 handlers for the next. The second
  // row has a dead listener and still expects silence: a reload in progress takes precedence over
  // a lost hook.
  const std::vector<Case> cases = {
      {false, false, {false, false, false}, false, false},  // engine stopped
      {true, true, {false, false, false}, false, false},    // the engine is reloading
      {true, false, {true, true, true}, false, false},      // healthy
      {true, false, {true, true, false}, false, true},      // listening thread ended
      {true, false, {false, false, false}, false, true},    // no listener
      {true, false, {true, true, true}, true, true},        // the registrations are gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.running << c.busy << c.status.thread_alive << c.empty_handlers);
    w->engine_running = c.running;
    reload_busy = c.busy;
    status = c.status;
    // Emptying the list by hand imitates lost registrations while the listener still reports
    // itself healthy.
    if (c.empty_handlers) MainWindowTestAccess::_profile_hotkey_handlers(*w).clear();
    engine_reloads = 0;
    clear();
    MainWindowTestAccess::_hotkey_keepalive(*w);
    const QStringList got = lines();
    if (!c.restored) {
      EXPECT_TRUE(got.isEmpty());
      EXPECT_EQ(engine_reloads, 0);
      continue;
    }
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.front(), QString::fromUtf8("[HOTKEYS] Hook lost \u2014 re-registering hotkeys"));
    EXPECT_EQ(got.back(), "[HOTKEYS] Hotkeys restored");
    EXPECT_EQ(engine_reloads, 2);  // the keep-alive's and the re-registration's
    EXPECT_EQ(combos.size(), 18u);
  }
  w->engine_running = false;
}

TEST_F(ProfileHotkeys, ResetCallbackFromAnotherThreadReRegistersOnTheGuiThread) {
  make_window();
  // Joining first proves that the callback has returned. No event loop has turned since, so a
  // registration found now could only have been made on the other thread.
  std::thread([this] { MainWindowTestAccess::_on_hotkey_reset(*w); }).join();
  EXPECT_TRUE(combos.empty());  // nothing ran on the caller's thread
  // The wait turns the event loop, which delivers the call handed over to the GUI thread.
  QTest::qWait(20);
  ASSERT_EQ(combos.size(), 18u);
  for (bool gui : on_gui_thread) EXPECT_TRUE(gui);
}

TEST_F(ProfileHotkeys, TheSimulatedKeyboardQueuesBothDigitForms) {
  // The simulated hook has to be in place before the window exists, because the constructor
  // registers the hotkeys. make_window is not used here, so the window keeps its own calls and
  // clock.
  hook::simulated::install();
  w = std::make_unique<SwitchRecorder>();  // registers on the simulated hook
  MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
  EXPECT_EQ(MainWindowTestAccess::_profile_hotkey_handlers(*w).size(), 18u);
  hook::simulated::tap("'+3");
  // The hook must have delivered the key before the wait starts; the 120 ms then leave room for
  // the 50-ms timer to drain the queue.
  hook::simulated::wait_idle();
  QTest::qWait(120);
  EXPECT_EQ(w->switched, std::vector<int>{3});
  QTest::qWait(500);  // past the debounce
  hook::simulated::tap("'+num 6");
  hook::simulated::wait_idle();
  QTest::qWait(120);
  EXPECT_EQ(w->switched, (std::vector<int>{3, 6}));
}

// --- Sounds ---

// Writes a sine of `frames` frames at `rate` Hz with `channels` channels.
void write_tone(const fs::path& p, int rate, int channels, int frames, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
  // A failed assertion leaves this helper but not its caller, which goes on without the file.
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  std::vector<float> s(static_cast<std::size_t>(frames * channels));
  // The samples are constant: 0.5 in the first channel and 0.1 in any other. A stereo file
  // therefore averages to 0.3 at every point, and a test can check one sample without minding the
  // phase.
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[static_cast<std::size_t>(i * channels + c)] = c == 0 ? 0.5f : 0.1f;
  sf_writef_float(sf, s.data(), frames);
  sf_close(sf);
}

class ProfileSounds : public ProfileHotkeys {
 public:
  void SetUp() override {
    ProfileHotkeys::SetUp();
    make_window();
    sounds = data / "sounds";
    fs::create_directories(sounds);
    MainWindowTestAccess::profile_sounds_dir(*w) = sounds;
    MainWindowTestAccess::profile_calls(*w).stop_playback = [this] { ++stops; };
    MainWindowTestAccess::profile_calls(*w).head_out_idx = [] { return std::optional<int>(7); };
    // Records the length and the device instead of making a sound. The lock lets it run on another
    // thread while wait_played polls.
    MainWindowTestAccess::profile_calls(*w).play_sound = [this](std::vector<float> s, std::optional<int> device) {
      std::lock_guard<std::mutex> lock(mu);
      played.push_back({s.size(), device});
    };
    // Despite the name the content is WAV, write_tone's default format. At 48000 Hz in mono the
    // 4800 frames need no conversion, so 4800 samples are expected at play_sound.
    write_tone(sounds / "profile_4.mp3", 48000, 1, 4800);
    write_tone(sounds / "profile_2.mp3", 48000, 1, 4800);
  }
  // Polls for up to about 2 s (200 times 10 ms) and returns a copy. The lock is released before
  // each wait so that a player can append meanwhile. On a timeout it returns what there is, so
  // callers check the size.
  std::vector<std::pair<std::size_t, std::optional<int>>> wait_played(std::size_t n) {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (played.size() >= n) return played;
      }
      QTest::qWait(10);
    }
    std::lock_guard<std::mutex> lock(mu);
    return played;
  }
  fs::path sounds;
  int stops = 0;
  std::vector<std::pair<std::size_t, std::optional<int>>> played;
};

TEST_F(ProfileSounds, AlreadyOnTheProfileStopsAndPlaysOnTheHeadphones) {
  ENGINE_AVAILABLE = true;
  w->engine_running = true;
  w->current_profile = 4;
  MainWindowTestAccess::base_switch_profile_with_audio(*w, 4);
  const QStringList got = lines();
  EXPECT_EQ(got, (QStringList{"[PROFILE] Already on Profile 4", "[PROFILE] Playing confirmation audio: profile_4.mp3"}));
  EXPECT_EQ(stops, 1);
  ASSERT_EQ(wait_played(1).size(), 1u);
  EXPECT_EQ(played[0].first, 4800u);
  // The 7 comes from the head_out_idx stub, which shows that the headphone device was asked for
  // and passed on.
  EXPECT_EQ(played[0].second, 7);
  EXPECT_EQ(w->current_profile.load(), 4);
  w->engine_running = false;
}

TEST_F(ProfileSounds, SettingOffEngineOffAndMissingFile) {
  // Off: nothing plays, no line.
  w->cfg->set("profile_switch_sound", false);
  MainWindowTestAccess::_play_profile_audio(*w, "profile_4.mp3", true);
  // The absence of a sound cannot be polled for, so a fixed wait gives a wrongly started one time
  // to show up.
  QTest::qWait(50);
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(played.empty());
  // Ignored without respect_setting; the engine off gives the default output.
  MainWindowTestAccess::_play_profile_audio(*w, "profile_4.mp3");
  ASSERT_EQ(wait_played(1).size(), 1u);
  EXPECT_EQ(played[0].second, std::nullopt);
  EXPECT_EQ(stops, 0);
  // A missing and a damaged file: the line, nothing plays.
  w->cfg->set("profile_switch_sound", true);
  std::ofstream(sounds / "profile_8.mp3") << "not audio";
  MainWindowTestAccess::console(*w)->clear();
  MainWindowTestAccess::_play_profile_audio(*w, "profile_7.mp3", true);
  MainWindowTestAccess::_play_profile_audio(*w, "profile_8.mp3", true);
  QTest::qWait(100);
  // The line is written whether or not the file can be decoded, so it is no proof that something
  // was played.
  EXPECT_EQ(lines(), (QStringList{"[PROFILE] Playing confirmation audio: profile_7.mp3",
                                  "[PROFILE] Playing confirmation audio: profile_8.mp3"}));
  // The one entry is from the call without respect_setting further up.
  EXPECT_EQ(played.size(), 1u);
}

TEST_F(ProfileSounds, OtherRatesBecomeExactlyTheScaledLengthInMono) {
  for (const auto& [rate, frames] : std::vector<std::pair<int, int>>{{44100, 44100}, {44100, 12345}, {22050, 999}, {96000, 1001}}) {
    SCOPED_TRACE(rate);
    const fs::path p = sounds / "tone.wav";
    write_tone(p, rate, 2, frames);
    const std::vector<float> s = MainWindowTestAccess::_decode_profile_sound(p);
    // The length is rounded down: 12345 frames at 44100 Hz give 13436.7, so 13436 samples, and
    // 1001 frames at 96000 Hz give 500.
    EXPECT_EQ(s.size(), static_cast<std::size_t>(std::floor(frames * 48000.0 / rate)));
    // With more than 200 samples the middle one lies well away from the ends, where a resampling
    // filter distorts the level.
    ASSERT_GT(s.size(), 200u);
    EXPECT_NEAR(s[s.size() / 2], 0.3f, 0.01f);  // the mean of 0.5 and 0.1, level kept
  }
  EXPECT_TRUE(MainWindowTestAccess::_decode_profile_sound(sounds / "none.mp3").empty());
}

}  // namespace
