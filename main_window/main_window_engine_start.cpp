// Starting and stopping the engine: the start's checks and steps, the switch's delayed
// halves, the stop with its uptime booking, the restart, the start on launch, the logo spin,
// and the second cable's "Listen" reminder.
#include <cctype>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "common/clock.h"
#include "common/threads.h"
#include "common/truthy.h"
#include "dialogs/audio_setup/audio_method_dialog.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "engine/audio_method.h"
#include "engine/hotkeys/hotkeys.h"
#include "main_window/controls/punch_logo.h"
#include "kit/notices.h"
#include "kit/thread_answer.h"
#include "engine/capture/capture.h"
#include "engine/slots/slots.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {

namespace engine = vorlix_engine_embeddable;
namespace registry = platform::registry;

constexpr double kDeviceScanReuse = 5.0;  // seconds

QString index_text(const std::optional<int>& i) { return i ? QString::number(*i) : QStringLiteral("None"); }

QString error_text() { return QString::fromStdString(common::current_exception_message()); }

}  // namespace

Notice vb_cable_required_notice(QWidget* parent) {
  return _build_notice(parent, QStringLiteral("Audio Driver Required"),
                       QStringLiteral("VB-Audio Virtual Cable is required but was not detected.\n\n"
                                      "Vorlix creates it on your sound server: choose Set Up Cable, then start the "
                                      "engine again."),
                       QStringLiteral("amber"), {QStringLiteral("Cancel"), QStringLiteral("Set Up Cable")});
}

Notice cable_b_required_notice(QWidget* parent) {
  return _build_notice(parent, QStringLiteral("Audio Driver Required"),
                       QStringLiteral("VB-Audio A+B is required but was not detected.\n\n"
                                      "The engine cannot run without it. Vorlix creates it on your sound server: "
                                      "choose Set Up Cables."),
                       QStringLiteral("amber"), {QStringLiteral("Cancel"), QStringLiteral("Set Up Cables")});
}

void MainWindow::_show_engine_status(EngineStatus status) {
  if (!status_label) return;
  const QString tail = QStringLiteral("; font-size: 10px; font-weight: 600; background: transparent; border: none;");
  switch (status) {
    case EngineStatus::Starting:
      status_label->setText(QStringLiteral("● Starting..."));
      status_label->setStyleSheet(QStringLiteral("color: #FFD700") + tail);
      break;
    case EngineStatus::Running:
      status_label->setText(QStringLiteral("● Running"));
      status_label->setStyleSheet(QStringLiteral("color: ") + ACCENT_GREEN + tail);
      break;
    case EngineStatus::Stopped:
      status_label->setText(QStringLiteral("● Stopped"));
      status_label->setStyleSheet(QStringLiteral("color: #ff4444") + tail);
      break;
  }
}

