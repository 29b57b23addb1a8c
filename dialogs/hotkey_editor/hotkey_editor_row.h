// One action of the hotkey editor: its name and description, the key box, a chip for the
// slot digit that goes with the key, a dot for an unsaved change, Reset and Clear, and a
// notice line under it where a refused key or a clash with another action is reported with
// its fixes as small buttons.
//
// The row does not judge keys: a recorded key, or the default that Reset asks for, goes out
// as `requested`; the dialog answers with set_value, begin_conflict or show_notice.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "dialogs/hotkey_editor/hotkey_editor_key_cap.h"

namespace vorlix::hotkey_editor_qt {

class HotkeyRow : public QFrame {
  Q_OBJECT

 signals:
  // A key the user recorded, or the action's current default after Reset.
  void requested(HotkeyRow* row, const QString& key);
  // After set_value, begin_conflict and _undo.
  void changed();

 public:
  using DefaultGetter = std::function<QString(const QString& action)>;
  using Fix = std::pair<QString, std::function<void()>>;

  // Keys are kept as recorded (not normalised); the getter gives the action's default under
  // the layout chosen in the editor at the moment it is asked.
  HotkeyRow(const QString& action, const QString& label, const QString& value, const QString& saved_value,
            DefaultGetter default_getter, QWidget* parent = nullptr);

  // Whether the key differs from the one the editor opened with, in canonical form.
  bool modified() const;

  // Assigns the key (empty: none), closes any notice, refreshes and reports the change.
  void set_value(const QString& key);
  // Brings the key box, the dot and the links in line with the fields.
  void refresh();
  // Closes the notice: no pending key, no text, no fix buttons, hidden.
  void clear_notice();
  // Shows `text` ("error" or "warn" colours) with one fix button per entry, left to right.
  void show_notice(const QString& text, const QString& kind = QStringLiteral("warn"), const std::vector<Fix>& fixes = {});
  // Takes the fix buttons away (deleted once control is back in the event loop).
  void clear_notice_widgets();
  // `key` is held by `other`: shows who has it and offers Swap keys / Take it / Undo.
  void begin_conflict(const QString& key, HotkeyRow* other);
  QString get_value() const { return value; }

  // Why `key` may not go to `action` although no row here holds it (another profile uses it,
  // for a key all profiles share): the notice's text, or "" when it may. Asked for both
  // rows of a swap and for the taker of a key; unset, nothing is refused.
  std::function<QString(const QString& action, const QString& key)> shared_clash;

  QString action;
  QString label;
  QString value;
  QString saved_value;
  DefaultGetter _default_getter;
  std::optional<QString> pending;
  std::vector<QPushButton*> _fixers;
  QFrame* dot;
  KeyCap* cap;
  QLabel* chip;
  QPushButton* reset_btn;
  QPushButton* clear_btn;
  QWidget* notice_row;
  QLabel* notice;
  QHBoxLayout* fix_box;

 private:
  // The other row is changed first, then this one takes the key.
  void _resolve(const QString& key, HotkeyRow* other, bool swap);
  void _undo();
  QString default_key() const;
};

}  // namespace vorlix::hotkey_editor_qt
