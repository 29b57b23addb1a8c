/*
 * Builds the slot hotkey guide as two views in one widget, a panel with the key rows and a link
 * that brings the panel back, of which one is shown at a time. The constructor creates both and
 * then picks the view from the stored choice. A click on either link goes through _set_hidden,
 * which stores the new choice first and then switches the view. Key texts can be changed later
 * through the label pointers kept from building the rows.
 */
#include "dialogs/hotkey_editor/hotkey_editor_slot_target_hint.h"

#include <algorithm>
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/palette.h"
#include "platform/registry.h"

namespace vorlix::hotkey_editor_qt {

namespace registry = platform::registry;

namespace {

constexpr const char* kHideValue = "HideHotkeyHelp";

// The first accessor that yields a value decides, so a number 0 returns false at once and the
// later tests are not reached. A value that none of them accepts counts as false.
bool truth(const registry::Value& v) {
  if (auto n = v.as_number()) return *n != 0;
  if (auto s = v.as_string()) return !s->empty();
  if (auto b = v.as_binary()) return !b->empty();
  if (auto m = v.as_multi_string()) return !m->empty();
  return false;
}

// Every label of the guide shows its text as written: a key's name comes from the hotkey
// files (a backup's or anyone's), and markup in it must never be drawn.
QLabel* text_label(const QString& text) {
  // The label has no parent here; it gets one when the layout that holds it is installed on a
  // widget.
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A label with its own colour and size on a transparent background.
QLabel* plain(const QString& text, const QString& color, int size = 11, bool bold = false,
              std::optional<double> spacing = std::nullopt) {
  QLabel* l = text_label(text);
  QString qss = QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(color).arg(size).arg(bold ? 700 : 400);
  // A spacing of 0 is treated like none and adds no rule to the style sheet.
  if (spacing && *spacing != 0) qss += QStringLiteral(" letter-spacing: %1px;").arg(*spacing);
  qss += QStringLiteral(" background: transparent; border: none;");
  l->setStyleSheet(qss);
  return l;
}

QLabel* key(const QString& text) {
  QLabel* l = text_label(text);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(SlotTargetHint::_KEY_QSS);
  return l;
}

// One row: the label, the key, "+", "0–9", an arrow and what happens.
QHBoxLayout* line(const QString& label, const QString& key_text, const QString& outcome, QLabel*& key_label) {
  // Hands the key's label back through key_label, so that set_keys can change its text after the
  // row is built.
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  QLabel* name = plain(label.toUpper(), QStringLiteral("#aaaeaa"), 9, true, 1.8);
  // The fixed width makes the keys of both rows start at the same x, whatever the length of their
  // labels.
  name->setFixedWidth(64);
  row->addWidget(name);
  QLabel* k = key(key_text);
  k->setMinimumWidth(84);
  key_label = k;
  row->addWidget(k);
  row->addWidget(plain(QStringLiteral("+"), QStringLiteral("#555"), 13, true));
  row->addWidget(key(QStringLiteral("0\u20139")));
  row->addSpacing(4);
  row->addWidget(plain(QStringLiteral("\u2192"), QString::fromLatin1(vorlix_gui_qt::ACCENT_GREEN), 12));
  // Wrapped rather than cut where the row is narrow (a dialog of fixed width, a long key).
  QLabel* what = plain(outcome, QStringLiteral("#c8ccc8"), 11);
  what->setWordWrap(true);
  row->addWidget(what, 1);
  return row;
}

}  // namespace

bool _help_hidden() {
  try {
    registry::KeyResult k = registry::open_key(_HELP_KEY);
    if (!k) return false;
    registry::QueryResult v = k->query_value(kHideValue);
    return v.ok() && truth(v.value);
  } catch (...) {
    return false;
  }
}

void _set_help_hidden(bool hidden) {
  try {
    registry::KeyResult k = registry::create_key(_HELP_KEY);
    if (k) k->set_value(kHideValue, registry::Value::dword(hidden ? 1 : 0));
  } catch (...) {
  }
}

// The translucent shades are written out as 57, 255, 20, so a change of ACCENT_GREEN reaches the
// text colour but not the border and background.
const QString SlotTargetHint::_KEY_QSS =
    QStringLiteral(
        "QLabel { color: %1; background: rgba(57, 255, 20, 0.07); border: 1px solid rgba(57, 255, 20, 0.35); "
        "border-radius: 5px; padding: 4px 10px; font-size: 10px; font-weight: 700; letter-spacing: 0.3px; }")
        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

popup_kit::detail::Cta* SlotTargetHint::_link(const QString& text) {
  popup_kit::detail::Cta* b = popup_kit::cta(text, QStringLiteral("green"), false, 26);
  // "Hide" has 4 characters and gets 8 x 4 + 28 = 60 px, "Show hotkey guide" has 17 and gets 164
  // px. The minimum of 56 takes effect for texts of up to 3 characters.
  b->setFixedWidth(std::max<int>(56, 8 * static_cast<int>(text.size()) + 28));
  return b;
}

SlotTargetHint::SlotTargetHint(const QString& primary_key_display, const QString& primary_label,
                               const QString& secondary_key_display, const QString& secondary_label, QWidget* parent)
    : QWidget(parent) {
  setStyleSheet(QStringLiteral("background: transparent;"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 8, 0, 4);
  outer->setSpacing(0);

  _panel = new QFrame;
  _panel->setObjectName(QStringLiteral("slotHintPanel"));
  // The object name limits the frame to the panel. QLabel derives from QFrame, so a bare QFrame
  // rule would also draw this border around the labels inside.
  _panel->setStyleSheet(QStringLiteral(
      "QFrame#slotHintPanel { background: rgba(0,0,0,0.30); border: 1px solid rgba(255,255,255,0.07); "
      "border-radius: 6px; }"));
  auto* body = new QVBoxLayout(_panel);
  body->setContentsMargins(16, 10, 16, 10);
  body->setSpacing(8);
  body->addLayout(line(primary_label, primary_key_display, QStringLiteral("Saves the replay to that slot"), _primary_key));
  // An empty second key leaves _secondary_key null. The row is decided here once: set_keys cannot
  // add it later.
  if (!secondary_key_display.isEmpty())
    body->addLayout(
        line(secondary_label, secondary_key_display, QStringLiteral("Plays that slot's clip"), _secondary_key));
  auto* tip = new QHBoxLayout;
  tip->setContentsMargins(0, 0, 0, 0);
  tip->addWidget(plain(QStringLiteral("Hold the key, then tap a slot number."), QStringLiteral("#8a8e8a"), 12), 1);
  popup_kit::detail::Cta* hide = _link(QStringLiteral("Hide"));
  connect(hide, &QPushButton::clicked, this, [this] { _set_hidden(true); });
  tip->addWidget(hide);
  body->addLayout(tip);
  outer->addWidget(_panel);

  _show_btn = _link(QStringLiteral("Show hotkey guide"));
  connect(_show_btn, &QPushButton::clicked, this, [this] { _set_hidden(false); });
  auto* show_row = new QHBoxLayout;
  show_row->addStretch(1);
  show_row->addWidget(_show_btn);
  show_row->addStretch(1);
  outer->addLayout(show_row);

  // Comes last because it needs both views, already placed in this widget's layout: shown without
  // a parent, they would open as windows of their own. Uses _apply_hidden rather than _set_hidden,
  // so opening a guide does not write to the registry.
  _apply_hidden(_help_hidden());
}

void SlotTargetHint::set_keys(const QString& primary_key_display, const QString& secondary_key_display) {
  _primary_key->setText(primary_key_display);
  if (_secondary_key) _secondary_key->setText(secondary_key_display);
}

void SlotTargetHint::_apply_hidden(bool hidden) {
  _panel->setVisible(!hidden);
  _show_btn->setVisible(hidden);
}

// The view changes even if storing failed. Other open guides are not told and keep their view.
void SlotTargetHint::_set_hidden(bool hidden) {
  _set_help_hidden(hidden);
  _apply_hidden(hidden);
}

}  // namespace vorlix::hotkey_editor_qt
