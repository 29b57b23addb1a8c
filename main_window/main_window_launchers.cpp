// The feature windows that the main window opens: inert until they are written.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// No in-game overlay yet: overlay_window stays null.
void MainWindow::_create_overlay() {}
void MainWindow::_show_console_info_dialog() {}
void MainWindow::_update_auto_trim_button() {}
void MainWindow::_toggle_auto_trim() {}
void MainWindow::_update_hotkeys_display() {}
void MainWindow::_show_all_hotkeys_dialog() {}
void MainWindow::_open_hotkey_editor() {}
void MainWindow::_open_overlay_config() {}
void MainWindow::_open_auto_trim_settings() {}
void MainWindow::_open_wobble_settings() {}
void MainWindow::_open_rap_settings() {}
void MainWindow::_open_discord_presence_settings() {}
void MainWindow::_view_eula() {}
void MainWindow::_view_privacy_policy() {}
void MainWindow::_open_audio_setup() {}
void MainWindow::_open_discord() {}

}  // namespace vorlix::vorlix_gui_qt
