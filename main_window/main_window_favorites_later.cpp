// The reset chooser: inert until it is written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_show_reset_clear_dialog() {}

}  // namespace vorlix::vorlix_gui_qt
