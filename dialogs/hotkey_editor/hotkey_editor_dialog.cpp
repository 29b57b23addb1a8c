// The hotkey editor dialog: building it, the answer to a recorded key, the status line and
// the two ways to load a default map. Saving is in hotkey_editor_save.cpp.
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "app/palette.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::hotkey_editor_qt {

namespace {

// A value that isn't a string reads as empty, where a direct get would throw.
QString text_of(const json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(""); }

// An absent action and one with a non-string value both come back as an empty string, which the
// dialog treats as "no key".
QString key_in(const json& map, const QString& action) {
  auto it = map.find(action.toStdString());
  return it == map.end() ? QString("") : text_of(*it);
}

// A transparent container. The rule names the container alone: a rule without a selector
// would reach every widget inside and, being nearer than the dialog's sheet, override its
// colours (the unsaved-change dot, the key box states, the cards).
QWidget* transparent_box(const QString& name) {
  auto* w = new QWidget;
  w->setObjectName(name);
  w->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(name));
  return w;
}

QString display(const QString& key) {
  return QString::fromStdString(hotkey_config::format_hotkey_display(key.toStdString()));
}

}  // namespace

namespace detail {
// Leaves 60 px of the screen free within the limits 640 and 880: 800 gives 740, 1080 gives 880,
// 650 gives 640. An unknown height gives 880.
int window_height(std::optional<int> available_height) {
  if (!available_height) return 880;
  return std::max(640, std::min(880, *available_height - 60));
}
}  // namespace detail

// The order matters: the hotkeys and the layout are loaded before setup_ui, which fills the rows
// and lights the layout button from them, and _update_state comes last because it needs the rows
// and the status label.
HotkeyEditorDialog::HotkeyEditorDialog(QWidget* parent, bool setup_mode_, ProfileStore profiles)
    : SheetFrame(parent), setup_mode(setup_mode_), profiles_(std::move(profiles)) {
  setWindowTitle(QStringLiteral("Hotkey Configuration"));
  // show_hotkey_editor_qt runs the dialog through exec, which makes it modal for that time
  // regardless of this setting.
  setModal(false);
  if (parent) connect(parent, &QObject::destroyed, this, &QWidget::close);

  std::optional<int> available;
  // The parent's screen is preferred, so the height suits the monitor the parent is on. With no
  // screen at all, available stays empty.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    available = screen->availableGeometry().height();
  resize(760, detail::window_height(available));

  const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
  if (QFile::exists(icon)) setWindowIcon(QIcon(icon));

  // Read before the two loads, so that a change of generation during them leaves this number
  // behind the current one instead of passing unnoticed.
  read_at_ = common::data_folder::generation();
  current_hotkeys = hotkey_config::load_hotkeys();
  current_layout = QString::fromStdString(hotkey_config::load_keyboard_layout());

  setup_ui();
  setStyleSheet(STYLESHEET);
  popup_kit::style_scrollbars(this);
  // The sheet clears this again at its first showing: it paints its own background.
  setAttribute(Qt::WA_StyledBackground, true);
  _update_state();
}

// Looks the map up by current_layout at each call, so a switch of layout takes effect at once for
// everything that asks through here.
const json& HotkeyEditorDialog::_defaults() const {
  return hotkey_config::layout_defaults(current_layout.toStdString());
}

QString HotkeyEditorDialog::_default_for(const QString& action) const { return key_in(_defaults(), action); }

// A linear search in the order the rows were built; an unknown action gives nullptr, which callers
// must expect.
HotkeyRow* HotkeyEditorDialog::row_for(const QString& action) const {
  for (const auto& [name, row] : hotkey_rows)
    if (name == action) return row;
  return nullptr;
}

