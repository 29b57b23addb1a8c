// Menu entries whose dialogs and work land with other parts of the window: empty until then.
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_import_profiles() {}
void MainWindow::_show_reset_clear_dialog() {}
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
