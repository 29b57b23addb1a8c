// The notice of the libraries and drivers the program uses: a sheet with the toolkit and its
// licence, the virtual cable, and the other open-source components, with a button that
// hands the full licence list ("THIRD-PARTY-LICENSES.txt" beside the program) to the
// desktop's associated program. The program never reads that file itself.
#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "app/palette.h"
#include "dialogs/gradient_label.h"
#include "kit/sheet_dialog.h"

namespace vorlix::third_party_notice_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";
inline constexpr const char* TEXT_SECONDARY = "#888888";
inline constexpr const char* BACKGROUND = "#0a0a0a";
inline constexpr const char* PANEL_BG = "#1a1a1a";
inline constexpr const char* BORDER = "#2a2a2a";

inline constexpr const char* LICENSE_FILE_NAME = "THIRD-PARTY-LICENSES.txt";
inline constexpr const char* QT_SOURCE_URL = "https://code.qt.io/cgit/qt/qtbase.git/";
inline constexpr const char* LGPL3_URL = "https://www.gnu.org/licenses/lgpl-3.0.html";

using GradientLabel = document_files::GradientLabel;

// `rel` under the program's resource folder (else the working folder); not tested for existence.
std::filesystem::path resource_path(const std::filesystem::path& rel);

// Width 640, as high as its content at that width; "Close" accepts, the cross and Escape
// reject, "Open Full Licence List" leaves it open. It lays no backdrop of its own.
class ThirdPartyNoticeDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  explicit ThirdPartyNoticeDialog(QWidget* parent = nullptr);
};

// Runs the sheet modally over a blurred snapshot of `parent` (no backdrop without one).
void show_third_party_notice(QWidget* parent = nullptr);

// Hands the first "THIRD-PARTY-LICENSES.txt" found in `_license_folders` to the desktop as a
// local file, and stops there whether the desktop took it or not. Nothing when none holds it.
void _open_license_file();

// Where the licence list is looked for, in order: the program's own folders
// (document_files::program_folders: the executable's and the resource folder).
std::vector<std::filesystem::path> _license_folders();

// The notice as plain text: eleven lines, no line break at the end.
QString get_third_party_notice_text();

}  // namespace vorlix::third_party_notice_dialog