// Builds header, list and footer from top to bottom. Only the scroll area has a stretch factor, so
// it takes the spare height.
void HotkeyEditorDialog::setup_ui() {
  auto* main = new QVBoxLayout(this);
  main->setSpacing(14);
  main->setContentsMargins(34, 30, 34, 26);
  main->addWidget(create_header());

  scroll = new QScrollArea(this);
  // The body follows the width of the viewport, which is why the horizontal scroll bar can be
  // switched off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget { background: "
      "transparent; }"));

  auto* body = transparent_box(QStringLiteral("hotkeyList"));
  auto* list = new QVBoxLayout(body);
  list->setSpacing(6);
  list->setContentsMargins(0, 0, 8, 0);

  // Held in a variable because items() only refers to the object it walks; called on the temporary
  // result, it would leave the loop with a dangling reference.
  const json categories = hotkey_config::get_hotkeys_by_category();
  for (const auto& [category, entries] : categories.items()) {
    list->addSpacing(8);
    auto* header = new QLabel(QString::fromStdString(category));
    header->setObjectName(QStringLiteral("catHeader"));
    list->addWidget(header);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* card_lay = new QVBoxLayout(card);
    card_lay->setContentsMargins(4, 4, 4, 4);
    card_lay->setSpacing(0);
    bool first = true;
    for (const json& entry : entries) {
      const QString action = text_of(entry.value("action", json("")));
      // The separator goes in before each row except the first, so a card neither starts nor ends
      // with a line.
      if (!first) {
        auto* sep = new QFrame;
        sep->setObjectName(QStringLiteral("sep"));
        sep->setFixedHeight(1);
        card_lay->addWidget(sep);
      }
      first = false;
      const QString key = key_in(current_hotkeys, action);
      // The callback asks for the default when it is called, so the row follows the layout chosen
      // at that moment, not the one in force when it was built.
      auto* row = new HotkeyRow(action, QString::fromStdString(hotkey_config::get_action_label(action.toStdString())),
                                key, key, [this](const QString& a) { return _default_for(a); });
      row->shared_clash = [this](const QString& a, const QString& k) { return _shared_clash(a, k); };
      connect(row, &HotkeyRow::requested, this, &HotkeyEditorDialog::_on_request);
      connect(row, &HotkeyRow::changed, this, &HotkeyEditorDialog::_update_state);
      // A plain list of pointers for lookups and loops; the card's layout makes the widget a child
      // of the card, which owns it.
      hotkey_rows.emplace_back(action, row);
      card_lay->addWidget(row);
    }
    list->addWidget(card);
  }
  list->addStretch(1);
  scroll->setWidget(body);
  main->addWidget(scroll, 1);
  main->addWidget(create_footer());
}

// Needs current_hotkeys and current_layout loaded. Both buttons must exist before
// _style_layout_buttons runs, as it uses them unchecked.
QWidget* HotkeyEditorDialog::create_header() {
  auto* header = transparent_box(QStringLiteral("hotkeyHeader"));
  auto* lay = new QVBoxLayout(header);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(popup_kit::logo_title(QStringLiteral("CONFIGURE HOTKEYS")));

  auto* subtitle = new QLabel(QStringLiteral("Click a key box, then press the key you want"));
  subtitle->setObjectName(QStringLiteral("subtitle"));
  subtitle->setAlignment(Qt::AlignCenter);
  lay->addWidget(subtitle);

  // The guide starts with the loaded keys; reset_to_defaults puts the preset's keys in their
  // place.
  const auto [capture, play] = _hint_keys(current_hotkeys);
  slot_hint = new SlotTargetHint(capture, QStringLiteral("Capture"), play, QStringLiteral("Play"));
  lay->addWidget(slot_hint);

  auto* switch_row = new QHBoxLayout;
  switch_row->setSpacing(0);
  switch_row->setContentsMargins(0, 10, 0, 0);
  btn_full = new QPushButton(QStringLiteral("Full Keyboard"));
  btn_tkl = new QPushButton(QStringLiteral("TKL Keyboard"));
  for (QPushButton* b : {btn_full, btn_tkl}) b->setCursor(Qt::ArrowCursor);
  switch_row->addStretch(1);
  switch_row->addWidget(btn_full);
  switch_row->addWidget(btn_tkl);
  switch_row->addStretch(1);
  lay->addLayout(switch_row);
  connect(btn_full, &QPushButton::clicked, this, [this](bool) { apply_layout_preset(QStringLiteral("full")); });
  connect(btn_tkl, &QPushButton::clicked, this, [this](bool) { apply_layout_preset(QStringLiteral("tkl")); });
  _style_layout_buttons();
  return header;
}

