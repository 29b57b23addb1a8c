// Finding a dialog that is already open, so a second click raises it instead of opening
// another copy.
#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

bool MainWindow::_is_dialog_open(const QString& title) {
  if (!qApp) return false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (!dialog || !dialog->isVisible() || dialog->windowTitle() != title) continue;
    dialog->activateWindow();
    dialog->raise();
    return true;
  }
  return false;
}

}  // namespace vorlix::vorlix_gui_qt
