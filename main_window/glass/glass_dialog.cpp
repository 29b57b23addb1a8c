// The main window's glass pop-ups.
#include "main_window/glass/glass_dialog.h"

namespace vorlix::vorlix_gui_qt {

GlassCheckBox::GlassCheckBox(const QString& text, const QString& /*accent*/, QWidget* parent)
    : TickBox(text, parent) {}

}  // namespace vorlix::vorlix_gui_qt
