// Statistics, storage and uptime.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// The statistics labels join with the Home tab; until then there is nothing to refresh.
void MainWindow::_update_uptime() {}

void MainWindow::_apply_storage_stats(double, int, int) {}

}  // namespace vorlix::vorlix_gui_qt
