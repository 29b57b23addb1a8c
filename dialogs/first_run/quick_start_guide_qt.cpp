/*
 * Runs the keyboard step as a loop: a choice dialog, then a confirmation for the layout picked,
 * and back to the choice unless that confirmation is accepted. show_keyboard_selection_dialog
 * drives the loop and saves through hotkey_config, while the dialogs report a pick or a result
 * code and can open the hotkey editor. The compact layout is saved before its confirmation; the
 * full layout is saved after it, and also before it when a compact map must be replaced. A save or
 * an editor launch that throws is printed, and the step goes on.
 */
#include "dialogs/first_run/quick_start_guide_qt.h"

#include <cstdio>
#include <exception>
#include <string>

#include <QHBoxLayout>
#include <QImage>
#include <QPointer>

#include "common/print_line.h"
#include "common/threads.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::quick_start_guide_qt {

namespace {

void say(const std::string& line) { common::print_line("[KEYBOARD SETUP] " + line); }

const QString kTip =
    QStringLiteral("Open the hotkey editor now, or any time from Preferences \u2192 Configure Hotkeys.");
const QString kWindowTitle = QStringLiteral("Vorlix Keyboard Setup");
constexpr std::pair<int, int> kStep{2, 5};

struct CardInfo {
  const char* key;
  const char* title;
  const char* desc;
  const char* picture;
};
// The key is what _pick stores and show_keyboard_selection_dialog compares: "FULL" takes the full
// path, any other key the compact one.
constexpr CardInfo kCards[] = {
    {"FULL", "Full Keyboard", "Has a NumPad on the right", "images/full_keyboard.png"},
    {"TKL", "TKL / Compact", "No NumPad", "images/tkl_keyboard.png"},
};

// Runs `dialog` modally and deletes it; a parent that goes away during the run takes it along.
int run(QDialog* dialog) {
  // The QPointer turns null if the parent deletes the dialog while exec() runs, and deleting null
  // does nothing; a raw pointer would be deleted twice.
  QPointer<QDialog> guard(dialog);
  const int result = dialog->exec();
  delete guard.data();
  return result;
}

}  // namespace

std::optional<QPixmap> _keyboard_pixmap(const QString& img_file, int width) {
  QImage image(onboarding_ui::resource_path(img_file));
  if (image.isNull()) return std::nullopt;
  // The height follows the picture's proportions: 420 by 200 at width 210 becomes 210 by 105 only
  // if the source is 420 by 210.
  return QPixmap::fromImage(image.scaledToWidth(width, Qt::SmoothTransformation));
}

