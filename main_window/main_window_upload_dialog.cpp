// Opening the custom-audio upload dialog: the open one is brought to the front; otherwise a
// new one is built over a blurred backdrop and shown without blocking.
#include "kit/popup_kit.h"
#include "main_window/home/upload_dialog.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_show_upload_custom_audio_dialog() {
  if (_upload_dialog && _upload_dialog->isVisible()) {
    _upload_dialog->activateWindow();
    _upload_dialog->raise();
    return;
  }
  auto* dialog = new UploadCustomAudioDialog(this);
  _upload_dialog = dialog;
  dialog->_upload_blur = popup_kit::_create_blur_overlay(this);
  dialog->show();
}

}  // namespace vorlix::vorlix_gui_qt
