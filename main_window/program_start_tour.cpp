// How the guided tour and the engine-start hint join the program's start.
#include "main_window/main_window.h"
#include "main_window/program_start.h"
#include "tour/engine_start_hint.h"
#include "tour/gui_tour.h"
#include "tour/tour_start.h"

namespace vorlix::vorlix_gui_qt {

void join_gui_tour(StartHooks& hooks) {
  namespace tour = gui_tour;
  hooks.start_gui_tour = [](MainWindow& window, const std::filesystem::path& appdir) {
    // Called from a timer: nothing may escape into the event loop.
    try {
      tour::start_gui_tour(&window, appdir, false);
    } catch (...) {
      tour::detail::report(QStringLiteral("[TOUR] Could not start the tour: ") + tour::detail::error_text());
    }
  };
  MainWindow::engine_start_hint_factory = [](MainWindow* window) -> QWidget* {
    return new tour::EngineStartHint(window);
  };
#ifndef NDEBUG
  auto built = hooks.window_built;
  hooks.window_built = [built](MainWindow& window) {
    if (built) built(window);
    for (const QString& name : tour::missing_tour_targets(&window))
      tour::detail::report(QStringLiteral("[TOUR] target '") + name +
                           QStringLiteral("' has no widget in the main window"));
  };
#endif
}

}  // namespace vorlix::vorlix_gui_qt
