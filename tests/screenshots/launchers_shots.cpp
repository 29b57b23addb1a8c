// The main window's hotkey panel and its three explanations: the current-hotkeys panel, the
// all-hotkeys list, the Console tab's explanation and the auto-trim explanation over the
// window, and the auto-trim button in both looks.
#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config.h"
#include "main_window/controls/auto_trim_button.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::screenshots;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace {

// Runs `open` (a modal dialog over the window) and pictures the dialog once it is up.
QImage modal_over_window(const std::function<void(MainWindow&)>& open) {
  MainWindow w;
  w.show();
  QCoreApplication::processEvents();
  QImage img;
  // The timer has to be set up before open(w), because that call blocks in the dialog's own event
  // loop until it closes; the ticks arrive inside that loop.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    // Stopped before more events are run: processEvents here and in over_parent could otherwise
    // deliver another tick and start a second picture inside the first.
    poll.stop();
    QCoreApplication::processEvents();
    img = over_parent(&w, dlg);
    // Closing the dialog ends its modal loop, so open(w) returns and the picture can be handed
    // back. If no dialog ever came up, img stays null and main counts the shot as failed.
    dlg->reject();
  });
  poll.start(20);
  open(w);
  return img;
}

// This runs during static initialisation, before main has created the QApplication, so it may only
// store lambdas; widgets are built later, when main calls take().
const Register launchers_shots([](const Register::Add& add) {
  add("hotkeys_panel", [] {
    MainWindow w;
    auto* panel = new QWidget;
    panel->setFixedWidth(300);
    // Points the window at this layout, so the update call below fills the bare panel instead of
    // the window's own.
    MainWindowTestAccess::hotkeys_layout(w) = new QVBoxLayout(panel);
    MainWindowTestAccess::hotkeys_layout(w)->setSpacing(1);
    MainWindowTestAccess::hotkeys_layout(w)->setContentsMargins(0, 0, 0, 0);
    MainWindowTestAccess::_update_hotkeys_display(w);
    panel->adjustSize();
    std::unique_ptr<QWidget> owner(panel);
    return on_plate(panel);
  });
  add("all_hotkeys_dialog",
      [] { return modal_over_window([](MainWindow& w) { MainWindowTestAccess::_show_all_hotkeys_dialog(w); }); });
  add("console_info_dialog",
      [] { return modal_over_window([](MainWindow& w) { MainWindowTestAccess::_show_console_info_dialog(w); }); });
  add("auto_trim_info_dialog",
      [] { return modal_over_window([](MainWindow& w) { MainWindowTestAccess::_show_auto_trim_info(w); }); });
  add("auto_trim_button_looks", [] {
    MainWindow w;
    w.cfg->set("auto_trim_enabled", false);
    MainWindowTestAccess::_update_auto_trim_button(w);
    const QImage off = MainWindowTestAccess::auto_trim_btn(w)->grab().toImage();
    w.cfg->set("auto_trim_enabled", true);
    MainWindowTestAccess::_update_auto_trim_button(w);
    const QImage on = MainWindowTestAccess::auto_trim_btn(w)->grab().toImage();
    // Margins of 12 at the left, between and at the right make 36: looks 100 and 110 wide give
    // 246, the second drawn from 124 to 234.
    QImage both(off.width() + on.width() + 36, std::max(off.height(), on.height()) + 24, QImage::Format_ARGB32);
    both.fill(QColor(12, 14, 12));
    QPainter p(&both);
    p.drawImage(12, 12, off);
    p.drawImage(24 + off.width(), 12, on);
    return both;
  });
});

}  // namespace
