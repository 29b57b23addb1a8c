// The privacy policy: its loader, its split into sections and the legacy
// acceptance flag, and the view-only sheet that shows it.
#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "dialogs/document_files.h"
#include "dialogs/gradient_label.h"

namespace vorlix::privacy_policy_dialog {

using Section = document_files::Section;
using SplitDocument = document_files::SplitDocument;
using GradientLabel = document_files::GradientLabel;

// `rel` under the program's resource folder (else the working folder); not tested for existence.
std::filesystem::path resource_path(const std::filesystem::path& rel);

// The folders searched for the policy file, in order (duplicates kept).
std::vector<std::filesystem::path> _doc_dirs();

// The text of the first "Privacy Policy.txt" found in `_doc_dirs()`, or the
// built-in copy; never fails. An empty file counts as found.
QString get_privacy_policy_text();

// The introduction (non-blank lines before the first heading) and the numbered sections.
SplitDocument parse_privacy_sections(const QString& text);

// Whether ".privacy_accepted" exists in `appdir`, whatever it holds.
bool check_privacy_accepted(const std::filesystem::path& appdir);
// Writes "accepted" to ".privacy_accepted" in `appdir`; false (with a line on standard output)
// when that fails. The folder is not created.
bool mark_privacy_accepted(const std::filesystem::path& appdir);

// Shows the privacy policy in its viewer sheet until it is closed; gives true however it was
// closed. `appdir` is the data folder (the sheet reads nothing from it). Section bodies are
// rich text whose mail links and web addresses open on a click.
bool show_privacy_policy_dialog(const std::filesystem::path& appdir);

}  // namespace vorlix::privacy_policy_dialog
