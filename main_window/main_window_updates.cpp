// Update checks.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// The update dialogs do not exist yet: a result has nothing to open.
void MainWindow::_handle_update_signal(const QString&) {}

}  // namespace vorlix::vorlix_gui_qt
