// The hotkeys as the main window lists them: the short overview in the Home tab's
// "CURRENT HOTKEYS" panel and the modal list of every action with its guide.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <QBoxLayout>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

#include "dialogs/hotkey_editor/hotkey_editor_slot_target_hint.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/popup_kit.h"
#include "kit/glass_dialog.h"
#include "main_window/glass/hotkey_badges.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

using common::json;

// Shows the hotkeys in two places from the same row builder: a short panel with a fixed table of
// actions, and a modal list filled from the categories of hotkey_config. Both load the stored
// hotkeys anew each time they are drawn, so nothing here caches a key. In the panel, effects
// without a key can give up their row to other effects that have one. The modal list can hand over
// to the hotkey editor, and once that has saved, the panel is drawn again.
struct PanelRow {
  const char* action;
  const char* label;
};

// The header is more than a caption: _update_hotkeys_display compares it with "AUDIO EFFECTS" to
// decide where substitutes apply, so renaming that category in the table alone would switch them
// off.
struct PanelCategory {
  const char* header;
  std::vector<PanelRow> rows;
};

// The panel's fixed overview; the effect rows may give way to set effect keys.
const std::array<PanelCategory, 3>& hotkey_structure() {
  // Built on the first call and shared afterwards, which is why a reference can be returned.
  static const std::array<PanelCategory, 3> table{{
      {"RECORDING & PLAYBACK", {{"capture", "Capture & Save"}, {"play", "Play Clip"}}},
      {"AUDIO EFFECTS",
       {{"pitch_down", "Pitch Down"}, {"pitch_up", "Pitch Up"}, {"reverse", "Reverse"}, {"local", "Local Play"}}},
      {"MANAGEMENT", {{"favorite", "Save Favorite"}, {"profile_switch", "Profile Switch"}}},
  }};
  return table;
}

// Effects that fill an unset effect row, highest priority first.
constexpr std::array<PanelRow, 6> kEffectSubstitutes{{
    {"rap", "Beatloom"},
    {"scramble", "Scramble"},
    {"stutter", "Stutter"},
    {"echo", "Echo"},
    {"robot", "Robot"},
    {"wobble", "Wobble"},
}};

// The map's key for `action`; a missing action or a value that is not text is unset.
std::string key_of(const json& map, const std::string& action) {
  const auto it = map.find(action);
  // Both cases give an empty string, which the callers treat as "no key" and the row shows as "Not
  // set".
  if (it == map.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Unset effect rows, top down, take the set substitutes in priority order.
std::vector<PanelRow> effect_rows(const json& map, const std::vector<PanelRow>& rows) {
  // Collects just the substitutes that have a key, in table order, so an effect without one never
  // replaces another.
  std::vector<PanelRow> extras;
  for (const PanelRow& sub : kEffectSubstitutes)
    if (!key_of(map, sub.action).empty()) extras.push_back(sub);
  std::vector<PanelRow> out;
  std::size_t next = 0;
  for (const PanelRow& row : rows) {
    // With Pitch Up and Local Play unset and only Scramble and Echo set among the substitutes,
    // Pitch Up becomes Scramble and Local Play becomes Echo. If only Echo were set, it would take
    // the Pitch Up row and Local Play would stay as "Not set". The number of rows stays the same,
    // which suits the panel's fixed height.
    if (key_of(map, row.action).empty() && next < extras.size())
      out.push_back(extras[next++]);
    else
      out.push_back(row);
  }
  return out;
}

// One hotkey line: badge, the slot hint ("+" and the "0-9" badge) for slot actions, the
// arrow and `text_label`. The panel's "+" has a fixed width and its text a stretch behind
// it; the dialog's text takes the remaining width itself.
QWidget* hotkey_row(const std::string& key, bool slot_hint, QLabel* text_label, bool panel) {
  // The stored key is turned into its display form first, and an empty result selects the dimmer
  // "Not set" badge.
  const QString shown = QString::fromStdString(hotkey_config::format_hotkey_display(key));
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->setSpacing(6);
  layout->addWidget(shown.isEmpty() ? new HotkeyBadge(QStringLiteral("Not set"), false) : new HotkeyBadge(shown, true));
  if (slot_hint) {
    auto* plus = new QLabel(QStringLiteral("+"));
    plus->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold; color: rgba(57, 255, 20, 0.6); background: transparent;"));
    if (panel) {
      plus->setFixedWidth(10);
      plus->setAlignment(Qt::AlignCenter);
    }
    layout->addWidget(plus);
    layout->addWidget(new SlotBadge);
  }
  layout->addWidget(new HotkeyArrow);
  if (panel) {
    layout->addWidget(text_label);
    layout->addStretch();
  } else {
    layout->addWidget(text_label, 1);
  }
  return row;
}

// The letter spacing is carried by the font, while size and weight are given in both the font and
// the style sheet. The extra rules are appended after arg() has run, so a percent sign in them is
// left alone.
QLabel* header_label(const QString& text, int px, double spacing, const QString& extra) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(px);
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: #fff; font-size: %1px; font-weight: 700; ").arg(px) + extra);
  return label;
}

}  // namespace

