/*
 * Binds the licence agreement's file name, built-in copy and flag name to the shared
 * document_files helpers; no state is kept, and each load asks for the folder list afresh.
 */
#include "dialogs/eula_dialog.h"

#include "dialogs/builtin_documents.h"

namespace vorlix::eula_dialog {

std::vector<std::filesystem::path> _doc_dirs() { return document_files::viewer_document_folders(); }

QString get_eula_text() {
  return document_files::load_document(_doc_dirs(), document_files::EULA_FILE_NAME,
                                       document_files::builtin_eula_document());
}

SplitDocument parse_eula_sections(const QString& text) { return document_files::split_sections(text); }

bool check_eula_accepted(const std::filesystem::path& appdir) {
  return document_files::legacy_flag_exists(appdir, ".eula_accepted");
}

// The flag name must match the one in check_eula_accepted.
bool mark_eula_accepted(const std::filesystem::path& appdir) {
  return document_files::mark_legacy_flag(appdir, ".eula_accepted", "Error saving EULA acceptance: ");
}

}  // namespace vorlix::eula_dialog
