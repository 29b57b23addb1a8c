// The program's first-run steps marked as done in a data folder, so that a started program
// shows its main window at once: the agreements accepted; the setup video, the cable setup,
// the keyboard step, the audio setup pages and the tour's offer seen; and unless
// `welcome_too` is false the welcome screen too.
#pragma once

#include <filesystem>

#include "app/support/files.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"

namespace vorlix::testing {

inline bool mark_first_run_seen(const std::filesystem::path& data, bool welcome_too = true) {
  std::filesystem::create_directories(data);
  if (!eula_privacy_accept_dialog::mark_agreements_accepted(data)) return false;
  setup_video_card::mark_setup_video_shown(data);
  vb_audio_setup_dialog::mark_vb_setup_shown(data);
  for (const char* flag : {".keyboard_setup_shown", ".audio_setup_shown", ".gui_tour_shown"}) put(data / flag, "shown");
  if (welcome_too) put(data / ".welcome_shown", "shown");
  return true;
}

}  // namespace vorlix::testing
