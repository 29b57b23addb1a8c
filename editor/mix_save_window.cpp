// The remix lab's save, as an operation of the editor window: the mix into any slot of any
// profile, with a backup of the clip it replaces; the engine takes it up at once when the slot
// lies in the editor's own profile.
#include <exception>
#include <filesystem>

#include "editor/mix_save.h"
#include "editor/trim_editor_dialog.h"
#include "kit/popup_kit.h"

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::SlotFiles;

void TrimEditorDialog::_save_mix() {
  try {
    std::optional<EditorClip<float>> mix = _assemble_mix();
    if (!mix || mix->frames() == 0) {
      popup_kit::warning(this, QStringLiteral("Cannot Save"), QStringLiteral("The clip is empty."));
      return;
    }
    _mix_stop();
    _mix_live_stop();
    MixSaveDialog dialog(this, _cur_profile.value_or(1), slot_number, [this](int p) { return _profile_dir(p); });
    if (dialog.exec() != QDialog::Accepted) return;
    const int p = dialog.profile, s = dialog.slot;
    const std::filesystem::path dir = _profile_dir(p);
    // The edited slot is checked against the recording this window opened; any other slot
    // against the one the pop-up showed.
    const bool own = std::filesystem::path(SlotFiles(dir, s).recording()).lexically_normal() ==
                     file_path.lexically_normal();
    vorlix_engine_embeddable::RecordingVersion read = own ? loaded_recording : dialog.shown_recording;
    if (!write_mix_into_slot(dir, s, *mix, mix_rate(), volume, read,
                             [&](const vorlix_engine_embeddable::RecordingVersion& seen) {
                               return _replace_newer(QStringLiteral("Profile %1, Slot %2").arg(p).arg(s), seen);
                             }))
      return;
    if (own) loaded_recording = read;
    _take_up_saved_slot(p, s);
    popup_kit::success(this, QStringLiteral("Clip Saved"), QStringLiteral("Saved to Profile %1, Slot %2.").arg(p).arg(s));
    accept();
  } catch (const std::exception& e) {
    popup_kit::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to save: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    popup_kit::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to save: unknown error"));
  }
}

}  // namespace vorlix::trim_editor