KeyboardSelectionDialog::KeyboardSelectionDialog(const std::filesystem::path&, QWidget* parent)
    : GlassDialog(parent, QStringLiteral("Choose Your Keyboard"),
                  QStringLiteral("Vorlix sets up your hotkeys to suit your keyboard layout. Pick the one that matches "
                                 "yours."),
                  640, QStringLiteral("green"), QString(), kStep, false, false) {
  setWindowTitle(kWindowTitle);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  for (const CardInfo& c : kCards) {
    std::optional<QPixmap> picture = _keyboard_pixmap(QLatin1String(c.picture));
    if (!picture) {
      // Without its picture a card gets a clear one of the default width, so the choice still
      // works.
      QPixmap empty(210, 96);
      empty.fill(Qt::transparent);
      picture = empty;
    }
    auto* card = new kit::OptionCard(QLatin1String(c.key), QLatin1String(c.title),
                                     {.desc = QLatin1String(c.desc), .image = picture});
    connect(card, &kit::OptionCard::clicked, this, &KeyboardSelectionDialog::_pick);
    _cards.emplace_back(QLatin1String(c.key), card);
    row->addWidget(card, 1);
  }
  body->addLayout(row);

  footer->addStretch(1);
  cont = primary(QStringLiteral("Continue"));
  // Keeps Continue from accepting the dialog while selected_type is empty; _pick enables it.
  cont->setEnabled(false);
  cont->setDefault(true);
  connect(cont, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(cont);
}

void KeyboardSelectionDialog::_pick(const QString& key) {
  selected_type = key;
  // Sets every card from the key, so the two behave as a radio pair and a second click on the
  // picked card leaves it checked.
  for (const auto& [k, card] : _cards) card->setChecked(k == key);
  cont->setEnabled(true);
}

namespace detail {

KeyboardConfirmDialog::KeyboardConfirmDialog(const QString& title, const QString& lead, const QString& tip,
                                             QWidget* parent)
    : GlassDialog(parent, title, lead, 560, QStringLiteral("green"), QString(), kStep, false, false) {
  setWindowTitle(kWindowTitle);
  body->addWidget(new onboarding_ui::InfoRow(QStringLiteral("\u2192"), QStringLiteral("Want to customize them?"), tip));

  back_btn = onboarding_ui::button(QStringLiteral("Go Back"));
  // 0 is QDialog::Rejected, which sends show_keyboard_selection_dialog round its loop to a new
  // choice.
  connect(back_btn, &QPushButton::clicked, this, [this] { done(0); });
  footer->addWidget(back_btn);
  footer->addStretch(1);
  editor_btn = onboarding_ui::button(QStringLiteral("Open Hotkey Editor"), false, QStringLiteral("green"), 36, 150);
  connect(editor_btn, &QPushButton::clicked, this, &KeyboardConfirmDialog::_open_editor);
  footer->addWidget(editor_btn);
  cont = primary(QStringLiteral("Continue"));
  cont->setDefault(true);
  connect(cont, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(cont);
}

void KeyboardConfirmDialog::_open_editor() {
  // This runs as a slot, and Qt does not support exceptions passing through its event loop, so
  // they end here and the dialog stays open.
  try {
    hotkey_editor_qt::show_hotkey_editor_qt(this, true);
  } catch (...) {
    say("Could not launch hotkey editor: " + common::current_exception_message());
  }
}

}  // namespace detail

FullKeyboardDialog::FullKeyboardDialog(const std::filesystem::path&, QWidget* parent)
    : KeyboardConfirmDialog(QStringLiteral("Full Keyboard Ready"),
                            QStringLiteral("Your default hotkeys use the NumPad, so there's nothing to remap."), kTip,
                            parent) {}

TKLRemapDialog::TKLRemapDialog(const std::filesystem::path&, QWidget* parent)
    : KeyboardConfirmDialog(
          QStringLiteral("Compact Layout Applied"),
          QStringLiteral("TKL hotkey defaults are in place. NumPad hotkeys have been moved to standard keys."), kTip,
          parent) {}

void show_keyboard_selection_dialog(const std::filesystem::path& appdir, QWidget* parent) {
  // Whether a compact choice earlier in this step wrote its map: a later Full choice then
  // writes the full map in its place, so the hotkeys in force are always the chosen layout's.
  bool compact_map_written = false;
  for (;;) {
    auto* choice = new KeyboardSelectionDialog(appdir, parent);
    QPointer<KeyboardSelectionDialog> guard(choice);
    const int picked = choice->exec();
    // Read before the delete below. If the parent took the dialog along, the guard is null, which
    // counts as no pick and ends the step.
    const std::optional<QString> type = guard ? guard->selected_type : std::nullopt;
    delete guard.data();
    if (picked != QDialog::Accepted || !type) return;

    if (*type == QLatin1String("FULL")) {
      try {
        // Before the confirmation, as for the compact layout: its hotkey editor shows them.
        if (compact_map_written) {
          // Reached by picking TKL, going back, then picking FULL. The flag is cleared only after
          // both saves return, so if one throws, a later Full choice tries again.
          hotkey_config::save_keyboard_layout("full");
          hotkey_config::save_hotkeys(hotkey_config::DEFAULT_HOTKEYS);
          compact_map_written = false;
        }
      } catch (...) {
        say(common::current_exception_message());
      }
      if (run(new FullKeyboardDialog(appdir, parent)) != QDialog::Accepted) continue;
      try {
        // Without an earlier compact choice this is the first write on the full path, and the
        // stored hotkeys are left as they were.
        hotkey_config::save_keyboard_layout("full");
      } catch (...) {
        say(common::current_exception_message());
      }
      return;
    }
    try {
      hotkey_config::save_keyboard_layout("tkl");
      hotkey_config::save_hotkeys(hotkey_config::DEFAULT_HOTKEYS_TKL);
      // Set only when neither save threw. Going back does not undo the map, so the flag must
      // outlive this turn of the loop.
      compact_map_written = true;
    } catch (...) {
      say(common::current_exception_message());
    }
    if (run(new TKLRemapDialog(appdir, parent)) == QDialog::Accepted) return;
  }
}

}  // namespace vorlix::quick_start_guide_qt
