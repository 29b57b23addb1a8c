// Closing the window (to the tray, or for good) and quitting from the tray.
#include <exception>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "app/single_instance.h"
#include "common/truthy.h"
#include "dialogs/presence/discord_presence.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// The toolkit's own windows of the tray: the icon's window docked in the tray host and the
// notice balloon (a tooltip window). The toolkit holds them by plain pointers and deletes them
// itself; one deleted under it is used again at the next notice or tray change.
bool is_tray_window(const QWidget* w) {
  return w->windowType() == Qt::ToolTip || w->inherits("QSystemTrayIconSys") ||
         w->objectName() == QLatin1String("QSystemTrayIconSys");
}

// Every other visible top-level window of the program but `keep` is closed and deleted; a
// failure on one does not keep the others open. References to them are guarded pointers and
// empty themselves.
void close_other_windows(QWidget* main, QWidget* keep) {
  if (!QApplication::instance()) return;
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* raw : windows) {
    QPointer<QWidget> w(raw);
    if (!w || w == main || w == keep || !w->isVisible() || is_tray_window(w)) continue;
    try {
      w->setAttribute(Qt::WA_DeleteOnClose);
      if (auto* dlg = qobject_cast<QDialog*>(w.data())) {
        dlg->reject();
        if (w) dlg->done(0);
      }
      if (w) w->close();
      if (w) w->deleteLater();
    } catch (...) {
    }
  }
  QCoreApplication::processEvents();
}

}  // namespace

bool MainWindow::_desktop_has_tray() {
  return system_tray_available ? system_tray_available() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool MainWindow::_tray_usable() const { return tray_icon && _desktop_has_tray(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // Without a tray to come back from, a close ends the program as without the setting.
  const bool to_tray = !_force_quit && common::truthy(cfg->get("close_to_tray", false)) && _tray_usable();
  // The in-game overlay is what the user sees while playing: going to the tray leaves it as
  // it was, shown or hidden, with its show/hide key.
  close_other_windows(this, to_tray ? overlay_window.data() : nullptr);
  open_dialogs.clear();

  if (to_tray) {
    event->ignore();
    _hide_to_tray();
    _recreate_tray_menu();
    // On the icon of this close only: a tray that went or came meanwhile has another one.
    QTimer::singleShot(engine_delays.tray_notice, this, [this, icon = QPointer<QSystemTrayIcon>(tray_icon)] {
      if (icon && icon == tray_icon)
        _show_tray_message(QString::fromLatin1(APP_NAME), QStringLiteral("Application minimized to system tray"),
                           icon->icon(), 2000);
    });
    return;
  }

  event->accept();
  hide();
  if (engine_running && engine_start_time) {
    lifetime_engine_uptime = session_start_lifetime + (_wall_now() - *engine_start_time);
    save_lifetime_stats();
  }
  if (engine_running) {
    engine_running = false;
    if (ENGINE_AVAILABLE.load()) {
      try {
        engine_calls.shutdown_engine();
      } catch (...) {
      }
    }
  }
  if (discord_presence) {
    try {
      discord_presence->stop();
    } catch (...) {
    }
  }
  if (tray_icon) tray_icon->hide();
  // Removes the lock file only while it holds exactly this process's id; the guard stays
  // until the process ends.
  remove_lock_file();
}

void MainWindow::_quit_from_tray() {
  _force_quit = true;
  // The lock file goes first; the guard is held until the process ends, past the engine's
  // shutdown below.
  remove_lock_file();
  if (tray_icon) tray_icon->hide();
  if (engine_running) {
    engine_running = false;
    if (ENGINE_AVAILABLE.load()) {
      try {
        engine_calls.shutdown_engine();
      } catch (...) {
      }
    }
  }
  try {
    if (engine_start_time) {
      lifetime_engine_uptime = session_start_lifetime + (_wall_now() - *engine_start_time);
      save_lifetime_stats();
    }
  } catch (...) {
  }
  if (request_quit) request_quit();
}

}  // namespace vorlix::vorlix_gui_qt
