// The custom-audio upload dialog over the main window, and its drop zone in its three looks.
#include <QApplication>

#include "main_window/home/drop_zone.h"
#include "main_window/home/upload_dialog.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using vorlix::vorlix_gui_qt::MainWindowTestAccess;

using namespace vorlix::screenshots;
using vorlix::vorlix_gui_qt::DropZone;

namespace {

// Registers pictures of the upload dialog and its drop zone. The dialog is opened on a real main
// window through its test access; the zones are built alone, with their state flags written
// directly instead of through mouse or drag events, and laid side by side by row_on_plate.
DropZone* zone_in(bool hover, bool active) {
  auto* z = new DropZone;
  z->setFixedSize(412, 160);
  z->_hover = hover;
  z->_active = active;
  return z;
}

const Register upload_shots([](const Register::Add& add) {
  add("upload_dialog", [] {
    vorlix::vorlix_gui_qt::MainWindow w;
    w.current_profile = 3;
    w.show();
    MainWindowTestAccess::_show_upload_custom_audio_dialog(w);
    QImage img = over_parent(&w, MainWindowTestAccess::_upload_dialog(w).data());
    // Closed after the picture is taken, while the window it was opened from still exists.
    MainWindowTestAccess::_upload_dialog(w)->close();
    return img;
  });
  add("upload_drop_zone_looks", [] {
    return row_on_plate({zone_in(false, false), zone_in(true, false), zone_in(true, true)});
  });
  add("upload_drop_zone_narrow", [] { return row_on_plate({zone_in(false, false), [] {
                                                             auto* z = zone_in(true, false);
                                                             // Replaces the 412 px width set by zone_in; the
                                                             // height stays 160.
                                                             z->setFixedSize(150, 160);
                                                             return z;
                                                           }()}); });
});

}  // namespace
