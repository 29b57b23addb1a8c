// The Home page's outer columns: empty until they are written.
#include <QWidget>

#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

QWidget* MainWindow::_create_left_column() { return new QWidget; }
QWidget* MainWindow::_create_right_column() { return new QWidget; }

}  // namespace vorlix::vorlix_gui_qt
