/*
 * Names key presses and records them in a button. A click starts a recording; each press is named
 * by scan code first and by the toolkit's tables second, joins a combination of at most two names,
 * and restarts a single-shot timer. The recording ends when the last held key is released, when
 * the timer runs out, on Escape, or when the focus goes elsewhere. The first two endings report
 * the names, if there are any; the others cancel. Each ending clears the recording flag before it
 * gives up the focus, so the focus loss it causes is not taken for a second cancel.
 */
#include "dialogs/hotkey_editor/hotkey_editor_key_cap.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHash>
#include <QStyle>

#include "engine/hotkeys/hotkey_config.h"
#include "platform/keyboard_hook.h"

namespace vorlix::hotkey_editor_qt {

namespace {

// Keys of the number pad, asked only for events that carry the keypad modifier.
const QHash<int, QString>& keypad_table() {
  // Built on the first call and not freed, so the returned reference stays valid until the process
  // ends.
  static const auto* t = [] {
    auto* m = new QHash<int, QString>;
    for (int d = 0; d <= 9; ++d) m->insert(Qt::Key_0 + d, QStringLiteral("num %1").arg(d));
    m->insert(Qt::Key_Plus, QStringLiteral("num add"));
    m->insert(Qt::Key_Minus, QStringLiteral("num subtract"));
    m->insert(Qt::Key_Asterisk, QStringLiteral("num multiply"));
    m->insert(Qt::Key_Slash, QStringLiteral("num divide"));
    m->insert(Qt::Key_Period, QStringLiteral("num decimal"));
    // Keypad Enter gets the same name as the main Enter, so a stored hotkey cannot tell the two
    // apart.
    m->insert(Qt::Key_Enter, QStringLiteral("enter"));
    return m;
  }();
  return *t;
}

// Digits, letters, F1 to F12 and thirty named keys.
const QHash<int, QString>& main_table() {
  static const auto* t = [] {
    auto* m = new QHash<int, QString>;
    for (int d = 0; d <= 9; ++d) m->insert(Qt::Key_0 + d, QString::number(d));
    // Qt numbers its digit, letter and F-key codes consecutively, so an offset finds each one: c =
    // 2 gives Qt::Key_C and "c", f = 7 gives Qt::Key_F7 and "f7".
    for (int c = 0; c < 26; ++c) m->insert(Qt::Key_A + c, QString(QChar('a' + c)));
    for (int f = 1; f <= 12; ++f) m->insert(Qt::Key_F1 + f - 1, QStringLiteral("f%1").arg(f));
    const std::pair<int, const char*> named[] = {
        {Qt::Key_Space, "space"},       {Qt::Key_Return, "enter"},    {Qt::Key_Enter, "enter"},
        {Qt::Key_Tab, "tab"},           {Qt::Key_Backspace, "backspace"}, {Qt::Key_Delete, "delete"},
        {Qt::Key_Insert, "insert"},     {Qt::Key_Home, "home"},       {Qt::Key_End, "end"},
        {Qt::Key_PageUp, "page up"},    {Qt::Key_PageDown, "page down"}, {Qt::Key_Left, "left"},
        {Qt::Key_Right, "right"},       {Qt::Key_Up, "up"},           {Qt::Key_Down, "down"},
        {Qt::Key_Control, "ctrl"},      {Qt::Key_Shift, "shift"},     {Qt::Key_Alt, "alt"},
        {Qt::Key_Minus, "-"},           {Qt::Key_Equal, "="},         {Qt::Key_BracketLeft, "["},
        {Qt::Key_BracketRight, "]"},    {Qt::Key_Semicolon, ";"},     {Qt::Key_Apostrophe, "'"},
        {Qt::Key_Comma, ","},           {Qt::Key_Period, "."},        {Qt::Key_Slash, "/"},
        {Qt::Key_Backslash, "\\"},      {Qt::Key_QuoteLeft, "`"},     {Qt::Key_NumberSign, "#"},
    };
    for (const auto& [key, name] : named) m->insert(key, QString::fromLatin1(name));
    return m;
  }();
  return *t;
}

// Only for the text on the box; the value that is reported is the plain join, such as "ctrl+a".
QString display(const QStringList& names) {
  return QString::fromStdString(hotkey_config::format_hotkey_display(names.join('+').toStdString()));
}

}  // namespace

std::optional<QString> _scancode_key_name(const QKeyEvent* event) {
  try {
    const quint32 code = event->nativeScanCode();
    // A code above 0x7fffffff would not fit the int that key_of_code is given.
    if (code == 0 || code > 0x7fffffff) return std::nullopt;
    // Keypad keys are named by the toolkit table ("num 5", "num add").
    if (event->modifiers() & Qt::KeypadModifier) return std::nullopt;
    std::optional<platform::keyboard_hook::KeyEvent> key = platform::keyboard_hook::key_of_code(static_cast<int>(code));
    // Modifiers too: the toolkit calls either Control "ctrl", as combinations write it.
    if (!key || key->modifier || key->name.empty()) return std::nullopt;
    return QString::fromStdString(key->name).toLower();
  } catch (...) {
    // An exception counts as "no name", so the caller goes on to the toolkit's tables.
    return std::nullopt;
  }
}

std::optional<QString> _qt_key_to_name(const QKeyEvent* event) {
  const int key = event->key();
  // Qt gives the same key code to both 5 keys; only the modifier separates "num 5" from "5". A
  // keypad key that the first table lacks, such as an arrow with Num Lock off, falls through to
  // the main table and becomes "left".
  if (event->modifiers() & Qt::KeypadModifier) {
    auto it = keypad_table().find(key);
    if (it != keypad_table().end()) return *it;
  }
  auto it = main_table().find(key);
  if (it != main_table().end()) return *it;
  if (!event->text().isEmpty()) return event->text().toLower();
  return std::nullopt;
}

std::optional<QString> _name_from_event(const QKeyEvent* event) {
  if (std::optional<QString> name = _scancode_key_name(event)) return name;
  return _qt_key_to_name(event);
}

KeyCap::KeyCap(QWidget* parent) : QPushButton(parent), _timer(new QTimer(this)) {
  setObjectName(QStringLiteral("keycap"));
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(180, 36);
  // One timer serves both waits: starting it while it runs begins the wait anew, so each press
  // puts the end off.
  _timer->setSingleShot(true);
  connect(_timer, &QTimer::timeout, this, &KeyCap::_finish);
  connect(this, &QPushButton::clicked, this, &KeyCap::start_recording);
  set_state(QStringLiteral("empty"), QString());
}

// Applies from the next start of the timer; a wait already running keeps its length.
void KeyCap::set_wait_times(int first_key_ms, int next_key_ms) {
  first_key_ms_ = first_key_ms;
  next_key_ms_ = next_key_ms;
}

void KeyCap::enterEvent(QEnterEvent* event) {
  // The hint replaces only the visible text. _label keeps the real one, which leaveEvent puts
  // back; a box in conflict goes on showing its key.
  if (!_recording && _state == QLatin1String("idle")) setText(QStringLiteral("Click to change"));
  else if (!_recording && _state == QLatin1String("empty")) setText(QStringLiteral("Click to set key"));
  QPushButton::enterEvent(event);
}

void KeyCap::leaveEvent(QEvent* event) {
  if (!_recording && (_state == QLatin1String("idle") || _state == QLatin1String("empty"))) setText(_label);
  QPushButton::leaveEvent(event);
}

void KeyCap::set_state(const QString& state, const QString& text) {
  _state = state;
  _label = text;
  setText(text);
  setProperty("state", state);
  // Qt does not match style sheet rules again when a dynamic property changes, so the style is
  // reapplied after "state" is set.
  style()->unpolish(this);
  style()->polish(this);
}

// A click during a recording lands here too: the names gathered so far are dropped and the full
// first wait starts again.
void KeyCap::start_recording() {
  _recording = true;
  _combo.clear();
  _down.clear();
  setFocus(Qt::OtherFocusReason);
  set_state(QStringLiteral("recording"), QStringLiteral("Press a key\u2026"));
  _timer->start(first_key_ms_);
}

void KeyCap::_stop() {
  _recording = false;
  _combo.clear();
  _down.clear();
  _timer->stop();
}

void KeyCap::cancel() {
  if (!_recording) return;
  _stop();
  clearFocus();
  emit cancelled();
}

void KeyCap::_finish() {
  if (!_recording) return;
  // Read before _stop, which empties _combo. Ctrl then A gives "ctrl+a"; a timeout with nothing
  // recorded gives an empty string and ends as cancelled.
  const QString value = _combo.join('+');
  _stop();
  clearFocus();
  if (!value.isEmpty()) emit captured(value);
  else emit cancelled();
}

bool KeyCap::event(QEvent* event) {
  if (_recording) {
    // No shortcut of the window or the application takes a key while it is being recorded.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    // Tab is recorded like any key instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        keyPressEvent(key);
        return true;
      }
    }
  }
  return QPushButton::event(event);
}

