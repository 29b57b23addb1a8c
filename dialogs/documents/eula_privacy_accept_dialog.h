// Acceptance of the licence agreement and the privacy policy: each document's version, the
// two flags in the data folder that record which versions the user accepted, and the gate
// that shows both documents and either records the acceptance or ends the program. Program
// start asks `check_agreements_accepted` and, when it is false, runs
// `show_eula_privacy_accept_dialog`.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include "dialogs/document_files.h"
#include "kit/onboarding_ui.h"

namespace vorlix::eula_privacy_accept_dialog {

inline constexpr std::string_view EULA_FILE = "End-User License Agreement (EULA).txt";
inline constexpr std::string_view PRIVACY_FILE = "Privacy Policy.txt";

// `rel` joined to the program's resource folder (the working folder, made absolute, when the
// program has none). Whether the file exists is not tested.
std::filesystem::path resource_path(const std::filesystem::path& rel);

// The folders searched for the documents: the executable's folder and the resource folder, in
// that order (document_files::program_folders); a folder that can't be found is left out.
std::vector<std::filesystem::path> _search_dirs();

// The text of the first readable copy of `name` in `_search_dirs()`, or nullopt. Copies that
// can't be read are passed over silently.
std::optional<QString> _read_text_file(std::string_view name);

// The documents as the acceptance dialog shows them: the first copy found here, or, when that
// is missing or empty, what the viewers' loaders give (their folders, else the built-in copy).
QString _get_eula_text();
QString _get_privacy_text();

// The version "Version 1.2.0" names in one of the first 6 lines of `text` (lines split at
// every line boundary); nullopt when none does.
std::optional<QString> _doc_version(const std::optional<QString>& text);

// (agreement version, policy version); both nullopt when anything fails.
std::pair<std::optional<QString>, std::optional<QString>> current_versions();

// Whether the flag file `flag` records `current` (any flag passes when `current` is nullopt).
bool _flag_matches(const std::filesystem::path& flag, const std::optional<QString>& current);

// True only when both flags in `appdir` record the current versions; the policy flag is read
// only when the agreement flag passes.
bool check_agreements_accepted(const std::filesystem::path& appdir);

// Writes both flags for the current versions ("accepted" for a document without one).
// False after a failure, which it reports on standard output; a flag written before the
// failure stays written. The folder is not created.
bool mark_agreements_accepted(const std::filesystem::path& appdir);

// --- The gate ---

namespace detail {
// A checkable rounded pill that serves as a tab.
class TabPill : public QPushButton {
 public:
  explicit TabPill(const QString& text);
};

// The amber "Agreement Required" question over `parent`: "Go Back" rejects it, "Exit Vorlix"
// accepts it.
std::unique_ptr<onboarding_ui::GlassDialog> decline_confirmation(QWidget* parent);
}  // namespace detail

// The document split at its numbered headings.
document_files::SplitDocument _parse_sections(const QString& text);

// The scrolling page of one document: the italic introduction (when there is one), one card
// per section, a stretch. Section bodies are rich text with clickable mail and web links.
QWidget* _build_scroll_tab(const QString& text);

// The two-tab gate, 900 x 720. It is not closable: Escape and the window's close request do
// nothing, and the cross asks like "Decline".
class EulaPrivacyAcceptDialog : public onboarding_ui::GlassDialog {
 public:
  explicit EulaPrivacyAcceptDialog(const std::filesystem::path& appdir, QWidget* parent = nullptr,
                                   bool first_run = true);

  void _show_page(int i);
  // Writes both flags (a failure is reported by the writer and otherwise ignored), then accepts.
  void _on_accept();
  // Asks for confirmation; "Exit Vorlix" ends the gate with the exit code 0 set.
  void _on_decline();

  std::filesystem::path appdir;
  detail::TabPill* _pill_eula = nullptr;
  detail::TabPill* _pill_priv = nullptr;
  QStackedWidget* pages = nullptr;
  QPushButton* decline_btn = nullptr;
  QPushButton* accept_btn = nullptr;
  // Set when the user chose to leave the program: the code it is to end with.
  std::optional<int> exit_code;
};

// Runs the gate modally. Gives nullopt once the user accepted, or the code the program is to
// end with (0) when the user declined and confirmed; then no flag has been written.
std::optional<int> show_eula_privacy_accept_dialog(const std::filesystem::path& appdir, QWidget* parent = nullptr,
                                                   bool first_run = true);

}  // namespace vorlix::eula_privacy_accept_dialog
