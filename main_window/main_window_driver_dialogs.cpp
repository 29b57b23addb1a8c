// The virtual-cable driver dialogs and the cable setup that the engine start opens.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// The driver dialogs and the cable setup dialog come with the virtual-cable work; until then
// the start's line says what is missing and nothing opens.
void MainWindow::_show_both_missing_dialog() {}
void MainWindow::_show_base_cable_dialog() {}
void MainWindow::_run_vb_audio_setup() {}

}  // namespace vorlix::vorlix_gui_qt
