// The hotkey editor's key box and the naming of key presses in the keyboard hook's
// vocabulary ("a", "f7", "num add", "page up", "ctrl"), the names the hotkey files store.
#pragma once

#include <optional>
#include <set>

#include <QKeyEvent>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace vorlix::hotkey_editor_qt {

// The keyboard hook's own name of the key by its native scan code, lower-cased; none for
// code 0, for a key that carries Shift, Control, Alt or Super (left to the toolkit tables,
// which call them "shift", "ctrl", "alt"), for keypad keys, and when the hook has no name.
std::optional<QString> _scancode_key_name(const QKeyEvent* event);
// The name by the toolkit's key code: the keypad table for keypad keys, then the main table,
// then the text the key types, lower-cased; none when the key types nothing.
std::optional<QString> _qt_key_to_name(const QKeyEvent* event);
// The scan-code name when there is one, else the toolkit's.
std::optional<QString> _name_from_event(const QKeyEvent* event);

// A button that shows an action's key and, when clicked, records the next key or two-key
// combination. Every recording ends with exactly one of `captured` (the names joined by "+"
// in press order) and `cancelled`, after the box stopped recording and gave up the focus;
// a recording that a new click restarts ends without a signal. The box keeps the recording
// look until its owner calls set_state. It installs no style sheet of its own: the editor's
// sheet styles it by its object name "keycap" and its property "state".
class KeyCap : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(bool recording READ recording)

 signals:
  void captured(const QString& key);
  void cancelled();

 public:
  // How long a recording waits for its first key, and for more after each press.
  static constexpr int FIRST_KEY_MS = 4000;
  static constexpr int NEXT_KEY_MS = 1500;

  explicit KeyCap(QWidget* parent = nullptr);

  // "empty", "idle", "conflict" (the owner's) or "recording", with the text to show.
  void set_state(const QString& state, const QString& text);
  bool recording() const { return _recording; }
  void start_recording();
  // Ends a running recording without a value.
  void cancel();

  // Shorter waits for tests.
  void set_wait_times(int first_key_ms, int next_key_ms);

  bool _recording = false;
  QStringList _combo;
  std::set<int> _down;
  QTimer* _timer;
  QString _state = QStringLiteral("empty");
  QString _label;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void _stop();
  void _finish();

  int first_key_ms_ = FIRST_KEY_MS;
  int next_key_ms_ = NEXT_KEY_MS;
};

}  // namespace vorlix::hotkey_editor_qt
