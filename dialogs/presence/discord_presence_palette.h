// The colours of the chat-presence dialog and its status drop-down.
#pragma once

#include "app/palette.h"

namespace vorlix::discord_presence_dialog {

inline constexpr const char* PANEL_BG = "#1a1a1a";
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_SECONDARY = "#b0b0b0";
inline constexpr const char* BORDER = "#2a2a2a";
inline constexpr const char* ACCENT_GREEN = vorlix_gui_qt::ACCENT_GREEN;

}  // namespace vorlix::discord_presence_dialog
