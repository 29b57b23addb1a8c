// Profiles on the test environment with the real engine: after a switch the engine plays the
// new profile's slot on the cable with its pass-through off, and after a backup import the
// engine restarts and plays the imported recording.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "engine/audio_method.h"
#include "engine/capture/capture.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "kit/engine_toggle_switch.h"
#include "kit/wave_slider.h"
#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "support/save_dialog.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

QString env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return QString::fromLatin1(v && *v ? v : fallback);
}

template <class F>
bool wait_for(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

// A 1 s sine at `hz` as a 16-bit mono WAV file's bytes.
std::string tone_wav(double hz) {
  const fs::path tmp = fs::temp_directory_path() / ("vorlix_switch_tone_" + std::to_string(static_cast<int>(hz)) + ".wav");
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(tmp.c_str(), SFM_WRITE, &info);
  std::vector<float> s(48000);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / 48000.0));
  sf_writef_float(sf, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(sf);
  std::string bytes = vorlix::common::read_file(tmp).value_or("");
  fs::remove(tmp);
  return bytes;
}

// What the cable carried while `play` ran: which test tone (440 or 660 Hz; 0 when nothing
// loud arrived or neither stands out) and how long it was loud.
struct Heard {
  double hz = 0.0;
  double seconds = 0.0;
};
Heard cable_heard(const std::function<void()>& play) {
  QProcess listen;
  listen.start("parec", {"--device=" + env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable") + ".monitor", "--raw",
                         "--format=float32le", "--channels=1", "--rate=48000", "--latency-msec=20"});
  EXPECT_TRUE(listen.waitForStarted());
  QTest::qWait(300);
  play();
  QTest::qWait(1300);
  listen.kill();
  listen.waitForFinished();
  const QByteArray bytes = listen.readAllStandardOutput();
  std::vector<float> s(static_cast<std::size_t>(bytes.size() / 4));
  std::memcpy(s.data(), bytes.constData(), s.size() * 4);
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::fabs(s[i]) > 0.1f) {
      first = std::min(first, i);
      last = i;
    }
  Heard h;
  if (first >= last || last - first < 4800) return h;
  // The tone of the two test tones that carries clearly more energy (a dropout of the sound
  // server would throw a zero-crossing count off, not this).
  auto power = [&](double hz) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = first; i <= last; ++i) {
      re += s[i] * std::cos(2 * M_PI * hz * i / 48000.0);
      im += s[i] * std::sin(2 * M_PI * hz * i / 48000.0);
    }
    return re * re + im * im;
  };
  const double p440 = power(440.0), p660 = power(660.0);
  if (p440 > 4 * p660) h.hz = 440.0;
  if (p660 > 4 * p440) h.hz = 660.0;
  h.seconds = (last - first) / 48000.0;
  return h;
}

class ProfilesOnTheTestEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::load_engine();
    ENGINE_AVAILABLE = true;
    AUDIO_IO_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    std::error_code ec;
    fs::remove_all(APPDIR() / "profiles", ec);
    fs::remove(APPDIR() / "active_profile.txt", ec);
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
    MainWindowTestAccess::status_label(w) = new QLabel(&w);
    w.engine_toggle_btn = new EngineToggleSwitch(&w);
    w._engine_toggle_label = new QLabel(&w);
    MainWindowTestAccess::_create_middle_column(w)->setParent(&w);
    MainWindowTestAccess::_create_settings_tab(w)->setParent(&w);
    w.cfg->set("auto_trim_enabled", false);
    w.cfg->set("capture_notification", false);
    MainWindowTestAccess::switch_profile(w, 1, true);
    QTest::qWait(30);
  }
  void TearDown() override { engine::shutdown_engine(); }
  bool logged(const QString& text) {
    for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
      if (b.text().contains(text)) return true;
    return false;
  }
  void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    vorlix::common::write_file_atomic(p, bytes);
  }
  MainWindow w;
};

