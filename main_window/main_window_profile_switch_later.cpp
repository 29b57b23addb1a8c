// Profile switching and the profile hotkeys' re-registration: inert until they are written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::switch_profile(int, bool) {}
void MainWindow::_reregister_profile_hotkeys() {}
void MainWindow::_reregister_overlay_hotkey() {}

}  // namespace vorlix::vorlix_gui_qt
