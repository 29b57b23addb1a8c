// The engine's state on screen: the switch, its label, the window title and the tray
// tooltip; whether the switch pulses for attention; the one-time engine-start hint.
#include <cstdio>
#include <exception>

#include <QLabel>
#include <QSystemTrayIcon>

#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "common/clock.h"
#include "common/truthy.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {
// While the engine starts by itself after launch, the switch does not ask for it meanwhile.
constexpr double kAutoStartGrace = 20.0;
}  // namespace

void MainWindow::_set_engine_toggle(bool on, bool animate) {
  // Callers come after the Home tab has built the switch; should one come earlier, the
  // titles and the label still follow the state.
  if (engine_toggle_btn) {
    engine_toggle_btn->set_state(on, animate);
    engine_toggle_btn->set_attention(on ? false : _off_reminder_wanted());
  }
  _update_state_titles(on);
  if (_engine_toggle_label) {
    if (on) {
      _engine_toggle_label->setText(QStringLiteral("On"));
      _engine_toggle_label->setStyleSheet(
          QStringLiteral("color: %1; font-size: 11px; font-weight: 600; background: transparent;").arg(ACCENT_GREEN));
    } else {
      _engine_toggle_label->setText(QStringLiteral("Off"));
      _engine_toggle_label->setStyleSheet(
          QStringLiteral("color: #666; font-size: 11px; font-weight: 600; background: transparent;"));
    }
  }
}

void MainWindow::_refresh_engine_button_state() {
  if (engine_toggle_btn) _set_engine_toggle(engine_running, false);
}

void MainWindow::_update_state_titles(std::optional<bool> on) {
  const bool state = on.value_or(engine_running);
  try {
    setWindowTitle(QStringLiteral("%1 - v%2").arg(APP_NAME, APP_VERSION));
    if (tray_icon)
      tray_icon->setToolTip(QStringLiteral("%1 (%2)").arg(APP_NAME, state ? QStringLiteral("On") : QStringLiteral("Off")));
  } catch (...) {
  }
}

bool MainWindow::_off_reminder_wanted() const {
  if (!common::truthy(cfg->get("remind_when_off", true))) return false;
  if (common::truthy(cfg->get("start_engine_on_startup", false)) &&
      common::monotonic() - detail::LAUNCH_T() < kAutoStartGrace)
    return false;
  return true;
}

void MainWindow::_show_engine_start_hint() {
  if (engine_running) return;
  if (!engine_toggle_btn) return;
  if (_engine_hint_widget) return;  // at most one hint at a time
  // A window in the tray or minimised has no switch on screen to point at.
  if (!isVisible() || isMinimized()) return;
  if (!engine_start_hint_factory) return;  // no guided tour in this build
  try {
    QWidget* hint = engine_start_hint_factory(this);
    if (!hint) return;
    hint->show();
    _engine_hint_widget = hint;
  } catch (const std::exception& e) {
    common::print_line(std::string("[HINT] Could not show engine hint: ") + e.what());
  } catch (...) {
    common::print_line("[HINT] Could not show engine hint: unknown error");
  }
}

void MainWindow::_dismiss_engine_hint() {
  // A hint that has destroyed itself has already emptied the guarded pointer.
  if (!_engine_hint_widget) return;
  _engine_hint_widget->hide();
  _engine_hint_widget->deleteLater();
  _engine_hint_widget = nullptr;
}

}  // namespace vorlix::vorlix_gui_qt
