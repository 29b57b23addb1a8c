// Engine operations that the Home tab connects; they do nothing here.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_toggle_engine() {}
void MainWindow::_update_engine_config(const std::string&, const common::json&) {}
void MainWindow::_reset_defaults() {}
void MainWindow::_test_microphone() {}

}  // namespace vorlix::vorlix_gui_qt
