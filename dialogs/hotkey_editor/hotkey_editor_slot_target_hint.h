// The small guide that explains slot hotkeys (hold the action's key, tap a slot digit), with
// a Hide link; a hidden guide shrinks to a "Show hotkey guide" link. The choice is kept for
// the user in the registry value "HideHotkeyHelp", which every guide starts from.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "kit/popup_kit_buttons.h"

namespace vorlix::hotkey_editor_qt {

inline constexpr const char* _HELP_KEY = "SOFTWARE\\Vorlix";

// Whether guides start hidden: "HideHotkeyHelp" of any type by its truth value (a non-zero
// number, a non-empty text, list or byte string); false when it is missing or unreadable.
bool _help_hidden();
// Stores the choice as REG_DWORD 1 or 0; a failure is ignored.
void _set_help_hidden(bool hidden);

class SlotTargetHint : public QWidget {
  Q_OBJECT

 public:
  // The display texts of the capture and play keys with their labels; without a second key
  // only the capture row is shown.
  explicit SlotTargetHint(const QString& primary_key_display, const QString& primary_label = QStringLiteral("Capture"),
                          const QString& secondary_key_display = QString(),
                          const QString& secondary_label = QStringLiteral("Play"), QWidget* parent = nullptr);

  // Shows other key texts in the two rows (as the constructor takes them).
  void set_keys(const QString& primary_key_display, const QString& secondary_key_display);

  // The style sheet of every key label of the guide.
  static const QString _KEY_QSS;

  // A secondary kit button of height 26, max(56, 8 x characters + 28) px wide.
  static popup_kit::detail::Cta* _link(const QString& text);

  QFrame* _panel;
  popup_kit::detail::Cta* _show_btn;
  QLabel* _primary_key = nullptr;
  QLabel* _secondary_key = nullptr;  // null without a second row

 private:
  void _apply_hidden(bool hidden);
  void _set_hidden(bool hidden);
};

}  // namespace vorlix::hotkey_editor_qt