void MainWindow::_start_engine() {
  // 1-2: nothing to start with, or nothing to do.
  if (!ENGINE_AVAILABLE.load()) {
    console_log(QStringLiteral("[ERROR] Engine not available"));
    show_warning_dialog(this, ENGINE_ERROR_TITLE, ENGINE_MISSING_TEXT);
    return;
  }
  if (engine_running) {
    console_log(QStringLiteral("[WARNING] Engine already running"));
    return;
  }
  // 3: the capture method, picked once.
  if (!audio_method::has_chosen()) {
    const bool accepted = audio_method_picker ? audio_method_picker(this) : false;
    if (!accepted) {
      _set_engine_toggle(false);
      return;
    }
  }
  // 4-5: the cables at every start; the devices unless scanned within the last 5 s.
  _scan_vb_status();
  if (!_devices_scanned_at || common::monotonic() - *_devices_scanned_at > kDeviceScanReuse) _init_devices();

  // 6: the "ab" method needs both drivers.
  if (audio_method::is_ab() && !(base_ok && ab_ok)) {
    console_log(QStringLiteral("[ERROR] A+B drivers missing — engine cannot start"));
    _show_ab_drivers_missing();
    _set_engine_toggle(false);
    return;
  }
  // 7: the three devices every start needs.
  if (!vmic_idx || !head_idx || !mic_idx) {
    console_log(QStringLiteral("[ERROR] Missing required devices"));
    console_log(QStringLiteral("[DEBUG] Current indices: Mic=%1, Capture=%2, VB-Cable=%3, Head=%4")
                    .arg(index_text(mic_idx), index_text(capture_idx), index_text(vmic_idx), index_text(head_idx)));
    if (!vmic_idx) {
      auto [dlg, buttons] = vb_cable_required_notice(this);
      connect(buttons[0], &QPushButton::clicked, dlg, &QDialog::reject);
      QDialog* notice = dlg;
      connect(buttons[1], &QPushButton::clicked, this, [this, notice] {
        notice->accept();
        _open_vb();
      });
      dlg->exec();
      dlg->deleteLater();
    } else {
      show_warning_dialog(this, DEVICE_ERROR_TITLE, DEVICE_ERROR_TEXT);
    }
    return;
  }
  // 8: the second cable's output, which the "ab" method captures.
  if (!capture_idx && audio_method::is_ab()) {
    console_log(QStringLiteral("[ERROR] CABLE-B not found - engine cannot start without VB-Audio A+B"));
    auto [dlg, buttons] = cable_b_required_notice(this);
    connect(buttons[0], &QPushButton::clicked, dlg, &QDialog::reject);
    QDialog* notice = dlg;
    connect(buttons[1], &QPushButton::clicked, this, [this, notice] {
      notice->accept();
      _run_vb_audio_setup();
    });
    dlg->exec();
    dlg->deleteLater();
    return;
  }
  // 9: the virtual cable must not be the default playback device.
  std::optional<std::string> default_name;
  try {
    if (engine_calls.default_playback_name) default_name = engine_calls.default_playback_name();
  } catch (...) {
    default_name.reset();
  }
  if (default_name && QString::fromStdString(*default_name).toUpper().contains(QStringLiteral("CABLE"))) {
    _check_default_output_warning();
    return;
  }

  // 10-18.
  console_log(QStringLiteral("Starting engine..."));
  _show_engine_status(EngineStatus::Starting);
  try {
    cfg->flush();  // the engine reads its settings from the file
    engine_calls.load_record_length();
    const engine::StartResult result = engine_calls.init_engine(vmic_idx, head_idx, mic_idx, capture_idx);
    // A start that opened nothing is a failed start, not a running engine.
    if (!result.running())
      throw std::runtime_error(result.message.empty() ? std::string("the engine could not open its audio streams")
                                                      : result.message);
    engine_running = true;
    _update_tray_menu();
    engine_start_time = _wall_now();
    session_start_lifetime = lifetime_engine_uptime.load();
    _set_engine_toggle(true);
    // The hint asks for this start, however it came (the switch, the tray, start on launch).
    _dismiss_engine_hint();
    QTimer::singleShot(engine_delays.output_check, this, [this] { _check_default_output_warning(); });

    try {
      _register_engine_callbacks();
    } catch (...) {
      console_log(QStringLiteral("[WARNING] Could not register stat callbacks: ") + error_text());
    }

    log(QStringLiteral("Engine started"));
    if (audio_method::is_ab() && capture_idx && !_check_cable_b_listen()) {
      // The how-to only while nothing plays the second cable yet: the cable setup's loopback
      // does. The sound server is asked on a thread; a GUI timer picks the answer up.
      // An answer that does not come within 3 s more counts as no loopback.
      ask_on_thread(this, "listen check", engine_calls.listen_loopback_present, engine_delays.listen_reminder, 3000,
                    [this](bool there) {
                      if (!there) _show_cable_b_listen_warning();
                    });
    }
    _show_engine_status(EngineStatus::Running);
    _watch_streams(true);
    if (_post_engine_start_callback) {
      std::function<void()> action = std::exchange(_post_engine_start_callback, nullptr);
      QTimer::singleShot(engine_delays.post_start, this, [action] {
        try {
          action();
        } catch (const std::exception& e) {
          common::print_line(std::string("[ERROR] Post-start action failed: ") + e.what());
        }
      });
    }
  } catch (...) {
    const QString error = error_text();
    console_log(QStringLiteral("[ERROR] Engine start failed: ") + error);
    if (engine_start_time) {
      lifetime_engine_uptime = lifetime_engine_uptime.load() + (_wall_now() - *engine_start_time);
      save_lifetime_stats();
    }
    engine_running = false;
    _update_tray_menu();
    engine_start_time.reset();
    _show_engine_status(EngineStatus::Stopped);
    _watch_streams(false);
    // Whatever the failed start opened is closed again, so no stream outlives it.
    try {
      engine_calls.shutdown_engine();
    } catch (...) {
      common::print_line(QStringLiteral("[ERROR] Shutdown after the failed start failed: ") + error_text());
    }
    show_critical_dialog(this, ENGINE_ERROR_TITLE, engine_failed_text(error));
  }
}

