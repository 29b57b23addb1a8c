// The tray icon's menu with the engine off and with it running.
#include <QMenu>

#include "main_window/main_window.h"
#include "screenshots/shots.h"

using namespace vorlix::screenshots;

namespace {

QImage tray_menu(bool running) {
  vorlix::vorlix_gui_qt::MainWindow w;
  w.engine_running = running;
  w._recreate_tray_menu();
  QMenu* menu = w.tray_menu.get();
  menu->adjustSize();
  return on_plate(menu);
}

const Register tray_shots([](const Register::Add& add) {
  add("tray_menu_engine_off", [] { return tray_menu(false); });
  add("tray_menu_engine_running", [] { return tray_menu(true); });
});

}  // namespace
