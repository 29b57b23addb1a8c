// The credits: a sheet of 600 x 560 that thanks, on three cards in a scroll area, the two
// people who supported and tested the program and the maker of the virtual cable drivers.
#pragma once

#include <filesystem>

#include <QFrame>
#include <QString>

#include "app/palette.h"
#include "dialogs/documents/header_band.h"
#include "kit/sheet_dialog.h"

namespace vorlix::credits_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_SECONDARY = "#888888";
inline constexpr const char* BORDER = "#1e1e1e";
inline constexpr const char* BACKGROUND = "#0a0a0a";
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";

// The handles of the two people thanked, fixed in the build; the product puts their names
// here.
inline constexpr const char* SUPPORTER_HANDLE = "Early supporter";
inline constexpr const char* TESTER_HANDLE = "Lead tester";

// `rel` under the program's resource folder (else the working folder); not tested for existence.
std::filesystem::path resource_path(const std::filesystem::path& rel);

// A new card without a parent: `name` on one line in green, `body` wrapped below it in grey.
QFrame* _credit_card(const QString& name, const QString& body);

// Fixed 600 x 560: header, the cards in a scroll area, "Close" (accepts) in the footer; the
// cross and Escape reject. It lays no backdrop of its own.
class CreditsDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  explicit CreditsDialog(QWidget* parent = nullptr);
};

// Runs the sheet modally over a blurred snapshot of `parent` (no backdrop without one).
void show_credits_dialog(QWidget* parent = nullptr);

}  // namespace vorlix::credits_dialog
