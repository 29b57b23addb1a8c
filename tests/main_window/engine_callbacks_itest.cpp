// The window's engine callbacks on the test environment: the real engine, started directly
// with the window's capture callback, captures a tone with silence around it; the trim
// rewrites the slot file and the engine's slot has the trimmed length; the capture chime is
// heard on the default playback device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "main_window/main_window.h"
#include "main_window/support/trim_clips.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

const char* env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The real engine on the window's devices ("ab" method, record length 3 s), its captures
// reported to the window.
void start_engine_for(MainWindow& w) {
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("ab");
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  w.cfg->set("record_length", 3.0);
  w.cfg->set("mic_passthrough", false);
  w._init_devices();
  ASSERT_TRUE(MainWindowTestAccess::vmic_idx(w) && w.head_idx && MainWindowTestAccess::mic_idx(w) &&
              MainWindowTestAccess::capture_idx(w));
  engine::load_record_length();
  const engine::StartResult started =
      engine::init_engine(MainWindowTestAccess::vmic_idx(w), w.head_idx, MainWindowTestAccess::mic_idx(w),
                          MainWindowTestAccess::capture_idx(w));
  ASSERT_TRUE(started.running()) << started.message;
  w.engine_running = true;
  engine::set_capture_callback([&w](int slot) { MainWindowTestAccess::_on_capture(w, slot); });
  engine::set_capture_kept_callback([&w](int slot) { MainWindowTestAccess::_on_capture_kept(w, slot); });
}

std::string bytes_of(const fs::path& p) { return vorlix::common::read_file(p).value_or(""); }

QStringList console_lines(MainWindow& w) {
  QStringList lines;
  for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
    lines << b.text().mid(11);
  return lines;
}

TEST(EngineCallbacksOnTheTestEnvironment, ACaptureIsTrimmedOnDiskAndInTheEngineAndTheChimeIsHeard) {
  MainWindow w;
  w.cfg->set("auto_trim_enabled", true);
  w.cfg->set("auto_trim_mode", "edges");
  w.cfg->set("capture_notification", true);
  start_engine_for(w);
  if (::testing::Test::HasFatalFailure()) return;

  // 0.8 s of tone into the second cable, then silence: the capture's last 3 s hold the tone
  // with silence on both sides.
  const fs::path tone = fs::path(::testing::TempDir()) / "vorlix_trim_tone.wav";
  vorlix::vorlix_gui_qt::TrimAudio clip;
  vorlix::testing::add(clip, 38400, 0.3, 660.0);
  ASSERT_TRUE(vorlix::testing::write_wav(tone, clip));
  pump(1200);
  ASSERT_EQ(QProcess::execute("paplay", {"--device=" + QString(env_or("VORLIX_TEST_CABLEB_SINK", "vorlix_cable_b")),
                                         QString::fromStdString(tone.string())}),
            0);
  pump(1000);

  // Listen on the default playback device while the capture plays its chime.
  QProcess listen;
  listen.start("parec", {"--device=" + QString(env_or("VORLIX_TEST_SPEAKERS_SINK", "vorlix_speakers")) + ".monitor",
                         "--raw", "--format=float32le", "--channels=1", "--rate=48000", "--latency-msec=20"});
  ASSERT_TRUE(listen.waitForStarted());
  pump(300);
  engine::capture_and_save(6);
  pump(900);
  listen.kill();
  listen.waitForFinished();
  const QByteArray heard = listen.readAllStandardOutput();
  float peak = 0.0f;
  for (qsizetype i = 0; i + 4 <= heard.size(); i += 4) {
    float v;
    std::memcpy(&v, heard.constData() + i, 4);
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 0.05f) << "the chime did not reach the default playback device (" << heard.size() << " bytes)";

  MainWindowTestAccess::auto_trim_workers(w).wait_idle();
  pump(50);
  const QStringList lines = console_lines(w);
  const QString all = lines.join('\n');
  EXPECT_TRUE(lines.contains("Recorded to Profile 1, Slot 6")) << all.toStdString();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.startsWith("[AUTO-TRIM] Slot 6: 3.00s -> ");
  })) << all.toStdString();

  const auto info = vorlix::testing::wav_info(APPDIR() / "profiles" / "profile_1_data" / "slot6.wav");
  EXPECT_GT(info.frames, 36000);  // about the 0.8 s of tone and 20 ms around it
  EXPECT_LT(info.frames, 48000);
  const std::optional<engine::Clip> held = engine::get_slot_copy(6);
  ASSERT_TRUE(held);
  EXPECT_EQ(static_cast<long long>(held->size()), info.frames);

  engine::shutdown_engine();
  fs::remove(tone);
}

// Nothing plays: a capture over a clip leaves the clip (its file, and no backup made), and the
// feed, the console and the overlay say the capture heard nothing and the clip was kept; into
// an empty slot the silence is taken, told as silent.
TEST(EngineCallbacksOnTheTestEnvironment, ASilentCaptureLeavesTheClipAndSaysSo) {
  MainWindow w;
  w.cfg->set("auto_trim_enabled", false);
  w.cfg->set("capture_notification", false);
  const fs::path bank = APPDIR() / "profiles" / "profile_1_data";
  fs::create_directories(bank);
  vorlix::vorlix_gui_qt::TrimAudio clip;
  vorlix::testing::add(clip, 48000, 0.3, 660.0);
  ASSERT_TRUE(vorlix::testing::write_wav(bank / "slot7.wav", clip));
  const std::string before = bytes_of(bank / "slot7.wav");
  fs::remove(bank / "slot7_backup.wav");
  fs::remove(bank / "slot8.wav");
  start_engine_for(w);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(engine::get_slot_copy(7));  // the clip loaded with the engine
  pump(3300);                             // the ring's last 3 s hold what the silent cable carried
  engine::capture_and_save(7);
  pump(50);
  const QString all = console_lines(w).join('\n');
  EXPECT_TRUE(console_lines(w).contains("Capture to Profile 1, Slot 7 heard nothing - clip kept")) << all.toStdString();
  EXPECT_FALSE(all.contains("Recorded to Profile 1, Slot 7"));
  EXPECT_TRUE(MainWindowTestAccess::_overlay_state(w).cap_silent);  // the overlay's REC says so too
  EXPECT_TRUE(MainWindowTestAccess::_overlay_state(w).cap_kept);
  EXPECT_EQ(bytes_of(bank / "slot7.wav"), before);
  EXPECT_FALSE(fs::exists(bank / "slot7_backup.wav"));
  ASSERT_TRUE(engine::get_slot_copy(7));
  EXPECT_EQ(engine::get_slot_copy(7)->size(), 48000u);

  engine::capture_and_save(8);
  pump(50);
  EXPECT_TRUE(console_lines(w).contains("Recorded to Profile 1, Slot 8 - silent"));
  EXPECT_TRUE(MainWindowTestAccess::_overlay_state(w).cap_silent);
  EXPECT_FALSE(MainWindowTestAccess::_overlay_state(w).cap_kept);
  EXPECT_TRUE(fs::exists(bank / "slot8.wav"));
  engine::shutdown_engine();
  engine::set_capture_kept_callback(nullptr);
  fs::remove(bank / "slot7.wav");
  fs::remove(bank / "slot8.wav");
}

}  // namespace
