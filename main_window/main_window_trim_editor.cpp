// The trim editor's launch from the Home tab's trim grid.
#include "editor/trim_editor_launch.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_open_trim_editor(int slot) {
  trim_editor::_open_trim_editor(trim_editor::main_window_host(*this, [this] { return get_active_profile_bank_dir(); }),
                                 slot);
}

}  // namespace vorlix::vorlix_gui_qt
