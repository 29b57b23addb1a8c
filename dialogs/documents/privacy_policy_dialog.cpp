/*
 * Connects the privacy policy to the shared document code: the text is loaded, split into sections
 * and handed to the viewer, while the acceptance flag is checked and written by two functions that
 * showing the sheet does not call itself.
 */
#include "dialogs/documents/privacy_policy_dialog.h"

#include "dialogs/documents/builtin_documents.h"
#include "dialogs/documents/document_view.h"

namespace vorlix::privacy_policy_dialog {

std::vector<std::filesystem::path> _doc_dirs() { return document_files::program_folders(); }

QString get_privacy_policy_text() {
  // The built-in copy is an argument, so it is fetched at each call, even when a file is found.
  return document_files::load_document(_doc_dirs(), document_files::PRIVACY_FILE_NAME,
                                       document_files::builtin_privacy_document());
}

SplitDocument parse_privacy_sections(const QString& text) { return document_files::split_sections(text); }

bool check_privacy_accepted(const std::filesystem::path& appdir) {
  return document_files::legacy_flag_exists(appdir, ".privacy_accepted");
}

bool mark_privacy_accepted(const std::filesystem::path& appdir) {
  // The file name must stay the same as in check_privacy_accepted, or a saved acceptance would not
  // be found again.
  return document_files::mark_legacy_flag(appdir, ".privacy_accepted", "Error saving Privacy Policy acceptance: ");
}

std::filesystem::path resource_path(const std::filesystem::path& rel) { return document_files::resource_file(rel); }

bool show_privacy_policy_dialog(const std::filesystem::path&) {
  const document_files::ViewerTexts texts{QStringLiteral("Vorlix - Privacy Policy"), QStringLiteral("Privacy Policy"),
                                          QStringLiteral("How Vorlix handles your data."), true};
  return document_files::run_viewer(texts, parse_privacy_sections(get_privacy_policy_text()));
}

}  // namespace vorlix::privacy_policy_dialog
