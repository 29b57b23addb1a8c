// The dark look's shared constants: colours as "#rrggbb" texts that style sheets and
// QColor take as they are, the title font family, card and button geometry, and the
// accents of the glass dialogs.
#pragma once

#include <array>
#include <string_view>

#include <QString>

namespace vorlix::vorlix_gui_qt {

inline constexpr const char* PANEL_BG = "#1a1a1a";
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_SECONDARY = "#b0b0b0";
inline constexpr const char* BORDER = "#2a2a2a";
inline constexpr const char* ACCENT_GREEN = "#39FF14";
// The accent button's fill under the pointer and while pressed.
inline constexpr const char* ACCENT_GREEN_HOVER = "#50ff30";
inline constexpr const char* ACCENT_GREEN_PRESSED = "#28cc0e";

// Family of titles and headers; program start replaces it with the family of the bundled
// title font once that loads (GUI thread only).
inline QString TITLE_FONT = QStringLiteral("Segoe UI");

inline constexpr int CARD_CUT = 15;
inline constexpr int GLASS_BTN_RADIUS = 5;

struct GlassAccent {
  std::string_view name;
  std::array<int, 3> rgb;  // red, green, blue, each 0 to 255
};

inline constexpr std::array<GlassAccent, 3> GLASS_ACCENTS{{
    {"green", {57, 255, 20}},
    {"amber", {255, 184, 0}},
    {"red", {255, 68, 68}},
}};

// The accent called `name`; a name that is not in the table gives "green".
constexpr const GlassAccent& glass_accent(std::string_view name) {
  for (const auto& a : GLASS_ACCENTS)
    if (a.name == name) return a;
  return GLASS_ACCENTS[0];
}

}  // namespace vorlix::vorlix_gui_qt
