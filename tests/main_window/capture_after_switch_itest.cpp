// A capture in the moment after a profile switch, on the test environment with the real
// engine: the engine still writes into the old profile's folder (it moves 900 ms after the
// window), and the automatic trim and the activity line follow the file it wrote, leaving
// the new profile's recording of that slot alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "main_window/support/trim_clips.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

TEST(CaptureAfterAProfileSwitch, IsTrimmedAndReportedInTheProfileTheEngineWrote) {
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("wasapi");
  std::error_code ec;
  fs::remove_all(APPDIR() / "profiles", ec);
  fs::remove(APPDIR() / "active_profile.txt", ec);

  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  MainWindowTestAccess::status_label(w) = new QLabel(&w);
  w.engine_toggle_btn = new EngineToggleSwitch(&w);
  w._engine_toggle_label = new QLabel(&w);
  MainWindowTestAccess::_create_middle_column(w)->setParent(&w);
  MainWindowTestAccess::_create_settings_tab(w)->setParent(&w);
  w.cfg->set("record_length", 3);
  w.cfg->set("auto_trim_enabled", true);
  w.cfg->set("auto_trim_mode", "edges");
  w.cfg->set("capture_notification", false);
  MainWindowTestAccess::switch_profile(w, 1, true);
  QTest::qWait(30);

  // The new profile holds a recording in slot 5 that the trim would cut (4 s with 2 s of
  // tone); the old profile's slot 5 is empty, so that it takes the capture of the quiet (a
  // silent capture never replaces a clip).
  const fs::path old_slot = APPDIR() / "profiles" / "profile_1_data" / "slot5.wav";
  const fs::path new_slot = APPDIR() / "profiles" / "profile_2_data" / "slot5.wav";
  fs::create_directories(old_slot.parent_path());
  fs::create_directories(new_slot.parent_path());
  ASSERT_TRUE(vorlix::testing::write_wav(new_slot, vorlix::testing::tone_in_silence()));
  const std::string new_bytes = vorlix::common::read_file(new_slot).value_or("");

  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  QTest::qWait(1200);  // the capture ring fills (with the quiet of the test environment)
  MainWindowTestAccess::console(w)->clear();

  MainWindowTestAccess::switch_profile(w, 2);
  QTest::qWait(200);
  ASSERT_EQ(w.current_profile.load(), 2);  // the window has switched, the engine not yet
  // Captured as the hotkey does, on a thread of its own.
  std::thread([] { engine::capture_and_save(5); }).join();
  QTest::qWait(1500);  // past the engine's own switch
  MainWindowTestAccess::auto_trim_workers(w).wait_idle();
  QTest::qWait(50);

  QStringList lines;
  for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
    lines << b.text().mid(11);
  const std::string all = lines.join('\n').toStdString();
  // The capture holds the test environment's quiet, and is told so.
  EXPECT_TRUE(lines.contains("Recorded to Profile 1, Slot 5 - silent")) << all;
  EXPECT_FALSE(lines.contains("Recorded to Profile 2, Slot 5 - silent")) << all;
  EXPECT_FALSE(lines.contains("Recorded to Profile 2, Slot 5")) << all;

  // The new profile's recording is as it was; the old profile holds the new capture (3 s of
  // quiet, which the trim leaves as it is).
  EXPECT_EQ(vorlix::common::read_file(new_slot).value_or(""), new_bytes) << all;
  EXPECT_EQ(vorlix::testing::wav_info(new_slot).frames, 192000);
  ASSERT_TRUE(fs::exists(old_slot)) << all;
  const long long captured = vorlix::testing::wav_info(old_slot).frames;
  EXPECT_GT(captured, 0);
  EXPECT_LE(captured, 144000);
  // The engine has moved to the new profile and holds its untouched recording.
  const std::optional<engine::Clip> held = engine::get_slot_copy(5);
  ASSERT_TRUE(held);
  EXPECT_EQ(static_cast<long long>(held->size()), 192000);

  engine::shutdown_engine();
  w.engine_running = false;
  fs::remove_all(APPDIR() / "profiles", ec);
  fs::remove(APPDIR() / "active_profile.txt", ec);
}

}  // namespace
