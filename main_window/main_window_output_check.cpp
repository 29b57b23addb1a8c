// The check that the default playback device is not the virtual cable: a warning that
// names the device until the user stops the engine or has chosen another default device. It
// runs at the engine's start and whenever the running engine finds the default turned a cable.
// While it is open it follows the server's default output (asked on a worker, never on the
// GUI thread): once the default is another device, it closes as "Check Again" does. A running
// engine whose recorder already records a real default is not restarted: its streams never
// depended on the default output, and a restart would cost the chat its microphone.
#include <memory>
#include <optional>
#include <string>

#include <QPushButton>
#include <QTimer>

#include "app/main_script.h"
#include "common/qt_text.h"
#include "kit/popup_kit.h"
#include "kit/thread_answer.h"
#include "host/audio_devices.h"
#include "kit/notices.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

bool is_virtual_cable(const QString& name) { return name.toUpper().contains(QStringLiteral("CABLE")); }

// How often an open warning asks for the default output's name, and how long one question
// may go unanswered (a server that hangs) before the next is asked.
constexpr int kFollowMs = 700;
constexpr int kFollowPatienceMs = 10000;

// While `dlg` is shown, asks `read` on a worker every kFollowMs for the default output's name
// (one question at a time); a readable name other than `shown` accepts the dialog.
void follow_default_output(QDialog* dlg, const QString& shown, const std::function<std::optional<std::string>()>& read) {
  if (!read) return;
  auto busy = std::make_shared<bool>(false);  // GUI thread only
  auto* timer = new QTimer(dlg);
  timer->setInterval(kFollowMs);
  QObject::connect(timer, &QTimer::timeout, dlg, [dlg, shown, read, busy] {
    if (*busy) return;
    *busy = true;
    const auto moved_on = [shown, read] {
      const std::optional<std::string> name = read();
      return name && !name->empty() && QString::fromStdString(*name) != shown;
    };
    try {
      ask_on_thread(dlg, "output follow", moved_on, 0, kFollowPatienceMs, [dlg, busy](bool yes) {
        *busy = false;
        if (yes && dlg->isVisible()) dlg->accept();
      });
    } catch (...) {
      *busy = false;  // no thread: asked again at the next tick
    }
  });
  timer->start();
}

}  // namespace

QString MainWindow::_get_current_output() {
  try {
    if (engine_calls.default_playback_name)
      if (const std::optional<std::string> name = engine_calls.default_playback_name(); name && !name->empty())
        return QString::fromStdString(*name);
  } catch (...) {
  }
  // PortAudio's own name of its default output (on Linux the sound server's "default").
  try {
    if (!AUDIO_IO_AVAILABLE.load()) return {};
    std::shared_ptr<AudioDeviceCatalogue> cat = audio_devices ? audio_devices : portaudio_device_catalogue();
    const std::optional<int> out = cat->default_output();
    if (!out) return {};
    for (const AudioDevice& d : cat->devices())
      if (d.index == *out) return QString::fromStdString(d.name);
  } catch (...) {
  }
  return {};
}

Notice output_warning_notice(QWidget* parent, const QString& device) {
  // The name comes from the sound server: put in through arg(), it stays text inside the bold.
  return _build_notice(parent, QStringLiteral("Audio Output Warning"),
                       popup_kit::Markup(QStringLiteral("Your default audio output is set to <b>%1</b>.<br><br>Vorlix "
                                                        "requires your headset or speakers as the default output. Open "
                                                        "your desktop's sound settings, set your default output to "
                                                        "your headset or speakers, then click Check Again."))
                           .arg(device),
                       QStringLiteral("amber"), {QStringLiteral("Stop Engine"), QStringLiteral("Check Again")}, 0);
}

void MainWindow::_check_default_output_warning() {
  if (_cable_output_warning_active) return;
  _cable_output_warning_active = true;
  if (!is_virtual_cable(_get_current_output())) {
    _cable_output_warning_active = false;
    return;
  }
  for (;;) {
    const QString name = _get_current_output();
    if (!is_virtual_cable(name)) {
      _cable_output_warning_active = false;
      return;
    }
    auto [dlg, buttons] = output_warning_notice(this, name);
    connect(buttons[0], &QPushButton::clicked, dlg, &QDialog::reject);
    connect(buttons[1], &QPushButton::clicked, dlg, &QDialog::accept);
    QWidget* backdrop = popup_kit::_create_blur_overlay(this);
    follow_default_output(dlg, name, engine_calls.default_playback_name);
    const int result = dlg->exec();
    popup_kit::_remove_overlay(backdrop);
    dlg->deleteLater();
    if (result != QDialog::Accepted) {
      _cable_output_warning_active = false;
      _stop_engine();
      _set_engine_toggle(false);
      return;
    }
    if (const QString now = _get_current_output(); !is_virtual_cable(now)) {
      _cable_output_warning_active = false;
      bool recorder_on_cable = false;
      try {
        recorder_on_cable = engine_calls.default_output_is_cable && engine_calls.default_output_is_cable();
      } catch (...) {
      }
      if (engine_running && !recorder_on_cable) {
        console_log(QStringLiteral("[ENGINE] Default output is now ") + common::visible_text(now) +
                    QStringLiteral(": no restart needed"));
        return;
      }
      console_log(QStringLiteral("[ENGINE] Restarting for correct output device..."));
      // The run that ends here is booked as a stop books it, so its seconds are not lost.
      if (engine_running && engine_start_time) {
        lifetime_engine_uptime = session_start_lifetime + (_wall_now() - *engine_start_time);
        save_lifetime_stats();
      }
      engine_start_time.reset();
      try {
        engine_calls.shutdown_engine();
      } catch (...) {
      }
      engine_running = false;
      QTimer::singleShot(engine_delays.output_restart, this, [this] {
        if (engine_running) return;
        try {
          _start_engine();
        } catch (...) {
          _set_engine_toggle(false);
        }
      });
      return;
    }
  }
}

void MainWindow::_warn_if_output_became_cable() {
  if (_cable_output_warning_active || !engine_calls.default_output_is_cable) return;
  bool cable = false;
  try {
    cable = engine_calls.default_output_is_cable();
  } catch (...) {
  }
  if (!cable) return;
  // Outside the caller's own call: the warning runs a modal loop.
  QTimer::singleShot(0, this, [this] {
    if (engine_running) _check_default_output_warning();
  });
}

}  // namespace vorlix::vorlix_gui_qt
