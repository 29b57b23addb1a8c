// The Console tab with lines of every colour, and the window with its Info menu open.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>

#include "app/config.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::screenshots;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace {

void fill_console(MainWindow& w) {
  MainWindowTestAccess::_clear_console(w);
  // Seven lines with a different tag each, and one without a tag, so the tab shows tagged and
  // untagged text together.
  for (const char* line : {"[CAPTURE] Saved the last 30 s into slot 3", "[PLAY] Slot 3 into the voice chat",
                           "[HOTKEYS] Loaded 24 bindings", "[SETTINGS] Saved", "[WARNING] Headphones not found",
                           "[ERROR] The capture stream stopped", "[ENGINE] Switched to profile 2", "Plain line"})
    w.console_log(QString::fromLatin1(line));
}

QImage console_tab() {
  MainWindow w;
  // Set before the tab switch, so the value is already in place when tab 2 opens.
  w.cfg->set("console_info_shown", true);  // the tab itself, without its explanation over it
  MainWindowTestAccess::_switch_tab(w, 2);
  fill_console(w);
  return render_window(&w);
}

QImage open_menu(const QString& title) {
  MainWindow w;
  w.cfg->set("console_info_shown", true);  // the tab itself, without its explanation over it
  MainWindowTestAccess::_switch_tab(w, 2);
  fill_console(w);
  // The menu is a popup with a window of its own, so this picture does not contain it; it is
  // painted in below.
  QImage shot = render_window(&w);
  QMenuBar* bar = w.menuBar();
  for (QAction* a : bar->actions()) {
    // The title must match the action's text exactly; with no match the picture comes back without
    // a menu.
    if (a->text() != title) continue;
    QMenu* menu = a->menu();
    // Kept in window coordinates, which are also the picture's, for the painting; only popup()
    // needs the global position.
    const QPoint at = bar->mapTo(&w, bar->actionGeometry(a).bottomLeft());
    menu->popup(w.mapToGlobal(at));
    // popup() returns at once, so the events are run here to get the menu shown and laid out
    // before it is grabbed.
    QApplication::processEvents();
    QPainter p(&shot);
    p.drawImage(at, menu->grab().toImage());
    menu->hide();
  }
  return shot;
}

const Register console_shots([](const Register::Add& add) {
  add("main_window_console_tab", [] { return console_tab(); });
  add("main_window_menu_info", [] { return open_menu(QStringLiteral("Info")); });
  add("main_window_menu_socials", [] { return open_menu(QStringLiteral("Socials")); });
});

}  // namespace
