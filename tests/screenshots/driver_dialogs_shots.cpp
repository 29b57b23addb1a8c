// The virtual-cable driver reports over the blurred main window, and the Settings page with
// its own backdrop while a device list is open.
#include <QApplication>
#include <QDialog>

#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using vorlix::vorlix_gui_qt::MainWindowTestAccess;

using namespace vorlix::screenshots;
namespace gui = vorlix::vorlix_gui_qt;

namespace {

// Finds the report by its exact window title, so a changed title makes the search return null and
// the shot come out empty.
QDialog* open_driver_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == "Audio Drivers") return d;
  return nullptr;
}

// `show` must return while its dialog is still open, since the search runs right after it. If none
// is found, the result is a null image.
QImage report(void (gui::MainWindow::*show)()) {
  gui::MainWindow w;
  w.show();
  (w.*show)();
  QDialog* dlg = open_driver_dialog();
  if (!dlg) return {};
  QImage img = over_parent(&w, dlg);
  // Closes the report before the window goes, so a later search does not find it.
  dlg->reject();
  return img;
}

const Register driver_dialogs_shots([](const Register::Add& add) {
  add("driver_both_missing", [] { return report(MainWindowTestAccess::_show_both_missing_dialog_ptr); });
  add("driver_base_cable_missing", [] { return report(MainWindowTestAccess::_show_base_cable_dialog_ptr); });
  add("settings_device_backdrop", [] {
    gui::MainWindow w;
    MainWindowTestAccess::_switch_tab(w, 1);
    w.show();
    QApplication::processEvents();
    MainWindowTestAccess::_blur_settings_behind_dropdown(w);
    QImage img = render_window(&w);
    // The picture is already taken, so undoing the blur does not change it.
    MainWindowTestAccess::_unblur_settings(w);
    return img;
  });
});

}  // namespace
