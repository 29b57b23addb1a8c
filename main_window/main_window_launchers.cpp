// The feature windows that the main window opens.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// No in-game overlay yet: overlay_window stays null.
void MainWindow::_create_overlay() {}

}  // namespace vorlix::vorlix_gui_qt
