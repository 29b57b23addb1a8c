// The system tray icon, its menu for the engine state, the click on it and the menu's
// engine actions.
#include <exception>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QTimer>

#include "app/config.h"
#include "app/palette.h"
#include "app/resources.h"
#include "common/truthy.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Both menu builders take their look from here, so a rebuilt menu matches the first one.
QString menu_style_sheet() {
  return QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; }"
             "QMenu::item { padding: 8px 30px; }"
             "QMenu::item:selected { background: #2a2d32; }")
      .arg(PANEL_BG, TEXT_PRIMARY, BORDER);
}

// icon.png at three sizes, else vorlix.ico, else the style's computer icon.
QIcon tray_picture() {
  const QString png = resource_path(QStringLiteral("images/icon.png"));
  const QString ico = resource_path(QStringLiteral("images/vorlix.ico"));
  // Reached in two cases, a missing icon.png and one that exists but cannot be decoded; the second
  // shows only as a null pixmap after loading.
  auto fallback = [&] {
    if (QFileInfo::exists(ico)) return QIcon(ico);
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  };
  if (!QFileInfo::exists(png)) return fallback();
  const QPixmap picture(png);
  if (picture.isNull()) return fallback();
  QIcon icon;
  // The aspect ratio is kept, so a 96x48 picture would give 48x24, 32x16 and 16x8.
  for (int size : {48, 32, 16})
    icon.addPixmap(picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return icon;
}

}  // namespace

// Deletion waits for the event loop, because a menu may be replaced while one of its own actions
// is still being handled.
void MainWindow::LaterDeleter::operator()(QObject* o) const {
  if (o) o->deleteLater();
}

void MainWindow::_quit_application() { QCoreApplication::quit(); }

