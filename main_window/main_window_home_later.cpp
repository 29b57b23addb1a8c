// The Home page's outer columns and the operations of the favorites, the
// trim editor, the upload dialog, the auto-trim switch and the Console explanation that the
// tabs connect: empty until those parts of the window are written.
#include <QWidget>

#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

QWidget* MainWindow::_create_left_column() { return new QWidget; }
QWidget* MainWindow::_create_right_column() { return new QWidget; }
void MainWindow::_show_console_info_dialog() {}
void MainWindow::_show_upload_custom_audio_dialog() {}
void MainWindow::_on_fav_slot_clicked(int) {}
void MainWindow::_update_fav_buttons() {}
void MainWindow::_start_fav_monitor() {}
void MainWindow::_restore_all_favorites() {}
void MainWindow::_save_all_favorites() {}
void MainWindow::_unsave_all_favorites() {}
void MainWindow::_update_auto_trim_button() {}
void MainWindow::_toggle_auto_trim() {}

}  // namespace vorlix::vorlix_gui_qt
