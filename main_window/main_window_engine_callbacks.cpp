// What the engine reports from its own threads and the keyboard hook's.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// Favorites are not stored yet: a favorite hotkey has nothing to save.
void MainWindow::_save_favorite_from_hotkey(int) {}

}  // namespace vorlix::vorlix_gui_qt
