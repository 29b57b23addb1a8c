// The custom audio upload: inert until it is written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_show_upload_custom_audio_dialog() {}

}  // namespace vorlix::vorlix_gui_qt
