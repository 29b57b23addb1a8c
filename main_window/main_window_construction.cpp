// The window's construction: fixed size, title, icon and style sheets, the state record, the
// hand-off wiring, the layout and the header with its logo; the key and focus overrides;
// the lock-guarded last events.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "app/resources.h"
#include "common/json_file.h"
#include "common/print_line.h"
#include "common/pyformat.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "kit/popup_kit.h"
#include "main_window/controls/punch_logo.h"
#include "kit/seen_watch.h"
#include "dialogs/presence/discord_presence.h"
#include "engine/hotkeys/hotkeys.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Tool tips and message boxes of the whole program.
QString application_style_sheet() {
  return QStringLiteral(
             "QToolTip { background: #121412; color: %1; border: 1px solid rgba(57, 255, 20, 110);"
             " border-radius: 4px; padding: 6px 9px; font-size: 11px; }"
             "QMessageBox { background: %2; }"
             "QMessageBox QLabel { color: %1; padding: 10px; }"
             "QMessageBox QPushButton { background: %2 !important; color: %1 !important;"
             " border: 1px solid %3 !important; border-radius: 4px !important; min-width: 80px !important;"
             " padding: 8px 15px !important; }"
             "QMessageBox QPushButton:hover { background: #222 !important; border-color: %4 !important; }")
      .arg(TEXT_PRIMARY, PANEL_BG, BORDER, ACCENT_GREEN);
}

QString window_style_sheet() {
  return QStringLiteral(
             "QMainWindow { background: #0a0a0a; }"
             "QMainWindow QPushButton { background: %2; color: %1; border: none; border-radius: 5px;"
             " padding: 8px 14px; font-size: 10px; }"
             "QMainWindow QPushButton:hover { background: #222; border: 1px solid %3; }"
             "QMainWindow QPushButton:pressed { background: #161616; }")
      .arg(TEXT_PRIMARY, PANEL_BG, ACCENT_GREEN);
}

const QString kTransparent = QStringLiteral("border: none; background: transparent;");
constexpr int kLogoHeight = 150;

QPixmap logo_picture(const char* name) {
  QPixmap p(resource_path(QStringLiteral("images/") + QLatin1String(name)));
  return p.isNull() ? p : p.scaledToHeight(kLogoHeight, Qt::SmoothTransformation);
}

QLabel* text_logo() {
  auto* label = new QLabel(QString::fromLatin1(APP_NAME));
  label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: %1;").arg(ACCENT_GREEN));
  return label;
}

}  // namespace

int MainWindow::read_active_profile(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return 1;
  try {
    // Never a pipe or a device in its place: the reader refuses those without waiting.
    const std::optional<std::string> text =
        common::read_file(*data_dir / "active_profile.txt", nullptr, common::kMaxValueFileBytes);
    if (!text) return 1;
    const std::optional<long long> n = common::parse_int(common::strip(*text));
    if (n && *n >= 1 && *n <= 9) return static_cast<int>(*n);
  } catch (const std::exception&) {
  }
  return 1;
}

