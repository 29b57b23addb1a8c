// The Home tab's left column: the system status (engine pill, the two virtual-cable rows, the
// capture-method button), the statistics and the nine profile buttons. Other parts of the
// window keep writing these widgets through the members set here.
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/palette.h"
#include "engine/audio_method.h"
#include "main_window/controls/animated_profile_button.h"
#include "main_window/controls/glow_button.h"
#include "kit/owner_callback.h"
#include "main_window/glass/glass_frames.h"
#include "main_window/glass/glass_styles.h"
#include "main_window/glass/gradient_label.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Builds the column from top to bottom as three panels of fixed height, with a final stretch
// taking the spare space below them. One method assembles everything from small label helpers and
// leaves pointers to the labels, dots and buttons in window members, so later updates write to
// these same widgets. The texts start as placeholders, but the capture method and the start-up
// profile are read during the build and decide which cable widgets show and which button looks
// active. Button clicks run through detail::guarded into the window's own methods.
constexpr int kSysPanelHeight = 150;
constexpr int kStatsPanelHeight = 345;
// Has to hold the title, the 4 px gap, three button rows of 36 px and two gaps of 9 px: 4 + 108 +
// 18 = 130 px, which leaves 68 px for the title, the margins and the layout's own spacing. A
// taller button or a fourth row needs a larger value here.
constexpr int kProfilesPanelHeight = 198;

GradientLabel* section_title(const QString& text, int pt) {
  auto* label = new GradientLabel(text);
  QFont font(TITLE_FONT, pt);
  font.setWeight(QFont::ExtraBold);
  label->setFont(font);
  return label;
}

// A status dot or cable caption: no scan has run yet, so the dot is red and the caption grey.
QLabel* plain_label(const QString& text, const QString& colour, int px) {
  auto* label = new QLabel(text);
  // The first arg() fills %1 and the second %2, so red_dot() gets "color: #FF4444; font-size:
  // 14px". Code that recolours such a label has to set the whole sheet again, or the size and the
  // transparent background are lost.
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent; border: none;")
                           .arg(colour)
                           .arg(px));
  return label;
}

QLabel* red_dot() { return plain_label(QStringLiteral("●"), QStringLiteral("#FF4444"), 14); }
QLabel* cable_caption(const QString& text) { return plain_label(text, QString::fromLatin1(TEXT_SECONDARY), 11); }

// The thin line between two statistics sections.
QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("QFrame { background: rgba(255, 255, 255, 22); border: none; }"));
  return line;
}

// Equal minimum and maximum pin the height, so a panel neither grows with the window nor shrinks
// when its labels change.
void fix_height(QWidget* w, int h) {
  w->setMinimumHeight(h);
  w->setMaximumHeight(h);
}

}  // namespace

