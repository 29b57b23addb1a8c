// The menu bar.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// No menus yet.
void MainWindow::_create_menu() {}

}  // namespace vorlix::vorlix_gui_qt
