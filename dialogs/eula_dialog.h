// The end-user licence agreement: its loader, its split into sections and the legacy
// acceptance flag. (The viewer window joins this module later.)
#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "dialogs/document_files.h"

namespace vorlix::eula_dialog {

using Section = document_files::Section;
using SplitDocument = document_files::SplitDocument;

// The folders searched for the agreement file, in order (duplicates kept).
std::vector<std::filesystem::path> _doc_dirs();

// The text of the first "End-User License Agreement (EULA).txt" found in `_doc_dirs()`, or the
// built-in copy; never fails. An empty file counts as found.
QString get_eula_text();

// The introduction (non-blank lines before the first heading) and the numbered sections.
SplitDocument parse_eula_sections(const QString& text);

// Whether ".eula_accepted" exists in `appdir`, whatever it holds.
bool check_eula_accepted(const std::filesystem::path& appdir);
// Writes "accepted" to ".eula_accepted" in `appdir`; false (with a line on standard output)
// when that fails. The folder is not created.
bool mark_eula_accepted(const std::filesystem::path& appdir);

}  // namespace vorlix::eula_dialog
