/*
 * Binds the shared document functions to the licence agreement by supplying its file name, its
 * built-in text and its flag name. show_eula_dialog chains them: load the text, split it into
 * sections, run the viewer.
 */
#include "dialogs/documents/eula_dialog.h"

#include "dialogs/documents/builtin_documents.h"
#include "dialogs/documents/document_view.h"

namespace vorlix::eula_dialog {

std::vector<std::filesystem::path> _doc_dirs() { return document_files::program_folders(); }

QString get_eula_text() {
  return document_files::load_document(_doc_dirs(), document_files::EULA_FILE_NAME,
                                       document_files::builtin_eula_document());
}

SplitDocument parse_eula_sections(const QString& text) { return document_files::split_sections(text); }

bool check_eula_accepted(const std::filesystem::path& appdir) {
  return document_files::legacy_flag_exists(appdir, ".eula_accepted");
}

// The flag holds the word "accepted", not a version number. The combined acceptance check reads
// the same file name, so this flag passes there only while the agreement states no version.
bool mark_eula_accepted(const std::filesystem::path& appdir) {
  return document_files::mark_legacy_flag(appdir, ".eula_accepted", "Error saving EULA acceptance: ");
}

std::filesystem::path resource_path(const std::filesystem::path& rel) { return document_files::resource_file(rel); }

bool show_eula_dialog(const std::filesystem::path&) {
  const document_files::ViewerTexts texts{QStringLiteral("Vorlix - License Agreement"), QStringLiteral("License Agreement"),
                                          QStringLiteral("Vorlix End-User License Agreement."), false};
  return document_files::run_viewer(texts, parse_eula_sections(get_eula_text()));
}

}  // namespace vorlix::eula_dialog
