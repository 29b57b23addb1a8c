// Style sheets of the glass widgets that take their look from a style sheet rather than
// painting it: the small glass push buttons and the drop-down menus. Pure functions of
// their arguments and the palette; callers apply the text again whenever the state that
// picks the kind changes.
#pragma once

#include <QString>

namespace vorlix::vorlix_gui_qt {

// Rules for a QPushButton. `kind` is "active" (the active profile), "slot", "slot_fav"
// (a slot holding a favorite) or "idle"; any other text is styled as "idle". `weight` is
// a font-weight name or number.
QString _glass_btn_qss(const QString& kind = QStringLiteral("idle"), int font_px = 13,
                       const QString& weight = QStringLiteral("bold"));
QString _glass_btn_qss(const QString& kind, int font_px, int weight);

// Rules for a QMenu; `attached` when the menu's top edge meets the menu bar.
QString _menu_qss(bool attached = false);

}  // namespace vorlix::vorlix_gui_qt
