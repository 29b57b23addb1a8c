// The custom-audio upload dialog: PROFILE and SLOT drop-downs, the drop zone, the line that
// names the target and the "Close" and "Browse Files" buttons. Not modal; it lays one
// blurred backdrop over the main window for as long as it is open. The import itself is the
// main window's; this dialog hands it the chosen profile and slot (and a dropped path).
#pragma once

#include <QPointer>
#include <QString>

#include "kit/glass_dialog.h"

class QLabel;
class QPushButton;

namespace vorlix::vorlix_gui_qt {

class DropZone;
class MainWindow;
class UploadDropDown;

class UploadCustomAudioDialog : public GlassDialog {
  Q_OBJECT

 public:
  // Built over `window`, not shown; the backdrop is laid by `_show_upload_custom_audio_dialog`.
  explicit UploadCustomAudioDialog(MainWindow* window);

  UploadDropDown* profile_combo = nullptr;  // entry i stands for profile i + 1
  UploadDropDown* slot_combo = nullptr;     // entry k stands for slot k
  QLabel* target_lbl = nullptr;
  DropZone* drop_zone = nullptr;
  QPushButton* close_btn = nullptr;
  QPushButton* browse_btn = nullptr;
  QPointer<QWidget> _upload_blur;

  // Rebuilds the PROFILE list for the window's active profile and refreshes the target
  // line; the slot choice stays. A profile switch calls it on the open dialog (invokable by
  // name, so the switch needs no more than the window title and this method).
  Q_INVOKABLE void update_profile_combo();
  void update_profile_items();
  void _update_target();
  // The imports into PROFILE index + 1, SLOT index.
  void _handle_drop(const QString& path);
  void _do_browse();
  // Removes the backdrop and closes a list that is still open; runs once, at the end.
  void _on_upload_dialog_finished();

 private:
  QPointer<MainWindow> window_;
};

}  // namespace vorlix::vorlix_gui_qt
