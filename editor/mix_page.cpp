// The remix tab's page: the clip library column and the column of the clip being built, with
// every control wired to the window's remix operations.
#include "app/palette.h"
#include "editor/trim_editor_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::SlotFiles;

namespace {

const char* const kHintStyle = "color: #8a8a8a; font-size: 11px; background: transparent;";

// A section heading: a green disc with the number, then the title in spaced capitals.
QHBoxLayout* head(const QString& num, const QString& text) {
  // The row has no parent yet; it and its labels pass to the page's widgets when the caller adds
  // it to a layout.
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* disc = new QLabel(num);
  disc->setFixedSize(22, 22);
  disc->setAlignment(Qt::AlignCenter);
  disc->setStyleSheet(
      QStringLiteral("background: %1; color: #000; border-radius: 11px; font-weight: bold; font-size: 12px;")
          .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  row->addWidget(disc);
  auto* title = new QLabel(text);
  QFont f(QStringLiteral("Segoe UI"), 9, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  title->setFont(f);
  title->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  row->addWidget(title);
  return row;
}

// Calls `fn` with the arguments when it is set.
template <class Fn, class... Args>
void call(const Fn& fn, Args&&... args) {
  // An empty std::function throws when called, so a control whose handler is not set does nothing
  // instead.
  if (fn) fn(std::forward<Args>(args)...);
}

}  // namespace

// Creates the widgets that the window's other remix methods reach through its members, then
// connects them. The page is returned without a parent, so the caller has to place it in a widget
// that will own it. The signals come last on purpose: filling the profile list first means that
// this does not yet call _mix_select_profile, and the first profile has to be loaded separately.
QWidget* TrimEditorDialog::_build_mix_page() {
  auto* page = new QWidget;
  auto* columns = new QHBoxLayout(page);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(14);

  mix_add_page = new QFrame;
  mix_add_page->setObjectName(QStringLiteral("panel"));
  // The library column keeps this width; the column of pieces is added with stretch 1 and takes up
  // whatever the window gains.
  mix_add_page->setFixedWidth(290);
  auto* left = new QVBoxLayout(mix_add_page);
  left->setContentsMargins(14, 12, 12, 12);
  left->setSpacing(8);
  left->addLayout(head(QStringLiteral("1"), QStringLiteral("PICK CLIPS")));
  auto* tip = new QLabel(QStringLiteral("Press + or drag a clip across to add it. Press the arrow to listen first."));
  tip->setWordWrap(true);
  tip->setStyleSheet(QString::fromLatin1(kHintStyle));
  left->addWidget(tip);
  auto* picker_row = new QHBoxLayout;
  picker_row->setSpacing(8);
  mix_profile_combo = new QComboBox;
  mix_profile_combo->setFixedHeight(30);
  picker_row->addWidget(mix_profile_combo, 1);
  lib_caption = new QLabel;
  lib_caption->setStyleSheet(QString::fromLatin1(kHintStyle));
  picker_row->addWidget(lib_caption);
  left->addLayout(picker_row);
  source_list = new SourceList;
  left->addWidget(source_list, 1);
  columns->addWidget(mix_add_page);

  // Emptied first, so that building the page again does not list a profile twice. Only those of
  // profiles 1 to 9 that have slots are offered.
  _mix_profiles.clear();
  for (int p = 1; p <= 9; ++p)
    if (!_profile_slots(p).empty()) _mix_profiles.push_back(p);
  for (int p : _mix_profiles) {
    QString text = QStringLiteral("Profile %1").arg(p);
    if (_cur_profile && *_cur_profile == p) text += QStringLiteral("  (this profile)");
    // The profile number travels as item data because skipped profiles make it differ from the
    // index: if only 1 and 4 have slots, profile 4 sits at index 1.
    mix_profile_combo->addItem(text, p);
  }

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addLayout(head(QStringLiteral("2"), QStringLiteral("YOUR CLIP")));
  mix_summary = new QLabel;
  mix_summary->setStyleSheet(QStringLiteral("color: #9a9e9a; font-size: 11px; background: transparent;"));
  heading->addWidget(mix_summary);
  heading->addStretch();
  mix_help_btn = new QPushButton(QStringLiteral("?  How it works"));
  mix_help_btn->setObjectName(QStringLiteral("helpbtn"));
  mix_help_btn->setFixedSize(124, 30);
  heading->addWidget(mix_help_btn);
  right->addLayout(heading);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  mix_listen_box = new QWidget;
  auto* listen = new QHBoxLayout(mix_listen_box);
  listen->setContentsMargins(6, 6, 6, 6);
  listen->setSpacing(8);
  preview_mix_btn = new QPushButton(QStringLiteral("Play Clip"));
  preview_mix_btn->setObjectName(QStringLiteral("primaryOutline"));
  preview_mix_btn->setFixedSize(100, 30);
  listen->addWidget(preview_mix_btn);
  live_mix_btn = new QPushButton(QStringLiteral("Play in Chat"));
  live_mix_btn->setObjectName(QStringLiteral("primaryOutline"));
  live_mix_btn->setFixedSize(112, 30);
  live_mix_btn->setToolTip(QStringLiteral(
      "Plays this clip to everyone in voice chat, without saving it.\nThe engine needs to be running."));
  listen->addWidget(live_mix_btn);
  actions->addWidget(mix_listen_box);
  actions->addStretch();
  auto* start_over = new QPushButton(QStringLiteral("Start Over"));
  start_over->setFixedSize(92, 30);
  actions->addWidget(start_over);
  right->addLayout(actions);

  auto* order = new QLabel(QStringLiteral("Your pieces play top to bottom. Drag a number to reorder."));
  order->setStyleSheet(QString::fromLatin1(kHintStyle));
  right->addWidget(order);

  strip_scroll = new QScrollArea;
  // The strip is resized with the viewport, so its rows follow the available width; with the
  // horizontal bar switched off, anything wider could not be scrolled to.
  strip_scroll->setWidgetResizable(true);
  strip_scroll->setFrameShape(QFrame::NoFrame);
  strip_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_scroll->setObjectName(QStringLiteral("stripScroll"));
  strip = new MixRows;
  // The strip is handed the library list itself, so `source_list` must have been created by this
  // point.
  strip->library_source = source_list;
  // The path is worked out at each call from the profile and slot passed in, not stored while the
  // page is built. The lambda uses the window, so it must not be called after the window is gone.
  strip->slot_path = [this](int p, int s) { return SlotFiles(_profile_dir(p), s).recording(); };
  strip_scroll->setWidget(strip);
  right->addWidget(strip_scroll, 1);
  columns->addLayout(right, 1);

  connect(mix_profile_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A combo box reports index -1 when it has no current item, for example after being cleared;
    // there is no profile to select then.
    if (index >= 0) _mix_select_profile(mix_profile_combo->itemData(index).toInt());
  });
  // Added this way, a clip goes in without a position, whereas one dropped on the strip passes the
  // index of the drop. Both call _mix_add_clip directly, not through the handler table.
  connect(source_list, &SourceList::add_requested, this,
          [this](const nlohmann::ordered_json& entry) { _mix_add_clip(entry); });
  connect(source_list, &SourceList::preview_requested, this,
          [this](const nlohmann::ordered_json& entry) { call(_mix_handlers.preview_lib, entry); });
  connect(mix_help_btn, &QPushButton::clicked, this, [this] { _mix_start_tour(true); });
  // The table entry is looked up at each click, so handlers may be filled in or replaced after the
  // page is built.
  connect(preview_mix_btn, &QPushButton::clicked, this, [this] { call(_mix_handlers.toggle_preview); });
  connect(live_mix_btn, &QPushButton::clicked, this, [this] { call(_mix_handlers.toggle_live); });
  connect(start_over, &QPushButton::clicked, this, [this] { call(_mix_handlers.start_over); });
  connect(strip, &MixRows::selected, this, [this](int i) { call(_mix_handlers.on_select, i); });
  connect(strip, &MixRows::removed, this, [this](int i) { call(_mix_handlers.remove, i); });
  connect(strip, &MixRows::moved, this, [this](int a, int b) { call(_mix_handlers.move, a, b); });
  connect(strip, &MixRows::effect_changed, this,
          [this](int i, const std::string& key) { call(_mix_handlers.set_effect, i, key); });
  connect(strip, &MixRows::play_piece, this, [this](int i) { call(_mix_handlers.toggle_piece, i); });
  connect(strip, &MixRows::reset_piece, this, [this](int i) { call(_mix_handlers.reset_piece, i); });
  // This signal carries no row number: _mix_on_piece_trim applies the two values to the selected
  // piece and ignores them when there is none.
  connect(strip, &MixRows::trim_changed, this, [this](double a, double b) { call(_mix_handlers.on_piece_trim, a, b); });
  connect(strip, &MixRows::volume_changed, this, [this](int i, int v) { call(_mix_handlers.set_volume, i, v); });
  // The second number is a gap between rows, not a row as in `moved`: for the first piece, 2 here
  // means behind the second row, while `moved` with 2 would swap it with the third.
  connect(strip, &MixRows::reordered, this, [this](int a, int b) { call(_mix_handlers.reorder, a, b); });
  connect(strip, &MixRows::library_dropped, this,
          [this](const nlohmann::ordered_json& entry, int index) { _mix_add_clip(entry, index); });
  return page;
}

}  // namespace vorlix::trim_editor
