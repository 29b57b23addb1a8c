// The main window's hand-off object. Engine callbacks, keyboard-hook handlers and worker
// threads never touch a widget: they emit one of these signals, and the receivers, which
// live on the GUI thread, run there. Connected with the automatic connection type, an
// emission from another thread is queued and runs later in the order of emission; an
// emission on the GUI thread runs its receiver at once. Emitting is safe from any thread.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

namespace vorlix::vorlix_gui_qt {

class ActivitySignals : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // One activity line, already stamped "[HH:MM] message".
  void log_message(const QString& line);
  // "update_available_startup", "update_available", "no_update" (a manifest was read and is
  // not newer) or "check_failed" (a manual check could not read the manifest).
  void update_check_result(const QString& result);
  // The slot whose recording is to be saved as its favorite.
  void save_favorite_request(int slot);
  // Megabytes used by the recordings of all profiles, number of recordings, of favorites.
  void storage_stats_ready(double megabytes, int recordings, int favorites);
  // A console message and its colour text (none: the console's default colouring).
  void console_line(const QString& message, const std::optional<QString>& colour);
  // A function to run on the GUI thread.
  void gui_call(const std::function<void()>& fn);
};

}  // namespace vorlix::vorlix_gui_qt
