// The window's deferred start-up, run by program start once the window is shown.
//
// There is no warm-up worker: PortAudio is initialised before the window exists, and the
// first use of the audio-file and resampling libraries in a fresh process costs about a
// millisecond more than later uses (measured), which is no pause worth a thread.
#include <cstdio>
#include <exception>
#include <string>

#include <QTimer>

#include "app/config.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "dialogs/presence/discord_presence.h"
#include "engine/audio_device_restore.h"
#include "kit/seen_watch.h"
#include "main_window/main_window.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_post_init() try {
  const auto schedule = [this](int ms, std::function<void()> fn) {
    if (startup_scheduler) {
      startup_scheduler(ms, std::move(fn));
      return;
    }
    QTimer::singleShot(ms, this, std::move(fn));
  };
  _init_devices();
  _scan_vb_status();
  _cleanup_locked_profile_backups();
  _load_active_profile();
  load_lifetime_stats();
  update_storage_stats();
  stats_timer = new QTimer(this);
  connect(stats_timer, &QTimer::timeout, this, [this] { update_storage_stats(); });
  stats_timer->setInterval(5000);
  if (!_window_seen || _window_seen->seen()) stats_timer->start();  // else once the window is seen
  if (common::truthy(cfg->get("start_engine_on_startup", false))) schedule(1000, [this] { _auto_start_engine(); });
  if (common::truthy(cfg->get("check_updates_automatically", true)))
    schedule(5000, [this] { _check_for_updates_on_startup(); });
  if (discord_presence && common::truthy(cfg->get("discord_presence_enabled", false))) {
    const common::json text = cfg->get("discord_presence_text", "Vorlix");
    discord_presence->start(text.is_string() ? text.get<std::string>() : std::string("Vorlix"));
  }
} catch (...) {
  // A failed step ends the start-up there; the window stays usable.
  common::print_line("[STARTUP] Deferred start-up stopped: " + common::current_exception_message());
}

void MainWindow::_check_audio_device_restore() {
  try {
    if (audio_device_restore::restore_default_device_if_pending())
      console_log(QStringLiteral("[DEVICE] Default audio output restored to your previous device"));
  } catch (const std::exception& e) {
    common::print_line(std::string("[RESTORE] Startup check failed: ") + e.what());
  } catch (...) {
    common::print_line("[RESTORE] Startup check failed: unknown error");
  }
}

}  // namespace vorlix::vorlix_gui_qt
