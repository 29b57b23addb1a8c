// The virtual-cable driver dialogs, the device rescan and the capture-method switch: inert
// until they are written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_show_both_missing_dialog() {}
void MainWindow::_show_base_cable_dialog() {}
void MainWindow::_run_vb_audio_setup() {}
void MainWindow::_open_audio_method_dialog() {}
void MainWindow::_rescan_devices() {}

}  // namespace vorlix::vorlix_gui_qt
