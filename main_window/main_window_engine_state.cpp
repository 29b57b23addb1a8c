// The engine's state on screen: the switch, its label, the tray's titles.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// Nothing shows the engine's state yet.
void MainWindow::_update_state_titles(std::optional<bool>) {}

}  // namespace vorlix::vorlix_gui_qt
