// The favorites operations and the reset chooser: inert until they are written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_on_fav_slot_clicked(int) {}
void MainWindow::_update_fav_buttons() {}
void MainWindow::_start_fav_monitor() {}
void MainWindow::_restore_all_favorites() {}
void MainWindow::_save_all_favorites() {}
void MainWindow::_unsave_all_favorites() {}
bool MainWindow::favorite_exists(int) const { return false; }
bool MainWindow::slot_exists(int) const { return false; }
bool MainWindow::restore_favorite(int, bool) { return false; }
bool MainWindow::delete_favorite(int, bool) { return false; }
void MainWindow::_show_favorite_options(int) {}
void MainWindow::_unsave_favorite_confirmed(int) {}
void MainWindow::_show_reset_clear_dialog() {}

}  // namespace vorlix::vorlix_gui_qt
