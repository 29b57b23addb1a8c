// The capture-method switch on the test environment: the real engine running on the
// loopback method is switched to the "ab" method; it restarts about 400 ms later capturing
// from the second cable's output (a tone played into that cable ends up in a capture), the
// routing instructions (a stand-in) open about 300 ms after that start, and the run that
// ended is booked into the lifetime uptime.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include "app/config.h"
#include "app/main_script.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "main_window/support/trim_clips.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

const char* env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

template <class F>
bool pump_until(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

void pump(int ms) {
  pump_until([] { return false; }, ms);
}

float peak_of(const fs::path& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return -1.0f;
  std::vector<float> buf(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, buf.data(), info.frames);
  sf_close(f);
  float peak = 0.0f;
  for (float v : buf) peak = std::max(peak, std::fabs(v));
  return peak;
}

TEST(MethodSwitchOnTheTestEnvironment, LoopbackToTheSecondCableRestartsTheEngineThere) {
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("wasapi");
  MainWindow::_suppress_cable_b_warning();  // its modal how-to would follow the "ab" start
  MainWindow w;
  w.console = new QPlainTextEdit(&w);
  w.status_label = new QLabel(&w);
  w._audio_method_btn = new QPushButton("WASAPI", &w);
  w.cfg->set("auto_trim_enabled", false);
  w.cfg->set("capture_notification", false);
  w.cfg->set("mic_passthrough", false);
  w.cfg->set("record_length", 3.0);
  QElapsedTimer clock, since_start;
  std::vector<qint64> routing_after_start;
  w.method_picker_dialog = [](QWidget*, const std::string&) {
    vorlix::audio_method::set_method("ab");
    return std::make_pair(true, std::string("ab"));
  };
  w.routing_dialog = [&](QWidget*) { routing_after_start.push_back(since_start.elapsed()); };

  w._auto_start_engine();
  ASSERT_TRUE(w.engine_running);
  pump(1000);
  const double uptime_before = w.lifetime_engine_uptime.load();

  w._open_audio_method_dialog();
  clock.start();
  EXPECT_EQ(w.status_label->text(), "● Restarting...");
  EXPECT_EQ(w._audio_method_btn->text(), "VB-Audio A+B");
  EXPECT_FALSE(w.engine_running);
  EXPECT_GE(w.lifetime_engine_uptime.load() - uptime_before, 0.9);

  ASSERT_TRUE(pump_until([&] { return w.engine_running.load(); }, 5000));
  since_start.start();
  // The start begins 400 ms after the switch returned; opening the streams takes a while more.
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(w.status_label->text(), "● Running");
  ASSERT_TRUE(w.capture_idx);
  ASSERT_TRUE(pump_until([&] { return !routing_after_start.empty(); }, 3000));
  EXPECT_NEAR(static_cast<double>(routing_after_start[0]), 300.0, 150.0);

  // A tone into the second cable reaches the next capture.
  const fs::path tone = fs::path(::testing::TempDir()) / "vorlix_switch_tone.wav";
  vorlix::vorlix_gui_qt::TrimAudio clip;
  vorlix::testing::add(clip, 48000, 0.5, 550.0);
  ASSERT_TRUE(vorlix::testing::write_wav(tone, clip));
  ASSERT_EQ(QProcess::execute("paplay", {"--device=" + QString(env_or("VORLIX_TEST_CABLEB_SINK", "vorlix_cable_b")),
                                         QString::fromStdString(tone.string())}),
            0);
  pump(300);
  engine::capture_and_save(7);
  pump(300);
  EXPECT_GT(peak_of(APPDIR() / "profiles" / "profile_1_data" / "slot7.wav"), 0.1f);

  w._stop_engine();
  vorlix::audio_method::set_method("wasapi");
}

}  // namespace