MainWindow::MainWindow() : QMainWindow(nullptr), cfg(std::make_unique<Config>()) {
  setAutoFillBackground(false);
  setWindowTitle(QStringLiteral("%1 - v%2").arg(APP_NAME, APP_VERSION));
  setFixedSize(1400, 1000);
  {
    const QIcon icon(resource_path(QStringLiteral("images/vorlix.ico")));
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) setWindowIcon(icon);
  }
  qApp->setStyleSheet(application_style_sheet());
  setStyleSheet(window_style_sheet());

  // Slider steps staged in the store are written before the program ends.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (cfg) cfg->flush();
  });
  // A change that cannot be written is told, not only printed.
  cfg->set_write_watcher([this](const std::filesystem::path& file, const std::string& why) {
    if (!why.empty()) console_log(QStringLiteral("[CONFIG] Save failed: ") + QString::fromStdString(why));
    _store_write_result(file, why);
  });
  discord_presence = std::make_shared<discord_presence::DiscordPresenceManager>();  // created, not started
  engine_running = false;
  activity_signals = new ActivitySignals(this);
  engine_start_time.reset();
  open_dialogs.clear();

  connect(activity_signals, &ActivitySignals::save_favorite_request, this, &MainWindow::_save_favorite_from_hotkey);

  current_profile = read_active_profile(platform::app_data_dir());

  uptime_timer = new QTimer(this);
  connect(uptime_timer, &QTimer::timeout, this, &MainWindow::_update_uptime);
  uptime_timer->start(1000);
  _window_seen = new SeenWatch(this, [this](bool seen) { _window_seen_changed(seen); });

  auto* central = new QWidget;
  central->setStyleSheet(kTransparent);
  setCentralWidget(central);
  auto* root_layout = new QVBoxLayout(central);
  root_layout->setContentsMargins(16, 16, 16, 16);
  root_layout->setSpacing(0);

  _create_header(root_layout);
  _create_tabs(root_layout);
  _create_menu();
  tray_icon = nullptr;
  _create_system_tray();
  _update_state_titles();
  _start_off_hotkey_watch();
  popup_kit::set_reduce_motion(common::truthy(cfg->get("reduce_animations", false)));

  connect(activity_signals, &ActivitySignals::log_message, this, &MainWindow::_append_activity_log);
  connect(activity_signals, &ActivitySignals::console_line, this,
          [this](const QString& message, const std::optional<QString>& colour) { _write_console_line(message, colour); });
  connect(activity_signals, &ActivitySignals::gui_call, this, [](const std::function<void()>& fn) {
    if (!fn) return;
    try {
      fn();
    } catch (const std::exception& e) {
      common::print_line(std::string("[ERROR] GUI call failed: ") + e.what());
    } catch (...) {
      common::print_line("[ERROR] GUI call failed");
    }
  });
  connect(activity_signals, &ActivitySignals::update_check_result, this, &MainWindow::_handle_update_signal);
  connect(activity_signals, &ActivitySignals::storage_stats_ready, this, &MainWindow::_apply_storage_stats);

  _register_profile_hotkeys();
  // The window itself holds the keyboard focus until the user picks a control; otherwise the
  // first button of the focus chain takes it when the window is activated, and a stray Space
  // or Return presses it.
  setFocusPolicy(Qt::ClickFocus);
  setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() {
  cfg->set_write_watcher(nullptr);
  // A restart that never reached its start leaves no key held after the window; presses held
  // across it and still being done end before the window.
  if (_presses_held_for_restart) {
    const std::size_t dropped = vorlix_engine_embeddable::release_held_hotkey_presses().size();
    if (dropped > 0)
      common::print_line("[HOTKEYS] " + std::to_string(dropped) +
                         " key press(es) held for a restart not done: the window closed");
  }
  if (_held_presses_thread) _held_presses_thread->join(5.0);
  // The seen watch calls into the window when the base class hides it on its way out: it
  // goes first.
  delete _window_seen;
  _window_seen = nullptr;
  // The off reminder's key watches call into the window: none may outlive it.
  for (const platform::keyboard_hook::Handle& h : _off_watch) {
    try {
      h.remove();
    } catch (...) {
    }
  }
}

void MainWindow::_create_header(QVBoxLayout* parent_layout) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  header->setFixedHeight(170);
  header->setStyleSheet(kTransparent);
  auto* header_layout = new QHBoxLayout(header);
  header_layout->setContentsMargins(0, 0, 0, 0);
  header_layout->setSpacing(12);

  auto* brand = new QWidget;
  auto* brand_layout = new QHBoxLayout(brand);
  brand_layout->setContentsMargins(0, 0, 0, 0);
  brand_layout->setSpacing(0);

  QWidget* logo = nullptr;
  try {
    const QPixmap picture = logo_picture("logo.png");
    if (picture.isNull()) {
      logo = text_logo();
    } else {
      const QPixmap core = logo_picture("logo_core.png");
      const QPixmap ring = logo_picture("logo_ring.png");
      if (!core.isNull() && !ring.isNull()) {
        try {
          logo_widget = new PunchLogo(core, ring);
          logo_widget->setObjectName(QStringLiteral("logo_widget"));
          logo = logo_widget;
        } catch (const std::exception&) {
          delete logo_widget;
          logo_widget = nullptr;
        }
      }
      if (!logo) {
        auto* label = new QLabel;
        label->setPixmap(picture);
        logo = label;
      }
    }
  } catch (const std::exception&) {
    logo_widget = nullptr;
    logo = text_logo();
  }
  brand_layout->addWidget(logo);

  header_layout->addWidget(brand);
  header_layout->addStretch(1);
  header_layout->addSpacing(10);
  parent_layout->addWidget(header);
}

void MainWindow::keyPressEvent(QKeyEvent* event) { event->accept(); }

void MainWindow::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool MainWindow::focusNextPrevChild(bool) { return false; }

LastEvents MainWindow::last_events() const {
  std::lock_guard<std::mutex> lock(last_events_mutex_);
  return last_events_;
}

void MainWindow::set_last_capture(double time, int slot, bool silent, bool kept) {
  std::lock_guard<std::mutex> lock(last_events_mutex_);
  last_events_.capture_time = time;
  last_events_.capture_slot = slot;
  last_events_.capture_silent = silent;
  last_events_.capture_kept = kept;
}

void MainWindow::set_last_playback(double time, int slot, const QString& effect) {
  std::string text = effect.toStdString();
  std::lock_guard<std::mutex> lock(last_events_mutex_);
  last_events_.playback_time = time;
  last_events_.playback_slot = slot;
  last_events_.playback_effect = std::move(text);
}

}  // namespace vorlix::vorlix_gui_qt
