// The Settings page's preference handlers and device-choice operations: they do nothing
// until the preference handlers are written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_on_start_windows_changed(int) {}
void MainWindow::_on_start_minimized_changed(int) {}
void MainWindow::_on_start_tray_changed(int) {}
void MainWindow::_on_close_tray_changed(int) {}
void MainWindow::_on_start_engine_changed(int) {}
void MainWindow::_on_remind_off_changed(int) {}
void MainWindow::_on_passthrough_changed(int) {}
void MainWindow::_on_capture_own_changed(int) {}
void MainWindow::_on_capture_notification_changed(int) {}
void MainWindow::_on_profile_switch_sound_changed(int) {}
void MainWindow::_on_overlay_enabled_changed(int) {}
void MainWindow::_on_discord_presence_changed(int) {}
void MainWindow::_on_reduce_anim_changed(int) {}
void MainWindow::_on_device_choice(bool, int, const QString&) {}
void MainWindow::_blur_settings_behind_dropdown() {}
void MainWindow::_unblur_settings() {}

}  // namespace vorlix::vorlix_gui_qt