// Exactly one button is lit: "full" lights the left one, and whatever else current_layout holds
// lights the TKL button.
void HotkeyEditorDialog::_style_layout_buttons() {
  struct Palette {
    const char *bg, *fg, *border, *hover;
  };
  static constexpr Palette lit{"#0d1f0d", vorlix_gui_qt::ACCENT_GREEN, vorlix_gui_qt::ACCENT_GREEN, "#112411"};
  static constexpr Palette unlit{"#161616", "#888", "#2a2a2a", "#222"};
  const bool full_lit = current_layout == QLatin1String("full");
  auto style = [](QPushButton* b, const Palette& p, const char* corners) {
    // The corner rules come after border-radius: 0px and so override it, rounding only the outer
    // corners; the sides where the buttons meet stay square.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 0px; "
                                    "%4 font-size: 11px; font-weight: 700; padding: 7px 22px; } "
                                    "QPushButton:hover { background: %5; }")
                         .arg(QLatin1String(p.bg), QLatin1String(p.fg), QLatin1String(p.border),
                              QLatin1String(corners), QLatin1String(p.hover)));
  };
  style(btn_full, full_lit ? lit : unlit, "border-top-left-radius: 5px; border-bottom-left-radius: 5px;");
  style(btn_tkl, full_lit ? unlit : lit, "border-top-right-radius: 5px; border-bottom-right-radius: 5px;");
}

QWidget* HotkeyEditorDialog::create_footer() {
  auto* footer = transparent_box(QStringLiteral("hotkeyFooter"));
  auto* lay = new QVBoxLayout(footer);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);

  auto* top = new QHBoxLayout;
  apply_all_cb = new popup_kit::TickBox(QStringLiteral("Apply to all profiles"));
  apply_all_cb->setChecked(false);
  // In setup mode the choice is fixed: the box is hidden but still exists and is ticked, so its
  // state reads as "all profiles".
  if (setup_mode) {
    apply_all_cb->setChecked(true);
    apply_all_cb->setVisible(false);
  }
  top->addWidget(apply_all_cb);
  top->addStretch(1);
  status_label = new QLabel(QString());
  status_label->setObjectName(QStringLiteral("status"));
  top->addWidget(status_label);
  lay->addLayout(top);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  reset_btn = popup_kit::cta(QStringLiteral("Reset All"), QStringLiteral("green"), false, 36);
  reset_btn->setFixedWidth(110);
  cancel_btn = popup_kit::cta(QStringLiteral("Cancel"), QStringLiteral("green"), false, 36);
  cancel_btn->setFixedWidth(100);
  save_btn = popup_kit::cta(QStringLiteral("Save"), QStringLiteral("green"), true, 36);
  save_btn->setFixedWidth(120);
  buttons->addWidget(reset_btn);
  buttons->addStretch(1);
  buttons->addWidget(cancel_btn);
  buttons->addWidget(save_btn);
  lay->addLayout(buttons);
  connect(reset_btn, &QPushButton::clicked, this, [this] { reset_to_defaults(); });
  // Ends exec with a result other than Accepted, so show_hotkey_editor_qt returns false.
  connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_btn, &QPushButton::clicked, this, [this] { save_changes(); });
  return footer;
}

// Runs a recorded key through its checks in order: validity, a clash with another row, then the
// shared-key rule. The row gets the key only at the end; a refusal shows a notice and returns
// without calling set_value.
void HotkeyEditorDialog::_on_request(HotkeyRow* row, const QString& key) {
  // An empty key clears the binding and skips the checks, since there is nothing left to clash.
  if (key.isEmpty()) {
    row->set_value(QString(""));
    return;
  }
  const auto [ok, message] = hotkey_config::validate_hotkey(json(key.toStdString()));
  if (!ok) {
    row->clear_notice();
    row->show_notice(QString::fromStdString(message), QStringLiteral("error"));
    row->refresh();
    return;
  }
  // Both sides are normalized before comparing, so two spellings of one key count as the same.
  const std::string target = hotkey_config::normalize_hotkey(key.toStdString());
  for (const auto& [action, other] : hotkey_rows) {
    // The row itself is skipped, so recording the key it already has is no conflict. Rows without
    // a key can't clash either.
    if (other == row || other->value.isEmpty()) continue;
    if (hotkey_config::normalize_hotkey(other->value.toStdString()) != target) continue;
    // A permitted pair doesn't end the search: a later row may hold the same key without being
    // allowed to share it.
    if (hotkey_config::may_share_key(other->action.toStdString(), row->action.toStdString())) continue;
    // The key is not assigned here; the row receives it together with its present holder. Only the
    // first clash found is raised.
    row->begin_conflict(key, other);
    return;
  }
  // Reached only when each row holding this key may share it with this one. A non-empty text is
  // the reason to refuse the key all the same.
  const QString clash = _shared_clash(row->action, key);
  if (!clash.isEmpty()) {
    row->clear_notice();
    row->show_notice(clash, QStringLiteral("error"));
    row->refresh();
    return;
  }
  row->set_value(key);
}

