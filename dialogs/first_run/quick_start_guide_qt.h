// The first-run keyboard step: which kind of keyboard the user has (full-size with a number
// pad, or tenkeyless), recorded as the keyboard layout; "tkl" also writes the tenkeyless
// default hotkeys. Each choice ends in a confirmation that offers the hotkey editor in its
// setup mode. Messages go to standard output with the tag "[KEYBOARD SETUP] ".
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "kit/onboarding_ui.h"
#include "kit/option_card.h"

namespace vorlix::quick_start_guide_qt {

// The picture at `img_file` (relative to the resources folder) scaled smoothly to `width`
// pixels wide; none when it is missing or cannot be read.
std::optional<QPixmap> _keyboard_pixmap(const QString& img_file, int width = 210);

// The choice: two picture cards and Continue, which stays disabled until a card is picked.
// Step 2 of 5; it cannot be closed, only continued.
class KeyboardSelectionDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit KeyboardSelectionDialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);

  // "FULL" or "TKL" once a card is picked.
  std::optional<QString> selected_type;
  std::vector<std::pair<QString, kit::OptionCard*>> _cards;
  QPushButton* cont = nullptr;

  void _pick(const QString& key);
};

namespace detail {
// A confirmation of the step: the lead under the title, a tip row, and Go Back (result 0),
// Open Hotkey Editor and Continue (accepted). Step 2 of 5; it cannot be closed.
class KeyboardConfirmDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  KeyboardConfirmDialog(const QString& title, const QString& lead, const QString& tip, QWidget* parent = nullptr);

  QPushButton* back_btn = nullptr;
  QPushButton* editor_btn = nullptr;
  QPushButton* cont = nullptr;

  // Runs the hotkey editor in setup mode over this dialog; this dialog stays open.
  void _open_editor();
};
}  // namespace detail

class FullKeyboardDialog : public detail::KeyboardConfirmDialog {
  Q_OBJECT

 public:
  explicit FullKeyboardDialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);
};

class TKLRemapDialog : public detail::KeyboardConfirmDialog {
  Q_OBJECT

 public:
  explicit TKLRemapDialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);
};

// The whole step, modally, until a confirmation is continued or the choice ends without a
// pick. Expects the application object to exist.
void show_keyboard_selection_dialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);

}  // namespace vorlix::quick_start_guide_qt
