/*
 * Takes a first-run screen as shown when its marker file exists, whatever the file holds; a lookup
 * that fails counts as not shown.
 */
#include "host/first_run.h"

#include <system_error>

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;

bool marker_exists(const fs::path& appdir, const char* name) {
  std::error_code ec;
  return fs::exists(appdir / name, ec);
}

bool check_vb_setup_shown(const fs::path& appdir) { return marker_exists(appdir, ".vb_setup_shown"); }
bool check_tour_shown(const fs::path& appdir) { return marker_exists(appdir, ".gui_tour_shown"); }

}  // namespace vorlix::vorlix_gui_qt