// Gives the capture and play keys as display text. Where that text is empty, the command's own
// name stands in, so the guide has no blank key.
std::pair<QString, QString> HotkeyEditorDialog::_hint_keys(const json& map) {
  QString capture = display(key_in(map, QStringLiteral("capture")));
  QString play = display(key_in(map, QStringLiteral("play")));
  if (capture.isEmpty()) capture = QStringLiteral("Capture");
  if (play.isEmpty()) play = QStringLiteral("Play");
  return {capture, play};
}

// Counts afresh from the rows at each call, so no running total can drift. Conflicts outrank
// changes: two modified rows and one pending conflict show "Resolve 1 conflict to save".
void HotkeyEditorDialog::_update_state() {
  int changes = 0, conflicts = 0;
  for (const auto& [action, row] : hotkey_rows) {
    if (row->modified()) ++changes;
    if (row->pending) ++conflicts;
  }
  if (conflicts) {
    status_label->setText(QStringLiteral("Resolve %1 conflict%2 to save").arg(conflicts).arg(conflicts == 1 ? "" : "s"));
    status_label->setStyleSheet(QStringLiteral("color: #ff6b6b; font-size: 11px;"));
  } else if (changes) {
    status_label->setText(QStringLiteral("%1 unsaved change%2").arg(changes).arg(changes == 1 ? "" : "s"));
    status_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  } else {
    // The old colour may stay, as there is no text to show it and both other branches set their
    // own.
    status_label->setText(QString());
  }
}

// current_layout must change first, because reset_to_defaults finds its map through it. Pressing
// the button that is already lit also resets the rows, so edits made in them are replaced either
// way.
void HotkeyEditorDialog::apply_layout_preset(const QString& layout_id) {
  current_layout = layout_id;
  _style_layout_buttons();
  reset_to_defaults();
}

void HotkeyEditorDialog::reset_to_defaults() {
  const json& defaults = _defaults();
  // An action that the defaults don't list ends up with no key.
  for (const auto& [action, row] : hotkey_rows) row->set_value(key_in(defaults, row->action));
  // The guide shows the preset's keys, not those the dialog opened with.
  if (slot_hint) {
    const auto [capture, play] = _hint_keys(defaults);
    slot_hint->set_keys(capture, play);
  }
  // One last count after all rows have their final values.
  _update_state();
}

// Blocks until the dialog closes and returns true only if it was accepted. Creates the application
// object first if the process has none.
bool show_hotkey_editor_qt(QWidget* parent, bool setup_mode, ProfileStore profiles) {
  if (!QApplication::instance()) {
    // Kept for the life of the process, as the application object must outlive every window.
    static std::vector<std::string> args = [] {
      std::vector<std::string> out;
      // Linux lists the process's arguments here, each ended by a zero byte. "app", 0, "-x", 0 is
      // cut into "app" and "-x"; after the last zero, at equals the size and the loop ends. If the
      // file can't be read, the text is empty.
      std::ifstream in("/proc/self/cmdline", std::ios::binary);
      std::string all((std::istreambuf_iterator<char>(in)), {});
      for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        out.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
      }
      // Guarantees a program name in argv[0].
      if (out.empty()) out.emplace_back("vorlix");
      return out;
    }();
    // The pointers lead into the strings of args, so args must not change from here on. The
    // closing nullptr is not counted in argc.
    static std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // QApplication keeps a reference to argc, so a local variable would be gone too soon.
    static int argc = static_cast<int>(args.size());
    new QApplication(argc, argv.data());
  }
  // On the heap: a parent destroyed while the dialog runs takes its child dialog with it.
  QPointer<HotkeyEditorDialog> dialog = new HotkeyEditorDialog(parent, setup_mode, std::move(profiles));
  // Without an icon of its own the dialog borrows the parent's, or failing that the application's.
  if (dialog->windowIcon().isNull()) {
    if (parent && !parent->windowIcon().isNull()) dialog->setWindowIcon(parent->windowIcon());
    else if (!QApplication::windowIcon().isNull()) dialog->setWindowIcon(QApplication::windowIcon());
  }
  const int result = dialog->exec();
  // The QPointer is null if the dialog was already destroyed during exec, and deleting null does
  // nothing. The result was saved above, so the return doesn't touch the dialog.
  delete dialog.data();
  return result == QDialog::Accepted;
}

}  // namespace vorlix::hotkey_editor_qt
