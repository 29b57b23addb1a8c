// Profiles on the test environment with the real engine: after a switch the engine plays the
// new profile's slot on the cable with its pass-through off, and after a backup import the
// engine restarts and plays the imported recording.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "engine/vorlix_engine_embeddable.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "main_window/controls/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "support/save_dialog.h"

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

// What the cable carries while `play` runs: its loud part's frequency from zero crossings
// (0 when nothing loud arrived).
double cable_frequency(const std::function<void()>& play) {
  QProcess listen;
  listen.start("parec", {"--device=" + env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable") + ".monitor", "--raw",
                         "--format=float32le", "--channels=1", "--rate=48000", "--latency-msec=20"});
  EXPECT_TRUE(listen.waitForStarted());
  QTest::qWait(300);
  play();
  QTest::qWait(900);
  listen.kill();
  listen.waitForFinished();
  const QByteArray heard = listen.readAllStandardOutput();
  std::vector<float> s(static_cast<std::size_t>(heard.size() / 4));
  std::memcpy(s.data(), heard.constData(), s.size() * 4);
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::fabs(s[i]) > 0.1f) {
      first = std::min(first, i);
      last = i;
    }
  if (first >= last || last - first < 4800) return 0.0;
  int crossings = 0;
  for (std::size_t i = first + 1; i <= last; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings / 2.0 / ((last - first) / 48000.0);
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
    w.console = new QPlainTextEdit(&w);
    w.status_label = new QLabel(&w);
    w.engine_toggle_btn = new EngineToggleSwitch(&w);
    w._engine_toggle_label = new QLabel(&w);
    w._create_middle_column()->setParent(&w);
    w._create_settings_tab()->setParent(&w);
    w.cfg->set("auto_trim_enabled", false);
    w.cfg->set("capture_notification", false);
    w.switch_profile(1, true);
    QTest::qWait(30);
  }
  void TearDown() override { engine::shutdown_engine(); }
  bool logged(const QString& text) {
    for (QTextBlock b = w.console->document()->begin(); b.isValid(); b = b.next())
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
  w._auto_start_engine();
  ASSERT_TRUE(w.engine_running);
  EXPECT_NEAR(cable_frequency([] { engine::play_slot(0); }), 660.0, 20.0);

  // A clip playing during the switch goes on.
  const double during = cable_frequency([&] {
    engine::play_slot(0);
    w.switch_profile(2);
  });
  EXPECT_NEAR(during, 660.0, 20.0);
  QTest::qWait(1200);  // the engine's switch and settings push, 900 ms after the switch
  EXPECT_EQ(engine::get_passthrough_volume(), 0.0);
  EXPECT_FALSE(w.passthrough_checkbox->isChecked());
  EXPECT_NEAR(cable_frequency([] { engine::play_slot(0); }), 440.0, 20.0);
}

}  // namespace