void MainWindow::_register_engine_callbacks() {
  // Each is kept by the engine for the rest of the process; the gate keeps them out of a
  // window that has gone.
  const std::shared_ptr<CallbackGate> gate = engine_callbacks_link.gate();
  engine::set_capture_callback([gate, this](int s) { gate->run([&] { _on_capture(s); }); });
  engine::set_capture_kept_callback([gate, this](int s) { gate->run([&] { _on_capture_kept(s); }); });
  engine::set_playback_callback(
      [gate, this](int s, const std::string& e) { gate->run([&] { _on_playback(s, e); }); });
  engine::set_local_playback_callback(
      [gate, this](int s, const std::string& e) { gate->run([&] { _on_local_playback(s, e); }); });
  engine::set_stop_playback_callback([gate, this] { gate->run([&] { _on_stop_playback(); }); });
  engine::set_pause_resume_callback([gate, this](std::optional<int> s, const std::string& st, const std::string& e) {
    gate->run([&] { _on_pause_resume(s, st, e); });
  });
  engine::set_log_callback(
      [gate, this](const std::string& line) { gate->run([&] { console_log(QString::fromStdString(line)); }); });
  engine::set_save_favorite_callback([gate, this](int s) { gate->run([&] { _on_save_favorite_hotkey(s); }); });
  engine::set_hotkey_reset_callback([gate, this] { gate->run([&] { _on_hotkey_reset(); }); });
  engine::set_capture_error_callback([gate, this](int s, const std::string& why, bool kept) {
    gate->run([&] { _on_capture_error(s, why, kept); });
  });
  engine::set_slot_error_callback([gate, this](const std::vector<engine::SlotLoadError>& errors) {
    std::vector<std::pair<int, std::string>> told;
    for (const auto& e : errors) told.emplace_back(e.slot, e.file.string() + ": " + e.why);
    gate->run([&] { _on_slot_errors(told); });
  });
}

void MainWindow::_open_vb() { _run_vb_audio_setup(); }

bool MainWindow::_check_cable_b_listen() {
  try {
    const registry::QueryResult q = registry::query_value(cable_b_listen_dialog::SUPPRESS_KEY, cable_b_listen_dialog::SUPPRESS_VALUE);
    return q.ok() && q.value.type() == registry::ValueType::REG_DWORD && q.value.as_number() == 1u;
  } catch (...) {
    return false;
  }
}

void MainWindow::_suppress_cable_b_warning() { cable_b_listen_dialog::suppress_listen_reminder(); }

void MainWindow::_show_cable_b_listen_warning() {
  cable_b_listen_dialog::show_cable_b_listen_dialog([this] { _suppress_cable_b_warning(); }, this,
                                                    [this] { _run_vb_audio_setup(); });
}

void MainWindow::_toggle_engine() {
  if (!engine_running) {
    _set_engine_toggle(true);
    QTimer::singleShot(engine_delays.toggle, this, [this] { _complete_start_toggle(); });
  } else {
    _set_engine_toggle(false);
    QTimer::singleShot(engine_delays.toggle, this, [this] { _complete_stop_toggle(); });
  }
}

void MainWindow::_complete_start_toggle() {
  _start_engine();
  _dismiss_engine_hint();
  if (engine_running) {
    _punch_logo();
    _check_default_output_warning();
  } else {
    _set_engine_toggle(false);
  }
  if (_presses_held_for_restart) _run_presses_held_for_restart();
}

void MainWindow::_complete_stop_toggle() {
  _stop_engine();
  // A stop that failed leaves the engine running and no start follows: the presses held for
  // the restart are done on the engine as it runs.
  if (_presses_held_for_restart && engine_running.load()) _run_presses_held_for_restart();
}

