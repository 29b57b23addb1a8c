// The tray icon's menu with the engine off and with it running.
#include <QMenu>

#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using vorlix::vorlix_gui_qt::MainWindowTestAccess;

using namespace vorlix::screenshots;

namespace {

QImage tray_menu(bool running) {
  vorlix::vorlix_gui_qt::MainWindow w;
  // Only the flag is set and no engine is started. It must come before the menu is rebuilt, so
  // that the new menu is made for this state.
  w.engine_running = running;
  MainWindowTestAccess::_recreate_tray_menu(w);
  // A borrowed pointer: the window keeps the menu, so the picture is taken while w still lives.
  QMenu* menu = MainWindowTestAccess::tray_menu(w).get();
  menu->adjustSize();
  return on_plate(menu);
}

const Register tray_shots([](const Register::Add& add) {
  add("tray_menu_engine_off", [] { return tray_menu(false); });
  add("tray_menu_engine_running", [] { return tray_menu(true); });
});

}  // namespace
