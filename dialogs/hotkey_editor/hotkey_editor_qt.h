// The hotkey editor: the dialog that sets the key of every action of the hotkey map
// (HotkeyEditorDialog, show_hotkey_editor_qt) and its pieces: the key box and key naming,
// the slot guide, the action row; the one style sheet that the dialog sets on itself gives
// them their look.
#pragma once

#include <QString>

#include "app/resources.h"
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"
#include "dialogs/hotkey_editor/hotkey_editor_key_cap.h"
#include "dialogs/hotkey_editor/hotkey_editor_row.h"
#include "dialogs/hotkey_editor/hotkey_editor_slot_target_hint.h"

namespace vorlix::hotkey_editor_qt {

// The program's one lookup of the files it ships (the window icon among them).
using vorlix_gui_qt::resource_path;

// The editor's style sheet: its widgets by type, object name ("row", "keycap", "link",
// "fix", "chip", "dot", "notice", "action", "description", ...) and by the dynamic
// properties "state", "kind" and "on".
extern const QString STYLESHEET;

}  // namespace vorlix::hotkey_editor_qt
