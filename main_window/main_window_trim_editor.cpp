// The trim editor's launch from the Home tab's trim grid.
#include "app/main_script.h"
#include "editor/trim_editor_launch.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// The launcher's view of the window: its list, headphone device, console and engine state,
// with `bank_dir` giving the active profile's data folder.
trim_editor::TrimLaunchHost launch_host(MainWindow& window, std::function<std::filesystem::path()> bank_dir) {
  trim_editor::TrimLaunchHost host;
  host.window = &window;
  host.open_dialogs = &window.open_dialogs;
  host.bank_dir = std::move(bank_dir);
  host.head_idx = window.head_idx;
  QPointer<MainWindow> w(&window);
  host.console_log = [w](const QString& line) {
    if (w) w->console_log(line);
  };
  host.engine_running = [w] { return w && w->engine_running && ENGINE_AVAILABLE.load(); };
  host.save_refused = [] { return import_refusal(); };
  return host;
}

}  // namespace

void MainWindow::_open_trim_editor(int slot) {
  const std::size_t listed = open_dialogs.size();
  trim_editor::_open_trim_editor(launch_host(*this, [this] { return get_active_profile_bank_dir(); }), slot);
  // An editor it opened is the one it added to the list.
  if (open_dialogs.size() > listed && open_dialogs.back())
    _hold_data_copy(open_dialogs.back(), open_dialogs.back()->windowTitle());
}

}  // namespace vorlix::vorlix_gui_qt
