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

using namespace vorlix::screenshots;
using vorlix::vorlix_gui_qt::MainWindow;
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
    QImage img;
    {
      MainWindow w;
      using vorlix::vorlix_gui_qt::AudioDevice;
      auto table = std::make_shared<vorlix::vorlix_gui_qt::TableAudioDevices>();
      table->set_devices({AudioDevice{0, "CABLE Input (VB-Audio Virtual Cable)", paALSA, 0, 2},
                          AudioDevice{0, "CABLE Output (VB-Audio Virtual Cable)", paALSA, 2, 0},
                          AudioDevice{0, "CABLE-B Output (VB-Audio Cable B)", paALSA, 2, 0},
                          AudioDevice{0, "CABLE-B Input (VB-Audio Cable B)", paALSA, 0, 2}});
      w.audio_devices = table;
      const bool io = vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE.exchange(true);
      w._scan_vb_status();
      vorlix::vorlix_gui_qt::AUDIO_IO_AVAILABLE = io;
      w._set_engine_toggle(true, false);
      w._show_engine_status(MainWindow::EngineStatus::Running);
      w.engine_running = true;
      w.activity_live_badge->_poll();
      w.session_clips_recorded = 3;
      w.session_clips_played = 5;
      w.lifetime_recorded = 41;
      w.lifetime_played = 87;
      w._apply_storage_stats(18.4, 10, 4);
      w.current_uptime_label->setText(QStringLiteral("00:12:37"));
      w.lifetime_uptime_label->setText(QStringLiteral("00:04:51:09"));
      w.activity_log->add_message(QStringLiteral("[14:02] Engine started"));
      w.activity_log->add_message(QStringLiteral("[14:03] Recorded Profile 6, Slot 2"));
      w.activity_log->add_message(QStringLiteral("[14:03] Played Profile 6, Slot 2 - Pitch Up"));
      w.show();
      // The feed's new rows slide in first.
      QEventLoop settle;
      QTimer::singleShot(400, &settle, &QEventLoop::quit);
      settle.exec();
      img = render_window(&w);
      w.engine_running = false;
    }
    vorlix::audio_method::set_method("wasapi");
    store_active_profile(nullptr);
    return img;
  });
  // The engine runs, but the chat's mic feed and the recording are down: the pill (its
  // longest text) and the feed say so.
  add("home_columns_streams_down", [] {
    vorlix::audio_method::set_method("wasapi");
    store_active_profile(nullptr);
    QImage img;
    {
      MainWindow w;
      w._set_engine_toggle(true, false);
      w._show_engine_status(MainWindow::EngineStatus::Running);
      w.engine_running = true;
      w.stream_health_source = [] { return vorlix::vorlix_engine_embeddable::StreamHealth{true, true}; };
      w.activity_log->add_message(QStringLiteral("[14:02] Engine started"));
      w.show();
      w._check_stream_health();
      QEventLoop settle;
      QTimer::singleShot(400, &settle, &QEventLoop::quit);
      settle.exec();
      img = render_window(&w);
      w.engine_running = false;
    }
    return img;
  });
});

}  // namespace
