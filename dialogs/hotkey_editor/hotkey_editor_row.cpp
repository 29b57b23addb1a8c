/*
 * Builds one action's row and carries a key conflict through to its end. Recorded and default keys
 * leave by a signal, and an accepted key comes back through set_value. A key held by another row
 * is parked in pending while value stays untouched, until a fix button swaps it, takes it or drops
 * it. What the row shows is derived from value, saved_value, pending and the current default, so
 * refresh has to run after any of them changes.
 */
#include "dialogs/hotkey_editor/hotkey_editor_row.h"

#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::hotkey_editor_qt {

namespace {

// For comparing only: two spellings that normalise alike count as the same key, while the fields
// keep the text they were given.
std::string canonical(const QString& key) { return hotkey_config::normalize_hotkey(key.toStdString()); }

QString display(const QString& key) {
  return QString::fromStdString(hotkey_config::format_hotkey_display(key.toStdString()));
}

// Needed after a dynamic property changes, because Qt does not match the style sheet's rules again
// by itself.
void repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
}

// Created without a parent; the row becomes its owner once the layout holding it is installed.
QPushButton* link(const QString& text, const QString& tip) {
  auto* b = new QPushButton(text);
  b->setObjectName(QStringLiteral("link"));
  b->setFixedWidth(58);
  b->setToolTip(tip);
  return b;
}

}  // namespace

// In the body, action, label and value mean the parameters, which hide the members of the same
// name; the lambdas reach the members through this.
HotkeyRow::HotkeyRow(const QString& action, const QString& label, const QString& value, const QString& saved_value,
                     DefaultGetter default_getter, QWidget* parent)
    : QFrame(parent),
      action(action),
      label(label),
      value(value.isNull() ? QString("") : value),
      saved_value(saved_value.isNull() ? QString("") : saved_value),
      _default_getter(std::move(default_getter)) {
  setObjectName(QStringLiteral("row"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 10, 10, 10);
  outer->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  dot = new QFrame;
  dot->setObjectName(QStringLiteral("dot"));
  dot->setFixedSize(6, 6);
  dot->setToolTip(QStringLiteral("Changed - not saved yet"));
  top->addWidget(dot);

  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  auto* title = new QLabel(label);
  title->setObjectName(QStringLiteral("action"));
  names->addWidget(title);
  auto* description =
      new QLabel(QString::fromStdString(hotkey_config::get_hotkey_description(action.toStdString())));
  description->setObjectName(QStringLiteral("description"));
  names->addWidget(description);
  top->addLayout(names, 1);

  cap = new KeyCap;
  top->addWidget(cap);

  // Actions outside the slot set keep the chip's width as an empty gap, so that every key
  // box stands in one column.
  const bool slot_action = hotkey_config::SLOT_ACTIONS.count(action.toStdString()) > 0;
  // Profiles are numbered 1 to 9, so the chip of the profile key leaves out 0.
  chip = new QLabel(slot_action ? (action == QLatin1String("profile_switch") ? QStringLiteral("+ 1\u20139")
                                                                             : QStringLiteral("+ 0\u20139"))
                                : QString());
  chip->setObjectName(QStringLiteral("chip"));
  chip->setAlignment(Qt::AlignCenter);
  chip->setFixedWidth(56);
  if (slot_action) chip->setToolTip(QStringLiteral("Hold the key, then tap a slot number"));
  else chip->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  top->addWidget(chip);

  reset_btn = link(QStringLiteral("Reset"), QStringLiteral("Put back the default key"));
  clear_btn = link(QStringLiteral("Clear"), QStringLiteral("Remove the key from this action"));
  top->addWidget(reset_btn);
  top->addWidget(clear_btn);
  outer->addLayout(top);

  notice_row = new QWidget;
  auto* notice_line = new QHBoxLayout(notice_row);
  notice_line->setContentsMargins(16, 0, 0, 0);
  notice_line->setSpacing(8);
  notice = new QLabel(QString());
  // It names keys, which come from the hotkey files as well: shown as written.
  notice->setTextFormat(Qt::PlainText);
  notice->setObjectName(QStringLiteral("notice"));
  notice_line->addWidget(notice);
  fix_box = new QHBoxLayout;
  fix_box->setSpacing(6);
  notice_line->addLayout(fix_box);
  notice_line->addStretch(1);
  notice_row->hide();
  outer->addWidget(notice_row);

  connect(cap, &KeyCap::captured, this, [this](const QString& key) { emit requested(this, key); });
  // The box keeps its recording look after it stops, so a cancelled recording has to be redrawn
  // from the fields.
  connect(cap, &KeyCap::cancelled, this, &HotkeyRow::refresh);
  // The default may be held by another row, so Reset asks like a recorded key does. Clear assigns
  // directly, since an empty key cannot clash.
  connect(reset_btn, &QPushButton::clicked, this, [this] { emit requested(this, default_key()); });
  connect(clear_btn, &QPushButton::clicked, this, [this] { set_value(QString()); });
  refresh();
}

// Asked anew on each call, so after a layout change the Reset link is right only once refresh has
// run.
QString HotkeyRow::default_key() const {
  if (!_default_getter) return QString("");
  QString d = _default_getter(action);
  return d.isNull() ? QString("") : d;
}

bool HotkeyRow::modified() const { return canonical(value) != canonical(saved_value); }

void HotkeyRow::set_value(const QString& key) {
  value = key.isNull() ? QString("") : key;
  // Comes before refresh, which would otherwise draw the pending key instead of the new value. The
  // change is reported even when the key is the same as before.
  clear_notice();
  refresh();
  emit changed();
}

void HotkeyRow::refresh() {
  if (pending && !pending->isEmpty()) cap->set_state(QStringLiteral("conflict"), display(*pending));
  else if (!value.isEmpty()) cap->set_state(QStringLiteral("idle"), display(value));
  else cap->set_state(QStringLiteral("empty"), QStringLiteral("Not set"));
  dot->setProperty("on", modified() ? "true" : "false");
  repolish(dot);
  const std::string def = canonical(default_key());
  // An open conflict keeps both links usable. With value and default both "f1" and "f2" pending,
  // Reset stays enabled although the value already is the default.
  reset_btn->setEnabled(canonical(value) != def || pending.has_value());
  clear_btn->setEnabled(!value.isEmpty() || pending.has_value());
}

void HotkeyRow::clear_notice() {
  pending.reset();
  notice->setText(QString());
  clear_notice_widgets();
  notice_row->hide();
}

void HotkeyRow::clear_notice_widgets() {
  // A fix button may be the one whose click is being handled: it goes once that is over.
  for (QPushButton* b : _fixers) {
    fix_box->removeWidget(b);
    b->hide();
    b->deleteLater();
  }
  _fixers.clear();
}

// Replaces the text and buttons of an earlier notice but leaves pending and the key box alone, so
// a caller that answers a recording with it must also call refresh. Any kind other than "error" is
// shown as "warn".
void HotkeyRow::show_notice(const QString& text, const QString& kind, const std::vector<Fix>& fixes) {
  clear_notice_widgets();
  notice->setText(text);
  notice->setProperty("kind", kind == QLatin1String("error") ? "error" : "warn");
  repolish(notice);
  for (const auto& [caption, callback] : fixes) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QStringLiteral("fix"));
    // With the row as context object, the connection ends with the row and the callback cannot run
    // after it.
    connect(b, &QPushButton::clicked, this, callback);
    fix_box->addWidget(b);
    _fixers.push_back(b);
  }
  notice_row->show();
}

