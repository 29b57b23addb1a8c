// How the main window shows a non-modal feature dialog: over a blurred backdrop of the
// window that goes when exactly that dialog finishes, held in the window's open dialogs.
#pragma once

#include <functional>

class QDialog;

namespace vorlix::vorlix_gui_qt {

class MainWindow;

// Lays the backdrop over `window`, ties its removal to `dlg`'s finished signal (after
// `before_removal`, before `after_removal`, each given the result), appends `dlg` to the
// window's open dialogs and shows it without blocking. The dialog deletes itself when done.
void show_feature_dialog(MainWindow& window, QDialog* dlg, const std::function<void(int)>& before_removal = {},
                         const std::function<void(int)>& after_removal = {});

}  // namespace vorlix::vorlix_gui_qt
