/*
 * Turns the stored status text into a drop-down choice and back again. The constructor builds the
 * widgets, then selects the preset equal to the stored text or puts the text into the custom
 * field. After that, a pick in the drop-down only shows or hides that field and refits the window.
 * Save works the text out from the current index, writes it to the store, calls `on_change` and
 * closes, in that order. Loading, switching and saving all rely on the custom entry being the last
 * one in the list.
 */
#include "dialogs/presence/discord_presence_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "app/resources.h"
#include "dialogs/presence/discord_presence.h"
#include "dialogs/presence/discord_presence_header.h"
#include "kit/button_styles.h"

namespace vorlix::discord_presence_dialog {

using discord_presence::PRESENCE_PRESETS;

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

namespace {

QString css(const char* colour) { return QLatin1String(colour); }

QString preset(size_t i) {
  // A string_view promises no terminating zero, so the length is passed along.
  return QString::fromUtf8(PRESENCE_PRESETS[i].data(), static_cast<qsizetype>(PRESENCE_PRESETS[i].size()));
}

// The presets come first and in order, so a drop-down index below their number is also an index
// into PRESENCE_PRESETS; with three presets the custom entry is index 3.
QStringList entries() {
  QStringList items;
  for (size_t i = 0; i < PRESENCE_PRESETS.size(); ++i) items << preset(i);
  items << QLatin1String(CUSTOM_ENTRY);
  return items;
}

// The stored status text; one that is absent or not a text reads as the default.
QString stored_text(const vorlix_gui_qt::Config& cfg) {
  const common::json value = cfg.get("discord_presence_text", DEFAULT_TEXT);
  if (!value.is_string()) return QLatin1String(DEFAULT_TEXT);
  return QString::fromStdString(value.get<std::string>());
}

// The first `n` characters of `text` as the field counts them, never half of a character
// that takes two.
QString cut(const QString& text, int n) {
  if (text.size() <= n) return text;
  // Lengths count UTF-16 units. With n = 60 and the first half of a pair at position 59, the cut
  // falls to 59 units and the whole character is dropped.
  if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

QString edit_qss() {
  return QStringLiteral(
             "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
             "padding: 6px 10px; font-size: 12px; }")
      .arg(css(PANEL_BG), css(TEXT_PRIMARY), css(BORDER));
}

// The pressed padding of 9 + 7 equals the resting 8 + 8, so the label sinks by a pixel while the
// button keeps its height.
QString cancel_qss() {
  return kit::dark_button_qss({.padding = QStringLiteral("8px 20px"),
                               .pressed_extra = QStringLiteral("padding: 9px 20px 7px 20px;"),
                               .line_breaks = true});
}

QString save_qss() {
  return kit::accent_button_qss({.pressed_extra = QStringLiteral("padding: 9px 20px 7px 20px;"), .line_breaks = true});
}

}  // namespace

DiscordPresenceDialog::DiscordPresenceDialog(vorlix_gui_qt::Config& cfg_, OnChange on_change_, QWidget* parent)
    : SheetFrame(parent), cfg(cfg_), on_change(std::move(on_change_)) {
  setWindowTitle(QStringLiteral("Discord Rich Presence"));
  setModal(false);
  setMinimumWidth(420);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }").arg(css(TEXT_PRIMARY)));

  try {
    const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
  } catch (...) {
    // The window goes without an icon.
  }

  // The widgets must exist before the values are loaded, since loading selects an entry and may
  // fill the custom field.
  _init_ui();
  _load_values();
}

void DiscordPresenceDialog::_init_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(new detail::DiscordPresenceHeader(this));

  _body = new QWidget(this);
  _body->setObjectName(QStringLiteral("_body"));
  // The selector names this one widget, so the rule does not reach the children of the body.
  _body->setStyleSheet(QStringLiteral("QWidget#_body { background: transparent; }"));
  _body_layout = new QVBoxLayout(_body);
  _body_layout->setContentsMargins(24, 20, 24, 20);
  _body_layout->setSpacing(14);
  root->addWidget(_body);