void HotkeyRow::begin_conflict(const QString& key, HotkeyRow* other) {
  pending = key;
  // Becomes null if the other row is destroyed before a button is clicked; Swap and Take then do
  // nothing. The key is captured by copy because the reference is gone by then.
  QPointer<HotkeyRow> with(other);
  std::vector<Fix> fixes;
  // Without a key of its own this row has nothing to give in exchange, so only Take it and Undo
  // are offered.
  if (!value.isEmpty())
    fixes.emplace_back(QStringLiteral("Swap keys"), [this, key, with] {
      if (with) _resolve(key, with, true);
    });
  fixes.emplace_back(QStringLiteral("Take it"), [this, key, with] {
    if (with) _resolve(key, with, false);
  });
  fixes.emplace_back(QStringLiteral("Undo"), [this] { _undo(); });
  show_notice(display(key) + QStringLiteral(" is already used by ") + other->label, QStringLiteral("error"), fixes);
  refresh();
  emit changed();
}

void HotkeyRow::_resolve(const QString& key, HotkeyRow* other, bool swap) {
  const QString old = value;
  // A swap or take that would bind one key twice in another profile is refused where it is
  // offered; the conflict stays open.
  QString why = shared_clash ? shared_clash(action, key) : QString();
  // A swap moves two keys, so the one going to the other row is asked about as well; a take leaves
  // that row empty.
  if (why.isEmpty() && swap && shared_clash) why = shared_clash(other->action, old);
  if (!why.isEmpty()) {
    // This notice offers only Undo. Pending stays set, so refresh keeps drawing the conflict.
    show_notice(why + QStringLiteral(": not swapped"), QStringLiteral("error"),
                {{QStringLiteral("Undo"), [this] { _undo(); }}});
    refresh();
    return;
  }
  // With "f1" here and "f2" there, a swap ends as "f2" here and "f1" there, a take as "f2" here
  // and nothing there. During a swap the other row reports its change while this one still holds
  // "f1" and its pending key, so a listener sees "f1" twice for a moment.
  other->set_value(swap ? old : QString());
  set_value(key);
}

// The value was not touched by the conflict, so dropping the pending key is enough to bring the
// old one back.
void HotkeyRow::_undo() {
  clear_notice();
  refresh();
  emit changed();
}

}  // namespace vorlix::hotkey_editor_qt
