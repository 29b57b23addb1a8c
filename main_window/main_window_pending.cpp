// The microphone test launch that the Home tab connects; it does nothing here.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_test_microphone() {}

}  // namespace vorlix::vorlix_gui_qt