  auto* description = new QLabel(QStringLiteral("Choose the status text shown in your Discord profile."), _body);
  description->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(TEXT_SECONDARY)));
  description->setWordWrap(true);
  _body_layout->addWidget(description);

  _preset_combo = new detail::DropDown(entries(), _body);
  _preset_combo->setObjectName(QStringLiteral("_preset_combo"));
  // Fires only for a row the user picks; `setCurrentIndex` emits nothing, so `_load_values` has to
  // show the custom field itself.
  connect(_preset_combo, &detail::DropDown::currentIndexChanged, this, [this](int index) { _on_preset_changed(index); });
  _body_layout->addWidget(_preset_combo);

  // Kept out of the layout until the custom choice needs it.
  _custom_edit = new QLineEdit(_body);
  _custom_edit->setObjectName(QStringLiteral("_custom_edit"));
  _custom_edit->setPlaceholderText(QStringLiteral("Enter custom status text"));
  _custom_edit->setMaxLength(CUSTOM_MAX_LENGTH);
  _custom_edit->setStyleSheet(edit_qss());
  _custom_edit->hide();

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), _body);
  cancel->setFixedHeight(34);
  cancel->setStyleSheet(cancel_qss());
  auto* save = new QPushButton(QStringLiteral("Save"), _body);
  save->setFixedSize(100, 34);
  save->setStyleSheet(save_qss());
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  _body_layout->addLayout(buttons);

  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(save, &QPushButton::clicked, this, [this] { _save(); });
}

void DiscordPresenceDialog::_load_values() {
  const QString text = stored_text(cfg);
  const QStringList items = _preset_combo->_items;
  // Exactly as stored: a preset in other letter case or with other spaces is a custom text.
  const qsizetype at = items.mid(0, _preset_combo->count() - 1).indexOf(text);
  // The search leaves out the last entry, so a stored "Custom..." counts as custom text. "Using
  // Vorlix" gives 1, "using vorlix" gives -1 and goes into the field.
  if (at >= 0) {
    _preset_combo->setCurrentIndex(static_cast<int>(at));
  } else {
    _preset_combo->setCurrentIndex(_preset_combo->count() - 1);
    _custom_edit->setText(cut(text, CUSTOM_MAX_LENGTH));
    show_custom_field();
  }
  fit_size();
}

void DiscordPresenceDialog::_on_preset_changed(int index) {
  if (index == _preset_combo->count() - 1) {
    show_custom_field();
  } else {
    // Leaving the layout does not destroy the field: it stays a child of the body and keeps its
    // text, which is there again when the user returns to the custom entry.
    if (_body_layout->indexOf(_custom_edit) >= 0) _body_layout->removeWidget(_custom_edit);
    _custom_edit->hide();
  }
  fit_size();
  update();
}

void DiscordPresenceDialog::show_custom_field() {
  // An index of -1 means the field is not in the layout; the check keeps a repeated custom pick
  // from inserting it twice.
  if (_body_layout->indexOf(_custom_edit) < 0)
    _body_layout->insertWidget(_body_layout->indexOf(_preset_combo) + 1, _custom_edit);
  _custom_edit->show();
}

// The order matters: the layout drops its cached sizes and is redone, then the body takes its new
// size, and the window follows the body last.
void DiscordPresenceDialog::fit_size() {
  _body_layout->invalidate();
  _body_layout->activate();
  _body->adjustSize();
  adjustSize();
}

void DiscordPresenceDialog::_save() {
  const int index = _preset_combo->currentIndex();
  QString text;
  if (index == _preset_combo->count() - 1) {
    // Text of spaces alone becomes empty here and is saved as the default, which the next opening
    // shows as the first preset.
    text = _custom_edit->text().trimmed();
    if (text.isEmpty()) text = QLatin1String(DEFAULT_TEXT);
  } else if (index >= 0 && index < static_cast<int>(PRESENCE_PRESETS.size())) {
    text = preset(static_cast<size_t>(index));
  } else {
    text = QLatin1String(DEFAULT_TEXT);  // only code can set such an index
  }
  const std::string saved = text.toStdString();
  // Refused by the store (a backup import runs, and says so): the window stays open with the
  // choice, and the running presence keeps its text.
  if (!cfg.set("discord_presence_text", saved)) return;
  if (on_change) {
    try {
      // Runs while the window is still open, and only after the store has accepted the text.
      on_change(saved);
    } catch (...) {
      // The text is stored; the caller's trouble does not keep the window open.
    }
  }
  accept();
}

void DiscordPresenceDialog::closeEvent(QCloseEvent* event) {
  // The open list is a window of its own, so it is closed explicitly. Closing may pass through
  // `hideEvent` as well, where a second call finds nothing to do.
  if (_preset_combo) _preset_combo->_close_popup();
  SheetFrame::closeEvent(event);
}

void DiscordPresenceDialog::hideEvent(QHideEvent* event) {
  if (_preset_combo) _preset_combo->_close_popup();
  SheetFrame::hideEvent(event);
}

}  // namespace vorlix::discord_presence_dialog
