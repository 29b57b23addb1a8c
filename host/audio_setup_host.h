// What the audio setup pages need of the window whose devices they set: its device lists and
// the devices its Auto choices stand for, word when the sound server's devices change, the
// settings store the choice is saved in, and the window showing the choice once it is made.
// The main window implements it and hands itself to the setup.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QString>

class QObject;
class QWidget;

namespace vorlix::vorlix_gui_qt {
class Config;
}

namespace vorlix::host {

class AudioSetupHost {
 public:
  virtual ~AudioSetupHost() = default;

  // The window the pages open over when they have no parent of their own.
  virtual QWidget* setup_window() = 0;
  // The settings store that holds "output_device_name" and "input_device_name".
  virtual vorlix_gui_qt::Config& settings_store() = 0;
  // Scans the devices afresh; may throw.
  virtual void scan_audio_devices() = 0;
  // The devices of one direction as (device index, name); may throw.
  virtual std::vector<std::pair<int, QString>> audio_device_list(bool input) = 0;
  // The device the Auto choice of one direction stands for; empty when none is known.
  virtual QString auto_device_name(bool input) const = 0;
  // Calls `on_change` (on the GUI thread) whenever the device lists changed, for as long as
  // `context` lives.
  virtual QMetaObject::Connection on_audio_devices_changed(QObject* context, std::function<void()> on_change) = 0;
  // A technical line for the console and the day's log.
  virtual void log_line(const QString& line) = 0;
  // The window's device choices show the saved devices again; may throw.
  virtual void show_saved_devices() = 0;
  // The window shows the capture method that is saved now.
  virtual void show_audio_method() = 0;
};

}  // namespace vorlix::host
