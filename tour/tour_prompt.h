// What surrounds the first-run tour: the prompt that offers it, the flag file that records
// that it was offered, and the follow-up once it is over (taken or declined): the audio
// routing notes, the restart prompt and the restart itself, which leaves a one-time request
// for the engine-start hint in the registry. GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "kit/onboarding_ui.h"
#include "host/first_run.h"

namespace vorlix::gui_tour {

// Whether the first-run tour was offered: the flag file exists (its content is never read).
using vorlix_gui_qt::check_tour_shown;

// Writes "shown" into the flag file in `appdir`, atomically; the folder is not created. A
// failure is reported as a "[TOUR] " line and goes no further.
void mark_tour_shown(const std::filesystem::path& appdir);

// The offer over the main window: "Maybe Later", the close cross and Escape reject it,
// "Start Tour" (the default button) accepts it. The caller runs it modally.
class TourPromptDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit TourPromptDialog(QWidget* parent = nullptr);
};

// The audio routing notes (modal); 400 ms after they close, the main window's engine-start
// hint (host::GuiTourWindow). Returns as soon as the notes are closed.
void _post_tour(QWidget* main_window);

// The amber "Restart Required" sheet, not closable: "Restart Now" is its only way out. Built
// but not run (tests and pictures take it from here).
onboarding_ui::GlassDialog* _build_restart_prompt(QWidget* main_window);
// Runs the restart prompt modally; "Restart Now" accepts it, then restarts the program.
void _show_tour_restart_prompt(QWidget* main_window);

// Records the engine-hint request, starts a new instance of the program (its own executable,
// no arguments, told this process's id so that it waits for it to end) and closes the main
// window with a forced quit. A failed start leaves the window open.
void _restart_app(QWidget* main_window);

namespace detail {
// How the follow-up shows the routing notes (the audio routing sheet unless replaced).
std::function<void(QWidget* parent)>& routing_notes();
// How the restart starts the new instance (platform::start_detached unless replaced).
using ProcessStart = std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::vector<std::pair<std::string, std::string>>& extra_env,
                                        std::string* error)>;
ProcessStart& process_start();
}  // namespace detail

}  // namespace vorlix::gui_tour