TEST_F(ProfilesOnTheTestEnvironment, AfterASwitchTheEnginePlaysTheNewProfilesSlot) {
  put(APPDIR() / "profiles/profile_1_data/slot0.wav", tone_wav(660));
  put(APPDIR() / "profiles/profile_2_data/slot0.wav", tone_wav(440));
  put(APPDIR() / "profiles/profile_2.json",
      R"({"profile_num": 2, "settings": {"mic_passthrough": false, "mic_volume": 1.0}})");
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  EXPECT_NEAR(cable_heard([] { engine::play_slot(0); }).hz, 660.0, 20.0);

  // A clip playing during the switch goes on to its end.
  const Heard during = cable_heard([&] {
    engine::play_slot(0);
    QTest::qWait(100);
    MainWindowTestAccess::switch_profile(w, 2);
  });
  EXPECT_NEAR(during.hz, 660.0, 20.0);
  EXPECT_GT(during.seconds, 0.9);
  QTest::qWait(1200);  // the engine's switch and settings push, 900 ms after the switch
  EXPECT_EQ(engine::get_passthrough_volume(), 0.0);
  EXPECT_FALSE(MainWindowTestAccess::passthrough_checkbox(w)->isChecked());
  EXPECT_NEAR(cable_heard([] { engine::play_slot(0); }).hz, 440.0, 20.0);
}

TEST_F(ProfilesOnTheTestEnvironment, AnImportRestartsTheEngineWhichPlaysTheImportedSlot) {
  put(APPDIR() / "profiles/profile_1_data/slot0.wav", tone_wav(440));
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);

  const fs::path archive = APPDIR() / "import_itest.vorlix";
  const std::string wav = tone_wav(660);
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_file_add(za, "profiles/profile_1_data/slot0.wav", zip_source_buffer(za, wav.data(), wav.size(), 0), 0);
  zip_close(za);

  vorlix::testing::answer_save_dialog(QString::fromStdString(archive.string()));
  vorlix::testing::answer_next_modal<vorlix::popup_kit::SelectDialog>(
      [](vorlix::popup_kit::SelectDialog* d) { d->_ok->click(); });
  MainWindowTestAccess::_import_profiles(w);
  ASSERT_TRUE(wait_for([] { return !file_work_running(); }, 10000));
  EXPECT_TRUE(logged("[IMPORT] Restarting engine to load imported files..."));
  ASSERT_TRUE(wait_for([&] { return !w.engine_running.load(); }, 2000));
  ASSERT_TRUE(wait_for([&] { return w.engine_running.load(); }, 5000));
  QTest::qWait(300);
  EXPECT_NEAR(cable_heard([] { engine::play_slot(0); }).hz, 660.0, 20.0);
  fs::remove(archive);
}

// An Overwrite import whose statistics hold 987,654 s of engine time, with the engine on and
// a capture by the engine into the slot the backup brings while the import stages: the
// capture is kept and the notice says so, the engine restarts, and at Exit the stored
// uptime is the imported one and this run's seconds, not the uptime the run started from.
TEST_F(ProfilesOnTheTestEnvironment, AnOverwriteImportKeepsItsUptimeAndACaptureMadeMeanwhile) {
  namespace ba = vorlix::backup_archive;
  namespace reg = vorlix::platform::registry;
  // Slot 0 starts empty: a capture that hears nothing keeps a clip only in an empty slot.
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);

  const fs::path archive = APPDIR() / "import_uptime_itest.vorlix";
  const std::string wav = tone_wav(660);
  const std::string stats = R"({"LifetimeEngineUptime": 987654})";
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_file_add(za, "profiles/profile_1_data/slot0.wav", zip_source_buffer(za, wav.data(), wav.size(), 0), 0);
  zip_file_add(za, "stats.json", zip_source_buffer(za, stats.data(), stats.size(), 0), 0);
  zip_close(za);

  ba::detail::set_before_swap_for_testing([] { engine::capture_and_save(0); });
  vorlix::testing::answer_save_dialog(QString::fromStdString(archive.string()));
  vorlix::testing::answer_next_modal<vorlix::popup_kit::SelectDialog>([](vorlix::popup_kit::SelectDialog* d) {
    vorlix::testing::click(d->_cards[1]);
    d->_ok->click();
  });
  MainWindowTestAccess::_import_profiles(w);
  ASSERT_TRUE(wait_for([] { return !file_work_running(); }, 10000));
  ba::detail::set_before_swap_for_testing(nullptr);
  EXPECT_TRUE(logged("Profile 1, Slot 0 was recorded during the import and is kept as recorded")) << "the notice does not tell the capture";
  EXPECT_NE(vorlix::common::read_file(APPDIR() / "profiles/profile_1_data/slot0.wav").value_or(""), wav);
  ASSERT_TRUE(wait_for([&] { return !w.engine_running.load(); }, 2000));
  ASSERT_TRUE(wait_for([&] { return w.engine_running.load(); }, 5000));
  QTest::qWait(1000);

  w.close();  // File > Exit
  MainWindowTestAccess::load_lifetime_stats(w);
  const double uptime = MainWindowTestAccess::lifetime_engine_uptime(w).load();
  EXPECT_GE(uptime, 987654.0);
  EXPECT_LT(uptime, 987654.0 + 60.0);
  reg::delete_key(ba::STATS_KEY);
  fs::remove(archive);
}

