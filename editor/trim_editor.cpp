// The trim editor module's state.
#include "editor/trim_editor.h"

#include "app/resources.h"

namespace vorlix::trim_editor {

std::optional<QString> TITLE_FONT;

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

}  // namespace vorlix::trim_editor