void MainWindow::_update_hotkeys_display() {
  // The layout is created with the right column, so a call before that does nothing.
  if (!hotkeys_layout) return;
  // takeAt() hands over the item, which has to be deleted here, but not the widget it refers to.
  // Spacing items have no widget, hence the check. The widgets go through deleteLater(), so they
  // are destroyed once control is back in the event loop and not in the middle of an event they
  // may be handling.
  while (hotkeys_layout->count() > 0) {
    QLayoutItem* item = hotkeys_layout->takeAt(0);
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }

  const json map = hotkey_config::load_hotkeys();
  bool first = true;
  for (const PanelCategory& category : hotkey_structure()) {
    if (!first) hotkeys_layout->addSpacing(6);
    first = false;
    hotkeys_layout->addWidget(header_label(QString::fromLatin1(category.header), 9, 1.0,
                                           QStringLiteral("padding: 2px 0px; background: transparent; border: none;")));
    hotkeys_layout->addSpacing(4);
    const std::vector<PanelRow> rows =
        std::string_view(category.header) == "AUDIO EFFECTS" ? effect_rows(map, category.rows) : category.rows;
    for (const PanelRow& row : rows) {
      auto* text = new QLabel(QString::fromLatin1(row.label));
      text->setStyleSheet(QStringLiteral("font-size: 11px; color: #bbb; background: transparent; border: none;"));
      // The panel asks for the slot hint on each row, whereas the dialog looks the action up in
      // SLOT_ACTIONS.
      hotkeys_layout->addWidget(hotkey_row(key_of(map, row.action), true, text, true));
    }
  }
}

void MainWindow::_show_all_hotkeys_dialog() {
  GlassDialog dlg(this, QStringLiteral("ALL HOTKEYS"), QStringLiteral("Profile %1").arg(current_profile.load()), 500);
  dlg.setWindowTitle(QStringLiteral("All Hotkeys"));
  dlg.setFixedHeight(620);
  // Gives the body the spare part of the fixed 620 px, so the scroll area grows and the footer
  // keeps its size.
  if (auto* root = qobject_cast<QBoxLayout*>(dlg.layout())) root->setStretchFactor(dlg.body->parentWidget(), 1);
  dlg.body->setSpacing(12);

  const json map = hotkey_config::load_hotkeys();
  // Gives the hint the real key where one is set, and otherwise the action's plain name, so its
  // sentence never has a gap.
  auto guide_text = [&](const char* action, const char* fallback) {
    const QString shown = QString::fromStdString(hotkey_config::format_hotkey_display(key_of(map, action)));
    return shown.isEmpty() ? QString::fromLatin1(fallback) : shown;
  };
  dlg.body->addWidget(new hotkey_editor_qt::SlotTargetHint(guide_text("capture", "Capture"), QStringLiteral("Capture"),
                                                           guide_text("play", "Play"), QStringLiteral("Play")));

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; }"
      "QScrollBar:vertical { width: 8px; background: rgba(10, 10, 10, 0.8); border-radius: 4px; }"
      "QScrollBar::handle:vertical { background: rgba(57, 255, 20, 0.3); border-radius: 4px; min-height: 30px; }"
      "QScrollBar::handle:vertical:hover { background: rgba(57, 255, 20, 0.5); }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
  popup_kit::style_scrollbars(scroll);
  auto* content = new QWidget;
  content->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* list = new QVBoxLayout(content);
  list->setSpacing(4);
  // The right margin keeps the wrapped descriptions clear of the scroll bar.
  list->setContentsMargins(0, 0, 10, 0);

  // Kept in a named variable because items() only refers to it; called on a temporary, it would
  // leave the loop reading a destroyed object.
  const json categories = hotkey_config::get_hotkeys_by_category();
  for (const auto& [category, entries] : categories.items()) {
    list->addWidget(header_label(QString::fromStdString(category), 11, 0.5, QString()));
    list->addSpacing(6);
    for (const json& entry : entries) {
      const std::string action = entry.value("action", std::string());
      // An unset action may carry a null key, on which value() with a string default would throw,
      // so the type is checked first.
      const std::string key = entry.contains("key") && entry["key"].is_string() ? entry["key"].get<std::string>() : "";
      auto* text = new QLabel(QString::fromStdString(entry.value("description", std::string())));
      text->setWordWrap(true);
      text->setStyleSheet(QStringLiteral("color: #bbb; font-size: 11px;"));
      list->addWidget(hotkey_row(key, hotkey_config::SLOT_ACTIONS.count(action) > 0, text, false));
    }
    list->addSpacing(8);
  }
  list->addStretch();
  // Set once the content has its layout and rows; the scroll area owns the content from here on.
  scroll->setWidget(content);
  dlg.body->addWidget(scroll, 1);

  auto* configure = GlassDialog::button(QStringLiteral("Configure Hotkeys"), true);
  auto* close = GlassDialog::button(QStringLiteral("Close"));
  for (auto* b : {configure, close}) {
    // Push buttons in a QDialog are auto-default, so Enter would press one of them. Both flags are
    // cleared to prevent that.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  dlg.footer->addStretch();
  dlg.footer->addWidget(close);
  dlg.footer->addWidget(configure);
  connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
  // The list is closed before the editor opens, so the two are not on screen together. Capturing
  // dlg by reference works because exec() below does not return until this handler has finished.
  connect(configure, &QPushButton::clicked, &dlg, [this, &dlg] {
    dlg.accept();
    _open_hotkey_editor();
  });
  dlg.exec();
}

}  // namespace vorlix::vorlix_gui_qt
