// The window's deferred start-up, run by program start once the window is shown.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// Device discovery, the active profile, the statistics and the optional automatic engine
// start join here; until then the window starts with nothing deferred.
void MainWindow::_post_init() {}

// Nothing is saved to restore yet: the check has no work.
void MainWindow::_check_audio_device_restore() {}

}  // namespace vorlix::vorlix_gui_qt
