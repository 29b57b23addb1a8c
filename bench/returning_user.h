// A returning user's data folder for the benchmarks that start the program: the agreements
// accepted, every first-run screen seen (the welcome screen too, unless asked to show it),
// the capture method chosen and no update check.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/audio_setup/setup_video_card.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"
#include "engine/audio_method.h"

namespace vorlix::bench {

// `root` is what the program gets as APPDATA; its data folder is root/Vorlix. The registry
// store of this process (and of the programs it starts) moves to root/registry.json.
inline void prepare_returning_user(const std::filesystem::path& root, bool engine_on_start = true,
                                   bool show_welcome = false) {
  const std::filesystem::path data = root / "Vorlix";
  std::filesystem::create_directories(data);
  eula_privacy_accept_dialog::mark_agreements_accepted(data);
  setup_video_card::mark_setup_video_shown(data);
  vb_audio_setup_dialog::mark_vb_setup_shown(data);
  for (const char* flag : {".keyboard_setup_shown", ".audio_setup_shown", ".gui_tour_shown"})
    std::ofstream(data / flag) << "shown";
  if (!show_welcome) std::ofstream(data / ".welcome_shown") << "shown";
  std::ofstream(data / "config.json") << std::string("{\"start_engine_on_startup\": ") +
                                             (engine_on_start ? "true" : "false") +
                                             ", \"check_updates_automatically\": false}";
  // The capture method chosen before (the default one), so that no picker comes up.
  ::setenv("VORLIX_REGISTRY_FILE", (root / "registry.json").c_str(), 1);
  audio_method::set_method(audio_method::DEFAULT_METHOD);
}

}  // namespace vorlix::bench