// Builds the icon, a first menu with every engine action, and the timer that watches the tray. The
// icon does not own its context menu, so tray_menu must hold it for as long as it is set.
void MainWindow::_create_system_tray() {
  try {
    tray_icon = new QSystemTrayIcon(tray_picture(), this);
    std::unique_ptr<QMenu, LaterDeleter> menu(new QMenu);
    menu->setStyleSheet(menu_style_sheet());
    menu->addAction(QStringLiteral("Show Window"), this, [this] { _show_from_tray(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Start Engine"), this, [this] { _start_engine_from_tray(); });
    menu->addAction(QStringLiteral("Restart Engine"), this, [this] { _restart_engine_from_tray(); });
    menu->addAction(QStringLiteral("Stop Engine"), this, [this] { _stop_engine_from_tray(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit"), this, [this] { _quit_from_tray(); });
    tray_menu = std::move(menu);
    tray_icon->setContextMenu(tray_menu.get());
    connect(tray_icon, &QSystemTrayIcon::activated, this, &MainWindow::_tray_activated);
    if (common::truthy(cfg->get("start_in_tray", false))) tray_icon->show();
    // Swaps in a menu that fits the engine state, but only if the icon was shown just above; a
    // hidden icon keeps the full menu.
    _update_tray_menu();
    // A tray that goes before the first look is seen going too.
    _tray_seen = _desktop_has_tray();
    // As a child of the icon the timer goes with it, also when the handler below deletes the icon.
    auto* follow = new QTimer(tray_icon);
    connect(follow, &QTimer::timeout, this, [this] { _follow_tray(); });
    follow->start(tray_watch_ms);
  } catch (const std::exception&) {
    delete tray_icon;
    tray_icon = nullptr;
  }
}

void MainWindow::_recreate_tray_menu() {
  if (!tray_icon) return;
  std::unique_ptr<QMenu, LaterDeleter> menu(new QMenu);
  menu->setStyleSheet(menu_style_sheet());
  menu->addAction(QStringLiteral("Show Window"), this, [this] { _show_from_tray(); });
  menu->addSeparator();
  // Read once, so that the three actions agree even if the state changes meanwhile: running shows
  // Restart and Stop, stopped shows Start alone.
  const bool running = engine_running;
  menu->addAction(QStringLiteral("Start Engine"), this, [this] { _start_engine_from_tray(); })->setVisible(!running);
  menu->addAction(QStringLiteral("Restart Engine"), this, [this] { _restart_engine_from_tray(); })->setVisible(running);
  menu->addAction(QStringLiteral("Stop Engine"), this, [this] { _stop_engine_from_tray(); })->setVisible(running);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Quit"), this, [this] { _quit_from_tray(); });
  // The icon gets the new menu before the move below releases the old one, so it never points at a
  // menu due for deletion.
  tray_icon->setContextMenu(menu.get());
  tray_menu = std::move(menu);
}

void MainWindow::_update_tray_menu() {
  if (tray_icon && tray_icon->isVisible()) _recreate_tray_menu();
}

// Acts on the change from present to absent only: looks of true, true, false, false call
// _keep_window_or_tray once, at the third.
void MainWindow::_follow_tray() {
  try {
    const bool tray = _desktop_has_tray();
    const bool gone = _tray_seen.value_or(false) && !tray;
    _tray_seen = tray;
    if (gone) _keep_window_or_tray();
  } catch (const std::exception&) {
    // The next look tries again.
  }
}

void MainWindow::_hide_to_tray() {
  if (!tray_icon) return;
  // The icon comes before the window goes, so there is something to click on to get the window
  // back.
  if (!tray_icon->isVisible()) tray_icon->show();
  if (isVisible()) hide();
  _hidden_to_tray = true;
}

// Brings back a window that was hidden to a tray which no longer offers a way to it. A window
// hidden otherwise is left alone, as _hidden_to_tray is then false.
void MainWindow::_keep_window_or_tray() {
  if (!_hidden_to_tray) return;
  if (isVisible()) {
    _hidden_to_tray = false;
    return;
  }
  // The icon's isVisible() tells only that it was asked to show, so the desktop's tray is checked
  // as well.
  if (tray_icon && tray_icon->isVisible() && _desktop_has_tray()) return;
  _hidden_to_tray = false;
  // Not raised over what the user does now: the window is only there again to be found.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  // Only the minimised state was taken off, so a maximised window comes back maximised.
  show();
  _refresh_engine_button_state();
}

// start_in_tray decides first and shows the icon; with both settings off it is hidden; with
// close_to_tray alone it stays as it is.
void MainWindow::_follow_tray_settings() {
  if (tray_icon) {
    if (common::truthy(cfg->get("start_in_tray", false)))
      tray_icon->show();
    else if (!common::truthy(cfg->get("close_to_tray", false)))
      tray_icon->hide();
  }
  // Must come after the icon's change: hiding the icon would otherwise leave a window hidden to it
  // out of reach.
  _keep_window_or_tray();
}

void MainWindow::_tray_activated(QSystemTrayIcon::ActivationReason reason) {
  // Other reasons, such as the context click that opens the menu, do not bring up the window.
  if (reason == QSystemTrayIcon::Trigger) _show_from_tray();
}

void MainWindow::_show_from_tray() {
  // With close_to_tray alone the icon is needed only while the window is away; start_in_tray keeps
  // it.
  if (tray_icon && common::truthy(cfg->get("close_to_tray", false)) &&
      !common::truthy(cfg->get("start_in_tray", false)))
    tray_icon->hide();
  _hidden_to_tray = false;
  setWindowState(Qt::WindowNoState);
  show();
  activateWindow();
  raise();
  _refresh_engine_button_state();
}

void MainWindow::_start_engine_from_tray() {
  if (engine_running) return;
  _start_engine();
  // _start_engine gives no result here, so the flag is read again to tell whether the start went
  // through.
  if (engine_running) _punch_logo();
  QTimer::singleShot(engine_delays.tray_refresh, this, [this] { _refresh_engine_button_state(); });
}

void MainWindow::_restart_engine_from_tray() {
  if (engine_running) {
    _stop_engine();
    // The refresh delay counts from the start, not from the click: it runs after tray_restart plus
    // tray_refresh. With the window as context, neither timer fires once it is destroyed.
    QTimer::singleShot(engine_delays.tray_restart, this, [this] {
      _start_engine();
      QTimer::singleShot(engine_delays.tray_refresh, this, [this] { _refresh_engine_button_state(); });
    });
  } else {
    _start_engine();
    QTimer::singleShot(engine_delays.tray_refresh, this, [this] { _refresh_engine_button_state(); });
  }
}

void MainWindow::_stop_engine_from_tray() {
  if (!engine_running) return;
  _stop_engine();
  QTimer::singleShot(engine_delays.tray_refresh, this, [this] { _refresh_engine_button_state(); });
}

void MainWindow::_show_tray_message(const QString& title, const QString& text, const std::optional<QIcon>& icon,
                                    int ms) {
  // A hook that is set takes the message whole, even with no icon or tray.
  if (tray_message_hook) return tray_message_hook(title, text, icon, ms);
  // Only on an icon that is shown on a tray that is there now.
  if (!tray_icon || !tray_icon->isVisible() || !_desktop_has_tray()) return;
  if (icon)
    tray_icon->showMessage(title, text, *icon, ms);
  else
    tray_icon->showMessage(title, text, QSystemTrayIcon::Information, ms);
}

}  // namespace vorlix::vorlix_gui_qt
