// The Home tab's outer columns: as built (loopback method, profile 1, engine idle) and in use
// (the A+B method with both cables found, profile 6, the engine running, statistics and feed
// lines filled in).
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QEventLoop>
#include <QTimer>

#include "app/main_script.h"
#include "engine/audio_method.h"
#include "host/audio_devices.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/glass/activity_live_badge.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::screenshots;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;
namespace fs = std::filesystem;

namespace {

void store_active_profile(const char* text) {
  const auto dir = vorlix::platform::app_data_dir();
  if (!dir) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (text)
    std::ofstream(*dir / "active_profile.txt") << text;
  else
    fs::remove(*dir / "active_profile.txt", ec);
}

const Register home_columns_shots([](const Register::Add& add) {
  add("home_columns_as_built", [] {
    vorlix::audio_method::set_method("wasapi");
    store_active_profile(nullptr);
    MainWindow w;
    return render_window(&w);
  });
  add("home_columns_in_use", [] {
    vorlix::audio_method::set_method("ab");
    store_active_profile("6");
    // Declared outside the block so the picture outlives the window, which is gone before the
    // method and profile are put back.
    QImage img;
    {
      MainWindow w;
      using vorlix::vorlix_gui_qt::AudioDevice;
      auto table = std::make_shared<vorlix::vorlix_gui_qt::TableAudioDevices>();
      // The names are from the cable's side: programs play into CABLE Input and record from CABLE
      // Output, so the last two numbers of their entries are mirrored.
      table->set_devices({AudioDevice{0, "CABLE Input (VB-Audio Virtual Cable)", paALSA, 0, 2},
                          AudioDevice{0, "CABLE Output (VB-Audio Virtual Cable)", paALSA, 2, 0},
                          AudioDevice{0, "CABLE-B Output (VB-Audio Cable B)", paALSA, 2, 0},
                          AudioDevice{0, "CABLE-B Input (VB-Audio Cable B)", paALSA, 0, 2}});
      MainWindowTestAccess::audio_devices(w) = table;
      // exchange returns the old value, which is put back right after the scan, so the flag is
      // raised for the scan alone.
      const bool io = vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE.exchange(true);
      MainWindowTestAccess::_scan_vb_status(w);
      vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE = io;
      MainWindowTestAccess::_set_engine_toggle(w, true, false);
      MainWindowTestAccess::_show_engine_status(w, MainWindowTestAccess::EngineStatus::Running);
      w.engine_running = true;
      MainWindowTestAccess::activity_live_badge(w)->_poll();
      MainWindowTestAccess::session_clips_recorded(w) = 3;
      MainWindowTestAccess::session_clips_played(w) = 5;
      MainWindowTestAccess::lifetime_recorded(w) = 41;
      MainWindowTestAccess::lifetime_played(w) = 87;
      MainWindowTestAccess::_apply_storage_stats(w, 18.4, 10, 4);
      MainWindowTestAccess::current_uptime_label(w)->setText(QStringLiteral("00:12:37"));
      MainWindowTestAccess::lifetime_uptime_label(w)->setText(QStringLiteral("00:04:51:09"));
      MainWindowTestAccess::activity_log(w)->add_message(QStringLiteral("[14:02] Engine started"));
      MainWindowTestAccess::activity_log(w)->add_message(QStringLiteral("[14:03] Recorded Profile 6, Slot 2"));
      MainWindowTestAccess::activity_log(w)->add_message(QStringLiteral("[14:03] Played Profile 6, Slot 2 - Pitch Up"));
      w.show();
      // The feed's new rows slide in first.
      QEventLoop settle;
      // A nested event loop keeps the animation timers firing for these 400 ms, which a plain
      // sleep would not.
      QTimer::singleShot(400, &settle, &QEventLoop::quit);
      settle.exec();
      img = render_window(&w);
      // Only the flag said the engine ran; it is cleared before the window's teardown can act on
      // it.
      w.engine_running = false;
    }
    vorlix::audio_method::set_method("wasapi");
    store_active_profile(nullptr);
    return img;
  });
  // The engine runs, but the chat's mic feed and the recording are down: the pill (its
  // longest text) and the feed say so, and the cable's row, whose sink has left the sound
  // server while PortAudio still names it, shows it missing.
  add("home_columns_streams_down", [] {
    vorlix::audio_method::set_method("wasapi");
    store_active_profile(nullptr);
    QImage img;
    {
      MainWindow w;
      using vorlix::vorlix_gui_qt::AudioDevice;
      auto table = std::make_shared<vorlix::vorlix_gui_qt::TableAudioDevices>();
      table->set_devices({AudioDevice{0, "CABLE Input (VB-Audio Virtual Cable)", paALSA, 0, 2},
                          AudioDevice{0, "CABLE Output (VB-Audio Virtual Cable)", paALSA, 2, 0}});
      // Neither list holds a cable name, so both cable devices are in the table yet unknown to the
      // sound server.
      table->set_server_device_names(vorlix::vorlix_gui_qt::ServerDeviceNames{{"speakers"}, {"microphone"}});
      MainWindowTestAccess::audio_devices(w) = table;
      const bool io = vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE.exchange(true);
      MainWindowTestAccess::_scan_vb_status(w);
      MainWindowTestAccess::_set_engine_toggle(w, true, false);
      MainWindowTestAccess::_show_engine_status(w, MainWindowTestAccess::EngineStatus::Running);
      w.engine_running = true;
      // Must be in place before _check_stream_health below; it reports both streams down.
      MainWindowTestAccess::stream_health_source(w) = [] {
        return vorlix::vorlix_engine_embeddable::StreamHealth{true, true};
      };
      MainWindowTestAccess::activity_log(w)->add_message(QStringLiteral("[14:02] Engine started"));
      w.show();
      // Called after the start message, so its own line comes later in the feed, and before the
      // wait, so that line has time to slide in too.
      MainWindowTestAccess::_check_stream_health(w);
      QEventLoop settle;
      QTimer::singleShot(400, &settle, &QEventLoop::quit);
      settle.exec();
      vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE = io;
      img = render_window(&w);
      w.engine_running = false;
    }
    // Nothing to put back: this shot ran with the wasapi method and no stored profile, the same
    // state the previous one restores.
    return img;
  });
});

}  // namespace
