// The tab area under the header: the row of slanted tab buttons over the stack of pages,
// switching by index, and the Home page's three columns.
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "app/config.h"
#include "common/truthy.h"
#include "kit/owner_callback.h"
#include "main_window/controls/slanted_tab_button.h"
#include "main_window/home/suppress_warnings.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr int kConsoleTab = 2;
constexpr int kOuterColumnWidth = 280;
}  // namespace

void MainWindow::_create_tabs(QVBoxLayout* root_layout) {
  auto* container = new QWidget;
  auto* container_layout = new QVBoxLayout(container);
  container_layout->setContentsMargins(0, 0, 0, 0);
  container_layout->setSpacing(0);

  auto* row = new QWidget;
  row->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* row_layout = new QHBoxLayout(row);
  row_layout->setContentsMargins(9, 0, 8, 0);
  row_layout->setSpacing(-25);
  tour_tabs = row;
  widget_registry.enter(QStringLiteral("tour_tabs"), row);

  // The stack goes into the window before the pages go into the stack: a page then takes on
  // the window's style sheets once, where a stack added afterwards would restyle every
  // widget of every page a second time.
  tab_stack = new QStackedWidget;
  container_layout->addWidget(row);
  container_layout->addWidget(tab_stack, 1);
  root_layout->addWidget(container, 1);
  tab_stack->addWidget(_create_home_tab());
  tab_stack->addWidget(_create_settings_tab());
  tab_stack->addWidget(_create_console_tab());

  tab_buttons.clear();
  row_layout->addSpacing(4);
  const QString names[] = {QStringLiteral("Home"), QStringLiteral("Settings"), QStringLiteral("Console")};
  for (int i = 0; i < 3; ++i) {
    // The slanted buttons overlap their left neighbour.
    if (i > 0) row_layout->addSpacing(-20);
    auto* btn = new SlantedTabButton(names[i]);
    connect(btn, &QPushButton::clicked, this, [this, i](bool) { detail::guarded("Tab switch", [&] { _switch_tab(i); }); });
    row_layout->addWidget(btn);
    tab_buttons.push_back(btn);
  }
  row_layout->addStretch();

  _switch_tab(0);
}

void MainWindow::_switch_tab(int index) {
  if (!tab_stack) return;
  tab_stack->setCurrentIndex(index);
  for (size_t i = 0; i < tab_buttons.size(); ++i) tab_buttons[i]->set_active(static_cast<int>(i) == index);
  if (index == kConsoleTab && !_console_info_seen()) _show_console_info_dialog();
}

bool MainWindow::_console_info_seen() const {
  if (const auto seen = suppress_warnings::read_is_one("Console_Info")) return *seen;
  return cfg && common::truthy(cfg->get("console_info_shown", false));
}

std::optional<QPointer<QWidget>> MainWindow::tour_target(const QString& name) const {
  return widget_registry.lookup(name);
}

std::vector<QWidget*> MainWindow::tour_tab_buttons() const { return {tab_buttons.begin(), tab_buttons.end()}; }

QWidget* MainWindow::_create_home_tab() {
  auto* page = new QWidget;
  page->setStyleSheet(QStringLiteral("border-top: none; background: transparent;"));
  auto* layout = new QHBoxLayout(page);
  layout->setSpacing(12);
  layout->setContentsMargins(0, 0, 0, 0);

  QWidget* left = _create_left_column();
  left->setFixedWidth(kOuterColumnWidth);
  QWidget* middle = _create_middle_column();
  QWidget* right = _create_right_column();
  right->setFixedWidth(kOuterColumnWidth);

  layout->addWidget(left);
  layout->addWidget(middle, 1);
  layout->addWidget(right);
  return page;
}

}  // namespace vorlix::vorlix_gui_qt
