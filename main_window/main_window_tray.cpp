// The system tray icon and its menu.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// No tray icon yet: tray_icon stays null, which every user of it tests for.
void MainWindow::_create_system_tray() {}

// No tray menu yet.
void MainWindow::_update_tray_menu() {}

}  // namespace vorlix::vorlix_gui_qt
