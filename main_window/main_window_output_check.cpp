// The check that the default playback device is not the virtual cable.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// The warning comes with the default playback device check; until then nothing is shown.
void MainWindow::_check_default_output_warning() {}

}  // namespace vorlix::vorlix_gui_qt
