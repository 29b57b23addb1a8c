// The capture-method switch: the picker, then the window, the engine and the drivers brought
// into line with the confirmed method, and the routing instructions for it.
#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include "dialogs/audio_setup/audio_method_dialog.h"
#include "dialogs/audio_setup/audio_routing_dialog.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "engine/audio_method.h"
#include "kit/popup_kit.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr int kRestartDelayMs = 400;
constexpr int kOutputCheckDelayMs = 500;

void show_status(QLabel* label, const QString& text, const char* colour) {
  if (!label) return;
  label->setText(text);
  label->setStyleSheet(
      QStringLiteral("color: %1; font-size: 10px; font-weight: 600; background: transparent; border: none;")
          .arg(QLatin1String(colour)));
}

}  // namespace

// The routing notes name the method's cables: while the server lacks one of them (as the last
// scan or the cable watch found), no note is shown that names a device that is not there.
bool MainWindow::routing_devices_there() const { return base_ok && (!audio_method::is_ab() || ab_ok); }

// The routing instructions, modal; 500 ms after they close the default-output check runs.
void MainWindow::_show_routing() {
  if (routing_dialog)
    routing_dialog(this);
  else
    audio_routing_dialog::show_audio_routing_dialog(this);
  QTimer::singleShot(kOutputCheckDelayMs, this, [this] { _check_default_output_warning(); });
}

QString MainWindow::_audio_method_button_text() {
  const std::string method = audio_method::get_method();
  for (const audio_setup_wizard::MethodInfo& info : audio_setup_wizard::METHOD_INFO())
    if (info.key == method) return QString::fromUtf8(info.title);
  return QString::fromStdString(audio_method::display_name(method));
}

void MainWindow::_open_audio_method_dialog() {
  const std::string current = audio_method::get_method();
  const auto [confirmed, chosen] = method_picker_dialog
                                       ? method_picker_dialog(this, current)
                                       : audio_method_dialog::show_audio_method_dialog(this, current);
  if (!confirmed) return;

  if (chosen == current) {
    _rescan_devices();
    // While the server lacks one of the method's cables, the rescan has offered its setup
    // instead of the routing notes.
    if (!routing_devices_there()) return;
    if (routing_dialog)
      routing_dialog(this);
    else
      audio_routing_dialog::show_audio_routing_dialog(this);
    return;
  }

  if (_audio_method_btn) _audio_method_btn->setText(_audio_method_button_text());

  const bool was_running = engine_running.load();
  if (was_running) {
    if (engine_start_time) {
      lifetime_engine_uptime = session_start_lifetime + (_wall_now() - *engine_start_time);
      save_lifetime_stats();
    }
    engine_running = false;
    engine_start_time.reset();
    _update_tray_menu();
    show_status(status_label, QStringLiteral("● Restarting..."), "#FFD700");
    try {
      engine_calls.shutdown_engine();
    } catch (...) {
      // The switch goes on as if the engine had stopped.
    }
  }

  _scan_vb_status();
  _init_devices();

  const bool ab = audio_method::is_ab();
  if (ab && !(base_ok && ab_ok)) {
    if (was_running) _set_engine_toggle(false, true);
    // The setup's restart brings back the engine this switch stopped.
    _run_vb_audio_setup(was_running);
    if (engine_running) return;
    show_status(status_label, QStringLiteral("● Stopped"), "#FF4444");
    return;
  }
  if (!ab && !base_ok) {
    if (was_running) _set_engine_toggle(false, true);
    _show_base_cable_dialog();
    show_status(status_label, QStringLiteral("● Stopped"), "#FF4444");
    return;
  }
  if (was_running) {
    _post_engine_start_callback = [this] { _show_routing(); };
    QTimer::singleShot(kRestartDelayMs, this, [this] { _start_engine(); });
  } else {
    _show_routing();
  }
}

}  // namespace vorlix::vorlix_gui_qt
