// The reminder shown when a hotkey is pressed while the engine is off.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// No key watch yet: _off_pressed has no receiver.
void MainWindow::_start_off_hotkey_watch() {}

}  // namespace vorlix::vorlix_gui_qt
