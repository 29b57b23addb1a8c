// Opening the trim editor from the main window's trim-editor slot grid, and what happens when
// it closes: one editor visible at a time, non-modal over a blurred main window, and after a
// save a running engine reloads the slot's recording and its gain. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vorlix::trim_editor {

// What the launcher needs of the main window, which hands it in.
struct TrimLaunchHost {
  // The main window: the editor's parent and the window the backdrop covers.
  QPointer<QWidget> window;
  // The main window's list of non-modal dialogs; the launcher appends each editor it opens.
  std::vector<QPointer<QWidget>>* open_dialogs = nullptr;
  // The active profile's data folder (created when missing); may throw.
  std::function<std::filesystem::path()> bank_dir;
  // The headphone device the editor plays on (nullopt: the default output).
  std::optional<int> head_idx;
  // A technical line for the console and the day's log.
  std::function<void(const QString&)> console_log;
  // True while the engine runs (and is available): asked when an editor closes.
  std::function<bool()> engine_running;
  // The engine's reloads of one slot's recording and its gain; by default the engine's own.
  std::function<void(int)> reload_slot;
  std::function<void(int)> reload_slot_volume;
  // Why the window refuses an editor's save now; nothing while it may go ahead. May be empty.
  std::function<std::optional<QString>()> save_refused;
};

// Raises a visible trim editor if there is one (whatever its slot); otherwise tells the user
// when the slot is empty, or opens a new editor on the slot's recording.
void _open_trim_editor(const TrimLaunchHost& host, int slot);

// After an editor ended with `result`: nothing for 0; otherwise the "[TRIM]" line and, while
// the engine runs, its reload of the slot's recording and then its gain.
void _on_trim_editor_closed(const TrimLaunchHost& host, int result, int slot);

}  // namespace vorlix::trim_editor