QWidget* MainWindow::_create_left_column() {
  auto* column = new QWidget;
  auto* column_layout = new QVBoxLayout(column);
  column_layout->setSpacing(0);
  column_layout->setContentsMargins(0, 0, 0, 0);

  // System status: the engine pill, the cable rows and the capture method.
  auto* sys_panel = new Panel;
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(10);
  header->addWidget(section_title(QStringLiteral("SYSTEM STATUS"), 9));
  header->addStretch();
  // The same frame is kept twice, here as a local for the layout and below as status_badge, while
  // status_label is the text inside it.
  auto* pill = new detail::PillFrame;
  pill->setFixedHeight(22);
  pill->setMinimumWidth(85);
  auto* pill_layout = new QHBoxLayout(pill);
  pill_layout->setContentsMargins(10, 0, 10, 0);
  status_label = new QLabel(QStringLiteral("● Idle"));
  status_label->setStyleSheet(QStringLiteral(
      "color: #888888; font-size: 10px; font-weight: 600; background: transparent; border: none;"));
  status_label->setAlignment(Qt::AlignCenter);
  pill_layout->addWidget(status_label);
  status_badge = pill;
  header->addWidget(pill);
  // The header's widgets have no parent until this call: joining the panel's layout makes them the
  // panel's children, which then owns them.
  sys_panel->layout()->addLayout(header);

  auto* base_row = new QHBoxLayout;
  base_row->setSpacing(8);
  dot_base = red_dot();
  vb_base_lbl = cable_caption(QStringLiteral("VB-Audio Virtual Cable"));
  base_row->addWidget(dot_base);
  base_row->addWidget(vb_base_lbl);
  base_row->addStretch();
  sys_panel->layout()->addLayout(base_row);

  // The second row keeps its place in every method; only its dot and caption come and go.
  _ab_row_widget = new QWidget;
  // The fixed height belongs to the wrapper, so the row still takes 22 px when both of its widgets
  // are hidden and the button below does not jump.
  _ab_row_widget->setFixedHeight(22);
  _ab_row_widget->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* ab_row = new QHBoxLayout(_ab_row_widget);
  ab_row->setContentsMargins(0, 0, 0, 0);
  ab_row->setSpacing(8);
  dot_ab = red_dot();
  vb_ab_lbl = cable_caption(QStringLiteral("VB-Audio A+B"));
  ab_row->addWidget(dot_ab);
  ab_row->addWidget(vb_ab_lbl);
  ab_row->addStretch();
  const bool ab = audio_method::is_ab();
  // Visibility is set after addWidget() has given both widgets a parent. A QWidget without a
  // parent that is made visible would open as a window of its own.
  dot_ab->setVisible(ab);
  vb_ab_lbl->setVisible(ab);
  sys_panel->layout()->addWidget(_ab_row_widget);

  sys_panel->layout()->addSpacing(8);
  auto* method_btn = new GlowButton(_audio_method_button_text());
  connect(method_btn, &QPushButton::clicked, this,
          [this] { detail::guarded("Capture method", [this] { _open_audio_method_dialog(); }); });
  // show_audio_method() rewrites the caption through this member after the method changes, with
  // the same text function that was used to build the button.
  _audio_method_btn = method_btn;
  sys_panel->layout()->addWidget(method_btn);
  sys_panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  fix_height(sys_panel, kSysPanelHeight);
  tour_audio_method_btn = method_btn;
  widget_registry.enter(QStringLiteral("tour_audio_method_btn"), method_btn);
  tour_sys_panel = sys_panel;
  widget_registry.enter(QStringLiteral("tour_sys_panel"), sys_panel);
  column_layout->addWidget(sys_panel, 0);
  column_layout->addSpacing(7);

  // Statistics: four sections of caption/value rows, each value kept for its writer.
  auto* stats_panel = new Panel;
  QVBoxLayout* stats = stats_panel->layout();
  struct Row {
    const char* caption;
    // The address of the window member that receives the value label. The loop below stores the
    // result of _create_stat_row through it, so a new statistic needs one table row and one
    // member.
    QLabel** label;
    const char* value;
  };
  struct Section {
    const char* title;
    std::vector<Row> rows;
  };
  const Section sections[] = {
      {"UPTIME", {{"Current Engine Uptime:", &current_uptime_label, "00:00:00"}}},
      {"STORAGE STATS",
       {{"Disk Usage:", &disk_usage_label, "0 MB"},
        {"Total Recordings:", &total_recordings_label, "0"},
        {"Total Favorites:", &total_favorites_label, "0"}}},
      {"SESSION STATS",
       {{"Session Recorded:", &session_recorded_label, "0"}, {"Session Played:", &session_played_label, "0"}}},
      {"LIFETIME STATS",
       {{"Lifetime Engine Uptime:", &lifetime_uptime_label, "00:00:00:00"},
        {"Lifetime Recorded:", &lifetime_recorded_label, "0"},
        {"Lifetime Played:", &lifetime_played_label, "0"}}},
  };
  // Puts the divider before each section but the first: four sections give three lines, with none
  // at the top or bottom of the panel.
  bool first = true;
  for (const Section& section : sections) {
    if (!first) {
      stats->addSpacing(3);
      stats->addWidget(divider());
      stats->addSpacing(3);
    }
    first = false;
    stats->addWidget(section_title(QString::fromLatin1(section.title), 8));
    stats->addSpacing(2);
    for (const Row& row : section.rows)
      *row.label = _create_stat_row(stats, QString::fromLatin1(row.caption), QString::fromLatin1(row.value));
  }
  stats_panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  fix_height(stats_panel, kStatsPanelHeight);
  tour_storage_panel = stats_panel;
  widget_registry.enter(QStringLiteral("tour_storage_panel"), stats_panel);
  column_layout->addWidget(stats_panel, 0);
  column_layout->addSpacing(12);

  // Profiles: nine equal buttons in three rows; the start-up profile's is the active one.
  auto* profiles_panel = new Panel(QStringLiteral("PROFILES"));
  profiles_panel->layout()->addSpacing(4);
  const int startup_profile = _get_startup_profile();
  // Emptied first so that the map holds just the buttons made below, keyed by profile number 1 to
  // 9.
  profile_buttons.clear();
  // Each value is the first profile of a row: 1 gives 1 to 3, 4 gives 4 to 6 and 7 gives 7 to 9.
  // Each row is a grid of its own, so the 9 px gap between rows is added by hand.
  for (int first_n : {1, 4, 7}) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int n = first_n; n < first_n + 3; ++n) {
      auto* btn = new AnimatedProfileButton(QString::number(n));
      btn->setFixedHeight(36);
      // A start-up profile outside 1 to 9 matches no button and leaves all nine idle.
      btn->setStyleSheet(_glass_btn_qss(n == startup_profile ? QStringLiteral("active") : QStringLiteral("idle")));
      // The lambda copies n, so each button keeps its own number after the loop has moved on.
      connect(btn, &QPushButton::clicked, this,
              [this, n](bool) { detail::guarded("Profile button", [this, n] { switch_profile(n); }); });
      btn->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(btn, &QWidget::customContextMenuRequested, this,
              [this, n](const QPoint&) { detail::call_owner("Profile button menu", profile_right_click, n); });
      // The column is the offset within the row: for n = 5 and first_n = 4 it is 1, the middle
      // button.
      grid->addWidget(btn, 0, n - first_n);
      profile_buttons[n] = btn;
    }
    profiles_panel->layout()->addLayout(grid);
    if (first_n < 7) profiles_panel->layout()->addSpacing(9);
  }
  fix_height(profiles_panel, kProfilesPanelHeight);
  tour_profiles_panel = profiles_panel;
  widget_registry.enter(QStringLiteral("tour_profiles_panel"), profiles_panel);
  column_layout->addWidget(profiles_panel, 0);

  column_layout->addStretch(1);
  return column;
}

}  // namespace vorlix::vorlix_gui_qt
