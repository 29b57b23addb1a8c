// Where the rest of the program starts a spotlight tour: the main window's tour (offered once
// after the first run, replayed from the Info menu) and short widget tours over other windows
// with steps of their own.
#pragma once

#include <filesystem>
#include <vector>

#include <QPointer>
#include <QString>

#include "tour/gui_tour.h"

namespace vorlix::gui_tour {

// The main window's tour. Unless `replay`, the prompt asks first: declined, the tour is
// recorded as shown and the follow-up runs, and nothing is returned. The overlay becomes the
// window's current tour (replacing an earlier one). Throws what building the prompt or the
// overlay throws.
GuidedTourOverlay* start_gui_tour(QWidget* main_window, const std::filesystem::path& appdir, bool replay = false);

// A tour over `host` with the caller's steps: no flag, no follow-up, `on_done` once at its end.
// It becomes the host's current widget tour.
GuidedTourOverlay* start_widget_tour(QWidget* host, std::vector<TourStep> steps, std::function<void()> on_done = nullptr);

// The current tours of a window: guarded, so a tour that has deleted itself reads as none.
QPointer<GuidedTourOverlay> gui_tour_of(QWidget* main_window);
QPointer<GuidedTourOverlay> widget_tour_of(QWidget* host);

// What the Info menu's "Replay Tour" does (the main window's handler calls it): nothing while
// a tour is visible; otherwise the first tab and the tour without prompt or follow-up. A
// failure is shown in the red "Error" notice.
void replay_gui_tour(QWidget* main_window, const std::filesystem::path& appdir);

// The target names of TOUR_STEPS, in step order.
std::vector<QString> tour_target_names();
// The names of TOUR_STEPS that `main_window` has no widget for (debug builds report them at
// start-up as "[TOUR] " lines).
std::vector<QString> missing_tour_targets(QWidget* main_window);

}  // namespace vorlix::gui_tour
