// Saving a remix into a slot: the pop-up that picks the profile and slot, and the files of
// the save (the folder made when missing, a backup of the clip it replaces, the new
// recording, its volume file). GUI thread only.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <utility>

#include "editor/trim_editor_effects.h"
#include "engine/slots/slot_files.h"
#include "kit/sheet_dialog.h"

class QLabel;

namespace vorlix::vorlix_gui_qt {
class UploadDropDown;
}

namespace vorlix::trim_editor {

// Picks where a finished mix goes: profile 1 to 9 and slot 0 to 9, with a note that tells
// whether the slot holds a clip already. After exec() accepted, `profile` and `slot` hold
// the choice.
class MixSaveDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  using ProfileDirFn = std::function<std::filesystem::path(int)>;
  // `profile` and `slot` are the first picks (shown clamped into range); `profile_dir_fn`
  // gives a profile's data folder.
  MixSaveDialog(QWidget* parent, int profile, int slot, ProfileDirFn profile_dir_fn);

  // The note for the current picks.
  void _refresh();
  // The note again for what the picked slot holds now (a capture may land in it while the
  // pop-up is open); what was shown for the gate stays as the pick found it.
  void _update_note();
  // How often the note looks at the picked slot again.
  static constexpr int kNoteRecheckMs = 500;
  // Save: takes the picks and accepts.
  void _ok();

  int profile;
  int slot;
  ProfileDirFn _pdir;
  vorlix_gui_qt::UploadDropDown* pc = nullptr;
  vorlix_gui_qt::UploadDropDown* sc = nullptr;
  QLabel* note = nullptr;
  // The recording of the picked slot as the note described it (as Save found it, for picks
  // the note was not refreshed for).
  vorlix_engine_embeddable::RecordingVersion shown_recording;
  std::pair<int, int> shown_pick{0, -1};
};

// The files of a save into slot `slot` of the profile folder `dir`: the folder and its
// parents made when missing, then save_slot_unless_kept's backup, recording and volume file
// (each written beside its place and renamed over it), checked against `read`. Throws at the
// first step that fails; what was there before that step stays as it was. False when the
// user kept a newer recording.
bool write_mix_into_slot(const std::filesystem::path& dir, int slot, const EditorClip<float>& mix, int sample_rate,
                         long long volume, vorlix_engine_embeddable::RecordingVersion& read,
                         const std::function<bool(const vorlix_engine_embeddable::RecordingVersion&)>& replace_newer);

}  // namespace vorlix::trim_editor