namespace {

// What a held press would have done, as the feed names it: "Capture Slot 9".
QString held_press_text(const std::string& label) {
  static const std::pair<const char*, const char*> names[] = {
      {"cap", "Capture"}, {"play", "Play"}, {"fav", "Save favorite"}, {"rev", "Reverse play"},
      {"loc", "Local play"}, {"pd", "Pitch down play"}, {"pu", "Pitch up play"}, {"wob", "Wobble play"},
  };
  std::size_t digits = label.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(label[digits - 1]))) --digits;
  const std::string action = label.substr(0, digits);
  const QString slot = QString::fromStdString(label.substr(digits));
  for (const auto& [prefix, name] : names)
    if (action == prefix) return QStringLiteral("%1 Slot %2").arg(QString::fromUtf8(name), slot);
  if (label == "stop") return QStringLiteral("Stop playback");
  return QString::fromStdString(label);
}

}  // namespace

void MainWindow::_run_presses_held_for_restart() {
  _presses_held_for_restart = false;
  const std::vector<std::string> labels = engine::release_held_hotkey_presses();
  if (labels.empty()) return;
  if (!engine_running.load()) {
    QStringList what;
    for (const std::string& l : labels) what << held_press_text(l);
    log(QStringLiteral("Not done, the engine did not start again: ") + what.join(QStringLiteral(", ")));
    return;
  }
  console_log(QStringLiteral("[HOTKEYS] Doing %1 key press(es) made while the engine restarted").arg(labels.size()));
  // The actions capture, write and play as their keys' handlers do, off the window's thread;
  // whatever they report comes back through the engine's callbacks.
  const std::shared_ptr<CallbackGate> gate = engine_callbacks_link.gate();
  ActivitySignals* relay = activity_signals;
  _held_presses_thread = common::start_thread("held key presses", [labels, gate, relay, this] {
    QStringList not_done;
    for (const std::string& label : labels) {
      try {
        if (!engine::run_hotkey_action(label)) not_done << held_press_text(label);
      } catch (...) {
        not_done << held_press_text(label) + QStringLiteral(" (") +
                        QString::fromStdString(common::current_exception_message()) + QStringLiteral(")");
      }
    }
    if (not_done.isEmpty() || !relay) return;
    gate->run([&] {
      emit relay->gui_call([this, not_done] {
        log(QStringLiteral("Not done, no key for it in the hotkeys now in force: ") +
            not_done.join(QStringLiteral(", ")));
      });
    });
  });
}

void MainWindow::_stop_engine() {
  if (!ENGINE_AVAILABLE.load()) {
    console_log(QStringLiteral("[ERROR] Engine not available"));
    return;
  }
  if (!engine_running) {
    console_log(QStringLiteral("[WARNING] Engine not running"));
    return;
  }
  if (engine_start_time && *engine_start_time != 0.0) {
    lifetime_engine_uptime = session_start_lifetime + (_wall_now() - *engine_start_time);
    save_lifetime_stats();
  }
  engine_running = false;
  _update_tray_menu();
  engine_start_time.reset();
  _show_engine_status(EngineStatus::Stopped);
  _watch_streams(false);
  try {
    engine_calls.shutdown_engine();
    log(QStringLiteral("Engine stopped"));
    QTimer::singleShot(engine_delays.hotkeys_after_stop, this, [this] { _reregister_profile_hotkeys(true); });
  } catch (...) {
    console_log(QStringLiteral("[ERROR] Engine stop failed: ") + error_text());
    engine_running = true;
    _update_tray_menu();
    _show_engine_status(EngineStatus::Running);
    _watch_streams(true);
    // The engine still runs: the switch says so, and the run's clock starts again from the
    // total booked above, so the rest of the run is booked by the next stop.
    session_start_lifetime = lifetime_engine_uptime.load();
    engine_start_time = _wall_now();
    _set_engine_toggle(true);
  }
}

void MainWindow::_restart_engine() {
  console_log(QStringLiteral("Restarting engine..."));
  if (engine_running) {
    _toggle_engine();
    QTimer::singleShot(engine_delays.restart, this, [this] { _toggle_engine(); });
  } else {
    _toggle_engine();
  }
}

void MainWindow::_auto_start_engine() {
  _start_engine();
  if (engine_running) _set_engine_toggle(true);
}

void MainWindow::_punch_logo() {
  if (logo_widget) logo_widget->punch();
}

// The picker of the capture method, run modally over the window; true when a method was
// confirmed (the picker stores it).
bool MainWindow::_pick_audio_method(QWidget* parent) {
  return audio_method_dialog::show_audio_method_dialog(parent).first;
}

}  // namespace vorlix::vorlix_gui_qt
