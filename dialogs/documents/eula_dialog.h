// The end-user licence agreement: its loader, its split into sections and the legacy
// acceptance flag, and the view-only sheet that shows it.
#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "dialogs/document_files.h"
#include "dialogs/gradient_label.h"

namespace vorlix::eula_dialog {

using Section = document_files::Section;
using SplitDocument = document_files::SplitDocument;
using GradientLabel = document_files::GradientLabel;

// `rel` under the program's resource folder (else the working folder); not tested for existence.
std::filesystem::path resource_path(const std::filesystem::path& rel);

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

// Shows the licence agreement in its viewer sheet until it is closed; gives true however it was
// closed. `appdir` is the data folder (the sheet reads nothing from it).
bool show_eula_dialog(const std::filesystem::path& appdir);

}  // namespace vorlix::eula_dialog
