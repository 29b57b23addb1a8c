// The trim editor module's state.
#include "editor/trim_editor.h"

namespace vorlix::trim_editor {

std::optional<QString> TITLE_FONT;

}  // namespace vorlix::trim_editor