// How strongly the cable carries a 300 Hz tone played into the test environment's microphone
// (the microphone's own level is 0.5): the pass-through gain the engine applies.
double cable_share_of_the_microphone() {
  const fs::path tmp = fs::temp_directory_path() / "vorlix_switch_mic_tone.wav";
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(tmp.c_str(), SFM_WRITE, &info);
  std::vector<float> tone(48000 * 3);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 300.0 * i / 48000.0));
  sf_writef_float(sf, tone.data(), static_cast<sf_count_t>(tone.size()));
  sf_close(sf);
  QProcess feed, listen;
  feed.start("paplay", {"--device=" + env_or("VORLIX_TEST_MIC_FEED_SINK", "vorlix_mic_feed"),
                        QString::fromStdString(tmp.string())});
  EXPECT_TRUE(feed.waitForStarted());
  QTest::qWait(600);
  listen.start("parec", {"--device=" + env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable") + ".monitor", "--raw",
                         "--format=float32le", "--channels=1", "--rate=48000", "--latency-msec=20"});
  EXPECT_TRUE(listen.waitForStarted());
  QTest::qWait(1200);
  listen.kill();
  listen.waitForFinished();
  feed.waitForFinished(5000);
  fs::remove(tmp);
  const QByteArray bytes = listen.readAllStandardOutput();
  std::vector<float> s(static_cast<std::size_t>(bytes.size() / 4));
  std::memcpy(s.data(), bytes.constData(), s.size() * 4);
  // The median of the tone's level over 100-ms blocks: a block the server dropped or a
  // stream still starting counts for nothing.
  std::vector<double> levels;
  double peak = 0.0;
  constexpr std::size_t kBlock = 4800;
  for (std::size_t at = 0; at + kBlock <= s.size(); at += kBlock) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = at; i < at + kBlock; ++i) {
      re += s[i] * std::cos(2 * M_PI * 300.0 * i / 48000.0);
      im += s[i] * std::sin(2 * M_PI * 300.0 * i / 48000.0);
      peak = std::max(peak, static_cast<double>(std::fabs(s[i])));
    }
    levels.push_back(2.0 * std::hypot(re, im) / kBlock / 0.5);
  }
  EXPECT_LT(peak, 1.0) << "the cable went past full scale";
  if (levels.empty()) return 0.0;
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

// A hand-edited profile: a microphone gain of -5 and a speed of 0 come in as the sliders'
// lowest ends, and the engine uses exactly those: the microphone reaches the cable at a
// tenth of its level (not inverted and five times over full scale), and a play is heard.
TEST_F(ProfilesOnTheTestEnvironment, AProfilesValuesBeyondTheSlidersAreWhatTheEngineUses) {
  put(APPDIR() / "profiles/profile_2_data/slot0.wav", tone_wav(440));
  put(APPDIR() / "profiles/profile_2.json",
      R"({"profile_num": 2, "settings": {"mic_passthrough": true, "mic_volume": -5, "speed_multiplier": 0,
          "pitch_down": 1000}})");
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  MainWindowTestAccess::switch_profile(w, 2);
  QTest::qWait(1300);  // the engine's switch and settings push
  EXPECT_EQ(w.vol_mic_slider->value(), 1);
  EXPECT_EQ(w.speed_slider->value(), 1);
  EXPECT_EQ(w.pitch_down_slider->value(), 25);
  EXPECT_TRUE(logged("[CONFIG] mic_volume -5 out of range; using 0.1"));
  EXPECT_DOUBLE_EQ(engine::get_passthrough_volume(), 0.1);
  // Against the same microphone at a gain of 1 (the server's own levels cancel out).
  const double at_the_slider = cable_share_of_the_microphone();
  engine::set_passthrough_volume(1.0);
  const double at_one = cable_share_of_the_microphone();
  engine::set_passthrough_volume(0.1);
  ASSERT_GT(at_one, 0.2) << "the microphone did not reach the cable";
  EXPECT_NEAR(at_the_slider / at_one, 0.1, 0.03);
  // A tenth of the speed: the one-second clip sounds for ten.
  EXPECT_GT(cable_heard([] { engine::play_slot(0); }).seconds, 1.0);
  engine::stop_playback();
}

