// The window's side of the interfaces that the setup pages, the tour and the engine-start
// hint take instead of the window itself.
#include <utility>

#include <QAbstractButton>
#include <QLabel>

#include "app/config.h"
#include "engine/audio_method.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/engine_control.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

// Answers the interfaces' questions from the window's own members and passes their requests on to
// its private methods, so the callers need not know the window's type. Most of these methods are
// plain forwards that hold no state of their own. The widget getters return whatever the member
// holds at that moment.
QWidget* MainWindow::setup_window() { return this; }

Config& MainWindow::settings_store() { return *cfg; }

void MainWindow::scan_audio_devices() { _init_devices(); }

std::vector<std::pair<int, QString>> MainWindow::audio_device_list(bool input) { return _list_audio_devices(input); }

QString MainWindow::auto_device_name(bool input) const { return input ? _auto_mic_name : _auto_head_name; }

// The connection ends by itself when context is destroyed, and the returned handle lets the caller
// end it sooner.
QMetaObject::Connection MainWindow::on_audio_devices_changed(QObject* context, std::function<void()> on_change) {
  return connect(this, &MainWindow::_audio_devices_changed, context, std::move(on_change));
}

void MainWindow::log_line(const QString& line) { console_log(line); }

void MainWindow::show_saved_devices() {
  _refresh_device_dropdown(false);
  _refresh_device_dropdown(true);
}

// The button exists only once the left column is built; before that there is nothing to update.
void MainWindow::show_audio_method() {
  if (_audio_method_btn) _audio_method_btn->setText(_audio_method_button_text());
}

QWidget* MainWindow::engine_switch() const { return engine_toggle_btn; }

QWidget* MainWindow::engine_switch_label() const { return _engine_toggle_label; }

void MainWindow::hold_gui_tour(QWidget* overlay) { _gui_tour = overlay; }

void MainWindow::quit_on_next_close() { _force_quit = true; }

// Returns the first thing missing, or an empty string when nothing is. With both the cable and the
// microphone absent, only the cable is named.
QString MainWindow::engine_start_missing() const {
  // The same devices the engine start asks for: the cable, and the second one for Clean Voice.
  if (!vmic_idx)
    return QStringLiteral("VB-Audio Virtual Cable is required but was not detected. Vorlix creates it on your sound "
                          "server: flip the switch and choose Set Up Cable.");
  // Works on a copy of the text and turns its blank lines into spaces, so the message reads as one
  // paragraph.
  if (!head_idx || !mic_idx) return QString(DEVICE_ERROR_TEXT).replace(QStringLiteral("\n\n"), QStringLiteral(" "));
  if (audio_method::is_ab() && !capture_idx)
    return QStringLiteral("VB-Audio A+B is required but was not detected. Vorlix creates it on your sound server: "
                          "flip the switch and choose Set Up Cables.");
  return {};
}

}  // namespace vorlix::vorlix_gui_qt
