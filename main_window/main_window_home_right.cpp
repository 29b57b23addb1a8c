// The Home tab's right column: the current hotkeys with the way to all of them, and the
// activity monitor with the engine's live badge and the activity feed.
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/palette.h"
#include "main_window/controls/glow_button.h"
#include "kit/owner_callback.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/glass/activity_live_badge.h"
#include "main_window/glass/gradient_label.h"
#include "main_window/glass/panel.h"
#include "main_window/home/with_backdrop.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {
constexpr int kHotkeysPanelHeight = 420;
constexpr int kActivityPanelHeight = 280;
}  // namespace

QWidget* MainWindow::_create_right_column() {
  auto* column = new QWidget;
  auto* grid = new QGridLayout(column);
  grid->setSpacing(12);
  grid->setContentsMargins(0, 0, 0, 0);

  // Current hotkeys: the rows that _update_hotkeys_display keeps filling, then the button.
  auto* hotkeys_panel = new Panel(QStringLiteral("CURRENT HOTKEYS"));
  hotkeys_content = new QWidget;
  hotkeys_layout = new QVBoxLayout(hotkeys_content);
  hotkeys_layout->setSpacing(1);
  hotkeys_layout->setContentsMargins(0, 0, 0, 0);
  _update_hotkeys_display();
  hotkeys_panel->layout()->addWidget(hotkeys_content);
  hotkeys_panel->layout()->addStretch();
  auto* view_all = new GlowButton(QStringLiteral("View All Hotkeys"));
  connect(view_all, &QPushButton::clicked, this,
          [this] { detail::guarded("View All Hotkeys", [this] { _open_hotkeys_with_blur(); }); });
  hotkeys_panel->layout()->addWidget(view_all, 0);
  hotkeys_panel->layout()->addSpacing(12);
  hotkeys_panel->setMinimumHeight(kHotkeysPanelHeight);
  hotkeys_panel->setMaximumHeight(kHotkeysPanelHeight);
  tour_hotkeys_panel = hotkeys_panel;
  widget_registry.enter(QStringLiteral("tour_hotkeys_panel"), hotkeys_panel);
  grid->addWidget(hotkeys_panel, 0, 0);

  // Activity monitor: its own header row with the badge, then the feed.
  auto* activity_panel = new Panel;
  tour_activity_panel = activity_panel;
  widget_registry.enter(QStringLiteral("tour_activity_panel"), activity_panel);
  activity_panel->layout()->setContentsMargins(12, 12, 12, 12);
  activity_panel->layout()->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  auto* title = new GradientLabel(QStringLiteral("ACTIVITY MONITOR"));
  QFont font(TITLE_FONT, 11);
  font.setWeight(QFont::ExtraBold);
  title->setFont(font);
  header->addWidget(title);
  header->addStretch();
  // The badge polls the flag, so it follows every start and stop, wherever it came from.
  activity_live_badge = new ActivityLiveBadge([this] { return engine_running.load(); });
  header->addWidget(activity_live_badge, 0, Qt::AlignVCenter);
  activity_panel->layout()->addLayout(header);
  activity_panel->set_header({title, activity_live_badge});
  activity_log = new ActivityFeed;
  activity_log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  activity_panel->layout()->addWidget(activity_log, 1);
  activity_log->add_message(QStringLiteral("Vorlix initialized"));
  activity_log->add_message(QStringLiteral("Waiting for engine start..."));
  activity_panel->setMinimumHeight(kActivityPanelHeight);
  activity_panel->setMaximumHeight(kActivityPanelHeight);
  grid->addWidget(activity_panel, 1, 0);

  grid->setRowStretch(0, 0);
  grid->setRowStretch(1, 0);
  grid->setRowStretch(2, 1);
  return column;
}

void MainWindow::_open_hotkeys_with_blur() {
  detail::with_backdrop(this, [this] { _show_all_hotkeys_dialog(); });
}

}  // namespace vorlix::vorlix_gui_qt
