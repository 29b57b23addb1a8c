// The backup import of the File menu: inert until it is written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_import_profiles() {}

}  // namespace vorlix::vorlix_gui_qt
