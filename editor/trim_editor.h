// The trim editor module: the window that edits one slot's recording, its clip players and
// its self-painted widgets. This header holds the module's shared constants and state and
// brings in its areas.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "app/palette.h"
#include "editor/audio_player.h"
#include "editor/tab_switch.h"
#include "editor/trim_editor_effects.h"
#include "editor/trim_editor_silence.h"
#include "editor/trim_editor_slot_files.h"
#include "editor/waveform_widget.h"

namespace vorlix::trim_editor {

// The editor's accent colour, the palette's accent green.
inline const QColor ACCENT_GREEN{vorlix_gui_qt::ACCENT_GREEN};

// The most pieces a remix holds.
inline constexpr int MAX_SEGMENTS = 16;

// Drag formats: a remix-lab library clip (its library entry as JSON text in UTF-8), and a
// card moved within a segment strip (its index as decimal text in UTF-8).
inline constexpr const char* MIX_MIME = "application/x-vorlix-mix-clip";
inline constexpr const char* SEG_MIME = "application/x-vorlix-mix-segment";
// Drag format of a remix-lab piece row moved within its list (its index as decimal text).
inline constexpr const char* MIX_ROW_MIME = "application/x-vorlix-mixrow";

// The full path of a file that comes with the program (the program's one resource lookup).
QString resource_path(const QString& rel);

// The family name of the editor's title font; empty until the title font is loaded. GUI
// thread only.
extern std::optional<QString> TITLE_FONT;

}  // namespace vorlix::trim_editor
