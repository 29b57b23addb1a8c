// The first-run screens as the program's start runs them, one slot each (an empty slot is
// skipped), and the markers in the data folder that tell which of them were shown. The
// dialogs fill their slots; the start (main_window/program_start.h) runs the chain.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace vorlix::host {
class AudioSetupHost;
}

namespace vorlix::vorlix_gui_qt {

// A first-run screen may end the start: it then reports the exit code instead of ending
// the process itself.
using StepEnd = std::optional<int>;

struct FirstRunSteps {
  // Whether the welcome screen was shown before; asked once, before any screen runs.
  std::function<bool(const std::filesystem::path& appdir)> check_welcome_shown;
  std::function<StepEnd(const std::filesystem::path& appdir)> show_welcome_dialog;
  std::function<bool(const std::filesystem::path& appdir)> check_agreements_accepted;
  std::function<StepEnd(const std::filesystem::path& appdir, bool first_run)> show_eula_privacy_accept_dialog;
  std::function<bool(const std::filesystem::path& appdir)> check_setup_video_shown;
  std::function<StepEnd(const std::filesystem::path& appdir)> show_setup_video_dialog;
  std::function<StepEnd(const std::filesystem::path& appdir)> show_keyboard_selection_dialog;
  std::function<StepEnd(host::AudioSetupHost& window)> run_first_run_audio_setup;
  std::function<StepEnd(const std::filesystem::path& appdir, bool first_run)> show_vb_audio_setup_dialog;
};

// Whether the marker file `name` is in the data folder.
bool marker_exists(const std::filesystem::path& appdir, const char* name);

// The first-run markers in the data folder.
bool check_vb_setup_shown(const std::filesystem::path& appdir);
bool check_tour_shown(const std::filesystem::path& appdir);

}  // namespace vorlix::vorlix_gui_qt