// The loudest sample a sink's monitor carries while `act` runs and `ms` after it.
float sink_peak(const QString& sink, const std::function<void()>& act, int ms) {
  QProcess listen;
  listen.start("parec", {"--device=" + sink + ".monitor", "--raw", "--format=float32le", "--channels=1",
                         "--rate=48000", "--latency-msec=20"});
  EXPECT_TRUE(listen.waitForStarted());
  QTest::qWait(300);
  act();
  QTest::qWait(ms);
  listen.kill();
  listen.waitForFinished();
  const QByteArray heard = listen.readAllStandardOutput();
  float peak = 0.0f;
  for (qsizetype i = 0; i + 4 <= heard.size(); i += 4) {
    float v;
    std::memcpy(&v, heard.constData() + i, 4);
    peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

TEST_F(ProfilesOnTheTestEnvironment, TheProfileKeyWithADigitSwitchesAndIsConfirmedOnTheHeadphones) {
  put(APPDIR() / "profiles/profile_1_data/slot0.wav", tone_wav(660));
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  ASSERT_EQ(MainWindowTestAccess::_profile_hotkey_handlers(w).size(), 18u);
  // The main-row digit: the clip playing on the cable stops.
  const Heard heard = cable_heard([] {
    engine::play_slot(0);
    QTest::qWait(250);
    QProcess::execute("xdotool", {"keydown", "apostrophe", "key", "3", "keyup", "apostrophe"});
  });
  EXPECT_TRUE(wait_for([&] { return w.current_profile.load() == 3; }, 3000));
  EXPECT_GT(heard.seconds, 0.1);
  EXPECT_LT(heard.seconds, 0.7);  // of the clip's 1 s
  EXPECT_TRUE(logged("[PROFILE] Playing confirmation audio: profile_3.mp3"));

  // The keypad form (the keypad 4 as it sends with NumLock off), confirmed on the headphones.
  QTest::qWait(600);
  const QString headphones = env_or("VORLIX_TEST_HEADPHONES_SINK", "vorlix_headphones");
  const float peak = sink_peak(headphones, [] {
    QProcess::execute("xdotool", {"keydown", "apostrophe", "key", "KP_Left", "keyup", "apostrophe"});
  }, 1200);
  EXPECT_TRUE(wait_for([&] { return w.current_profile.load() == 4; }, 3000));
  EXPECT_GT(peak, 0.02f) << "no confirmation on the headphones";
}

// The first start after "TKL / Compact" at the keyboard step: the start's load of profile 1,
// which has no file yet, keeps the compact keys in hotkeys.json, and with the engine on
// Backspace then 1 captures into slot 1.
TEST_F(ProfilesOnTheTestEnvironment, AfterTheCompactChoiceBackspaceThenADigitCaptures) {
  namespace hk = vorlix::hotkey_config;
  struct Restore {
    ~Restore() {
      std::error_code ec;
      fs::remove(hk::KEYBOARD_LAYOUT_PATH(), ec);
      fs::remove(hk::HOTKEY_CFG_PATH(), ec);
    }
  } restore;
  hk::save_keyboard_layout("tkl");
  ASSERT_TRUE(hk::save_hotkeys(hk::DEFAULT_HOTKEYS_TKL));
  std::error_code ec;
  fs::remove_all(APPDIR() / "profiles", ec);
  MainWindowTestAccess::switch_profile(w, 1, true);
  QTest::qWait(100);
  ASSERT_EQ(*vorlix::common::read_json_file(hk::HOTKEY_CFG_PATH()).value, hk::DEFAULT_HOTKEYS_TKL);

  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  const fs::path slot = APPDIR() / "profiles" / "profile_1_data" / "slot1.wav";
  // The keyboard hook may need a moment to listen: pressed again until the capture lands.
  const bool captured = wait_for(
      [&] {
        if (fs::exists(slot)) return true;
        QProcess::execute("xdotool", {"keydown", "BackSpace", "keydown", "1", "keyup", "1", "keyup", "BackSpace"});
        return wait_for([&] { return fs::exists(slot); }, 1000);
      },
      10000);
  EXPECT_TRUE(captured) << "Backspace then 1 captured nothing";
  EXPECT_TRUE(wait_for([&] { return logged("Recorded to Profile 1, Slot 1"); }, 3000));
}

}  // namespace
