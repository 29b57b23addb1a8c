// The tab area under the header.
#include <QVBoxLayout>
#include <QWidget>

#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// The page area below the header; the tab bar and the pages fill it as they are built.
void MainWindow::_create_tabs(QVBoxLayout* root_layout) {
  auto* pages = new QWidget;
  pages->setObjectName(QStringLiteral("pages"));
  root_layout->addWidget(pages, 1);
}

}  // namespace vorlix::vorlix_gui_qt
