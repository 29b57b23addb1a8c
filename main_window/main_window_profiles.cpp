// Profiles and their hotkeys.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// No profile hotkeys yet, and so none of their timers.
void MainWindow::_register_profile_hotkeys() {}

}  // namespace vorlix::vorlix_gui_qt
