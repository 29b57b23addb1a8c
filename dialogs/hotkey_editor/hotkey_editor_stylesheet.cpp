/*
 * Holds the style sheet text of the hotkey editor. Rules pick widgets by object name and by the
 * dynamic properties kind, on and state, so a renamed object or property value silently loses its
 * look.
 */
#include "app/palette.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"

namespace vorlix::hotkey_editor_qt {

// The text has %1 as its sole placeholder, and one arg call fills in the accent colour wherever it
// occurs. Order matters: a keycap's state rule weighs as much as its :hover rule, so the later one
// wins and a recording key keeps its white text and solid border under the pointer. An empty key
// sets no background of its own and still takes the hover one. Qt does not re-evaluate property
// selectors by itself when a property changes; the widget must be polished again.
const QString STYLESHEET = QStringLiteral(R"(
QLabel { background: transparent; border: none; }
QLabel#subtitle { font-size: 12px; color: #8f948f; letter-spacing: 0.5px; }
QLabel#status { font-size: 11px; color: #888888; }
QLabel#catHeader { color: %1; font-size: 10px; font-weight: 700; letter-spacing: 2px; padding: 0px 2px; }
QFrame#card { background: rgba(255,255,255,0.025); border: 1px solid rgba(255,255,255,0.07); border-radius: 8px; }
QFrame#row { background: transparent; border: none; border-radius: 6px; }
QFrame#row:hover { background: rgba(57,255,20,0.035); }
QFrame#sep { background: rgba(255,255,255,0.06); border: none; }
QLabel#action { font-size: 14px; font-weight: 600; color: #f4f4f4; }
QLabel#description { font-size: 12px; color: #a0a5a0; }
QLabel#notice { font-size: 11px; font-weight: 600; color: #ffb800; }
QLabel#notice[kind="error"] { color: #ff6b6b; }
QLabel#chip { font-size: 11px; font-weight: 700; color: rgba(57,255,20,0.75); background: rgba(57,255,20,0.06); border: 1px solid rgba(57,255,20,0.2); border-radius: 4px; padding: 2px 0px; }
QFrame#dot { background: transparent; border: none; border-radius: 3px; }
QFrame#dot[on="true"] { background: %1; }
QPushButton#keycap { background: rgba(10,10,10,0.9); color: %1; border: 1px solid rgba(57,255,20,0.28); border-radius: 6px; font-size: 13px; font-weight: 700; padding: 0px 10px; }
QPushButton#keycap:hover { border-color: rgba(57,255,20,0.75); background: rgba(22,36,22,0.95); }
QPushButton#keycap[state="empty"] { color: #8fd480; border: 1px dashed rgba(57,255,20,0.45); font-weight: 600; }
QPushButton#keycap[state="recording"] { color: #ffffff; border: 1px solid %1; background: rgba(57,255,20,0.12); }
QPushButton#keycap[state="conflict"] { color: #ff7070; border: 1px solid #ff5555; background: rgba(255,85,85,0.09); }
QPushButton#link { background: rgba(255,255,255,0.05); border: 1px solid #3a3d3a; border-radius: 5px; color: #d6dad6; font-size: 11px; font-weight: 600; padding: 6px 0px; }
QPushButton#link:hover { border-color: %1; color: %1; }
QPushButton#link:disabled { color: #4a4d4a; border-color: #262826; background: transparent; }
QPushButton#fix { background: rgba(255,255,255,0.05); border: 1px solid rgba(255,255,255,0.14); border-radius: 5px; color: #e8e8e8; font-size: 10px; font-weight: 700; padding: 3px 10px; }
QPushButton#fix:hover { border-color: %1; color: %1; }
)")
                               .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

}  // namespace vorlix::hotkey_editor_qt