void KeyCap::keyPressEvent(QKeyEvent* event) {
  if (!_recording) {
    QPushButton::keyPressEvent(event);
    return;
  }
  // Every press is the box's own while it records: Escape and Enter never reach the dialog.
  event->accept();
  if (event->isAutoRepeat()) return;
  // Escape therefore cannot be recorded, and it also drops a key already gathered.
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  std::optional<QString> name = _name_from_event(event);
  // A repeated name or a third key adds nothing: Ctrl, A, B stays "ctrl+a". Such a key, like one
  // without a name, still counts as held and restarts the timer.
  if (name && !_combo.contains(*name) && _combo.size() < 2) _combo.append(*name);
  _down.insert(event->key());
  if (!_combo.isEmpty()) setText(display(_combo));
  _timer->start(next_key_ms_);
}

void KeyCap::keyReleaseEvent(QKeyEvent* event) {
  if (!_recording || event->isAutoRepeat()) {
    QPushButton::keyReleaseEvent(event);
    return;
  }
  event->accept();
  _down.erase(event->key());
  // Waits for the last key, so letting go of Ctrl before A keeps both. With nothing recorded a
  // release ends nothing, as when the key that clicked the box comes up after the recording has
  // begun.
  if (_down.empty() && !_combo.isEmpty()) _finish();
}

void KeyCap::focusOutEvent(QFocusEvent* event) {
  // Without the focus no more key events would reach the box, so the recording cannot go on.
  if (_recording) cancel();
  QPushButton::focusOutEvent(event);
}

}  // namespace vorlix::hotkey_editor_qt
