// The selection pop-up, the sheet windows, the main window's glass dialog in its four
// header cases and its choice pop-up.
#include <memory>

#include <QLabel>
#include <QVBoxLayout>

#include "kit/popup_kit.h"
#include "main_window/glass/choice_row.h"
#include "kit/glass_dialog.h"
#include "screenshots/shots.h"

namespace kit = vorlix::popup_kit;
namespace gui = vorlix::vorlix_gui_qt;
using namespace vorlix::screenshots;

namespace {

// The entries are read by position: value, label, description, then a badge such as "safe". Later
// entries may be left out, as in the second option here.
const std::vector<kit::SelectOption> IMPORT_MODES = {
    {QStringLiteral("merge"), QStringLiteral("Merge"),
     QStringLiteral("Adds the backup's clips, profiles and favorites to what you have; nothing of yours is removed."),
     QStringLiteral("safe")},
    {QStringLiteral("overwrite"), QStringLiteral("Overwrite"),
     QStringLiteral("Replaces your clips, profiles and settings with the backup's.")},
};

// The empty string in "Profiles" holds the description's place, so that "new" lands in the fourth
// position as a badge and not in the third as a description.
const std::vector<kit::SelectOption> PARTS = {
    {QStringLiteral("clips"), QStringLiteral("Clips")},
    {QStringLiteral("profiles"), QStringLiteral("Profiles"), QString(), QStringLiteral("new")},
    {QStringLiteral("hotkeys"), QStringLiteral("Hotkeys")},
    {QStringLiteral("settings"), QStringLiteral("Settings")},
};

// The sample window is held until the function returns, so it is still alive while `over_parent`
// draws the dialog on it. The returned image is a value of its own and does not depend on either
// window.
QImage select(const QString& title, const QString& subtitle, const std::vector<kit::SelectOption>& options,
              const kit::SelectOptions& opts) {
  std::unique_ptr<QWidget> parent(sample_window());
  auto* dlg = new kit::SelectDialog(parent.get(), title, subtitle, options, opts);
  return over_parent(parent.get(), dlg);
}

// `fill` runs after the dialog is built and before it is drawn, so whatever it adds to `body` and
// `footer` is in the picture. It is called without a check, so callers must pass a real function.
QImage glass(const QString& title, const QString& subtitle, int width, const QString& accent, const QString& kicker,
             const QString& icon, const std::function<void(gui::GlassDialog*)>& fill) {
  std::unique_ptr<QWidget> parent(sample_window());
  auto* dlg = new gui::GlassDialog(parent.get(), title, subtitle, width, accent, kicker, icon);
  fill(dlg);
  return over_parent(parent.get(), dlg);
}

// The label has no parent when it is returned; the layout it is added to gives it one. Word wrap
// lets a long sentence break within the dialog's width instead of asking for more room.
QLabel* body_text(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: #c8ccc8; font-size: 13px;"));
  return l;
}

// A tool window with a layout and a look of its own, turned into a sheet when shown.
class ToolWindow : public kit::SheetFrame<QDialog> {
 public:
  // Sets up only an ordinary layout, style sheet and size, as a tool window would. Nothing here
  // asks for the sheet look, which is left to the base class.
  ToolWindow() {
    setWindowTitle(QStringLiteral("Favorites"));
    setStyleSheet(QStringLiteral("QLabel { color: #e8e8e8; font-size: 13px; }"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(28, 48, 28, 28);
    lay->addWidget(kit::logo_title(QStringLiteral("Favorites")));
    for (int i = 1; i <= 3; ++i) lay->addWidget(new QLabel(QStringLiteral("Slot %1: favorite clip").arg(i)));
    // Takes up the spare height, so the title and the three rows stay together at the top of the
    // 420 px window.
    lay->addStretch();
    resize(520, 420);
  }
};

const Register dialog_shots([](const Register::Add& add) {
  add("kit_select_single", [] {
    // Only the button text is set; the remaining fields of the options, `multi` and `selected`
    // among them, keep their defaults.
    return select(QStringLiteral("IMPORT MODE"), QStringLiteral("How should the backup be added to your current data?"),
                  IMPORT_MODES, {.ok_text = QStringLiteral("Import")});
  });
  add("kit_select_single_no_descriptions", [] {
    // Each option has just a value and a label. The preselected one is named by its value "30",
    // not by its label "30 seconds".
    return select(QStringLiteral("Capture length"), QString(),
                  {{QStringLiteral("15"), QStringLiteral("15 seconds")},
                   {QStringLiteral("30"), QStringLiteral("30 seconds")},
                   {QStringLiteral("60"), QStringLiteral("60 seconds")}},
                  {.selected = {QStringLiteral("30")}, .accent = QStringLiteral("amber")});
  });
  add("kit_select_multi", [] {
    // A copy, since PARTS is constant and the shot without descriptions uses it as it stands.
    std::vector<kit::SelectOption> with_desc = PARTS;
    // Appending works as "set the description" only for options with exactly two entries, where
    // the text lands in third place. "Clips" and "Hotkeys" qualify; "Profiles" already has four
    // entries, so an appended text would land fifth. "Settings" is left without a description, so
    // the picture mixes both kinds of row.
    with_desc[0].append(QStringLiteral("Every recording in the ten slots"));
    with_desc[2].append(QStringLiteral("Capture, play and stop keys"));
    return select(QStringLiteral("What to export"), QStringLiteral("Pick the parts the backup holds."), with_desc,
                  {.multi = true, .selected = {QStringLiteral("clips"), QStringLiteral("hotkeys")}});
  });
  add("kit_select_multi_no_descriptions", [] {
    // With no `selected` given, this multiple choice is drawn with its default selection.
    return select(QStringLiteral("What to clear"), QString(), PARTS,
                  {.multi = true, .accent = QStringLiteral("red")});
  });
  add("kit_sheet_dialog", [] {
    std::unique_ptr<QWidget> parent(sample_window());
    auto* dlg = new kit::SheetDialog(parent.get(), QStringLiteral("green"), true, true, QStringLiteral("Changelog"));
    dlg->setFixedSize(560, 420);
    dlg->content->addWidget(kit::sheet_header(QStringLiteral("What's new"),
                                              {.subtitle = QStringLiteral("Version 1.2.1"), .kicker = QStringLiteral("update")}));
    auto* body = new QLabel(QStringLiteral("\u2022 Clips keep their trim when moved\n\u2022 The overlay follows the game"));
    body->setStyleSheet(QStringLiteral("color: #c8ccc8; font-size: 13px; padding: 0 32px;"));
    dlg->content->addWidget(body);
    // Takes up the height left in the fixed 420 px, which keeps the button row at the bottom edge.
    dlg->content->addStretch();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(32, 0, 32, 28);
    // The stretch comes before the button and so pushes it to the right.
    row->addStretch();
    row->addWidget(kit::cta(QStringLiteral("Got it")));
    dlg->content->addLayout(row);
    return over_parent(parent.get(), dlg);
  });
  add("kit_sheet_frame_tool_window", [] {
    // This window stands alone on the stack without a parent, so it goes to `render_window` and
    // not to `over_parent`.
    ToolWindow w;
    return render_window(&w);
  });
  // This shot and the next three cover the pairings of icon and kicker: icon alone, both, neither,
  // and kicker alone. An argument left out is passed as an empty QString.
  add("glass_dialog_emblem_default_kicker", [] {
    return glass(QStringLiteral("DEFAULTS RESTORED"), QStringLiteral("Engine settings are back to their defaults."), 440,
                 QStringLiteral("green"), QString(), QStringLiteral("tick"), [](gui::GlassDialog* d) {
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("OK"), true));
                 });
  });
  add("glass_dialog_emblem_kicker", [] {
    return glass(QStringLiteral("AUTO-TRIM ENABLED"), QString(), 500, QStringLiteral("green"),
                 QStringLiteral("auto-trim"), QStringLiteral("i"), [](gui::GlassDialog* d) {
                   d->body->addWidget(body_text(QStringLiteral("Silence at the start and end of new clips is cut away.")));
                   d->footer->addWidget(new gui::GlassCheckBox(QStringLiteral("Don't show this again")));
                   // The stretch sits between the two, so the check box stays on the left and the
                   // button on the right.
                   d->footer->addStretch();
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("Got it!"), true));
                 });
  });
  add("glass_dialog_logo", [] {
    return glass(QStringLiteral("ALL HOTKEYS"), QString(), 500, QStringLiteral("green"), QString(), QString(),
                 [](gui::GlassDialog* d) {
                   // The line breaks in the text make three lines, on top of any that word wrap
                   // adds.
                   d->body->addWidget(body_text(QStringLiteral("Num +  capture the last 30 seconds\nEnter  play\nEnd  stop")));
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("Configure Hotkeys")));
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("Close"), true));
                 });
  });
  add("glass_dialog_logo_kicker_choices", [] {
    return glass(QStringLiteral("RESET / CLEAR DATA"), QStringLiteral("Pick what to reset. This cannot be undone."), 500,
                 QStringLiteral("red"), QStringLiteral("choose any"), QString(), [](gui::GlassDialog* d) {
                   const char* rows[][2] = {{"Settings", "Every setting back to its default"},
                                            {"Hotkeys", "The default keys"},
                                            {"Recordings", ""}};
                   // `r` must stay a reference, because the check below compares addresses. A copy
                   // would have an address of its own and no row would be ticked.
                   for (const auto& r : rows) {
                     // The same text serves as the first two arguments. "Recordings" passes an
                     // empty third one, so the shot also covers a row without a description.
                     auto* row = new gui::detail::ChoiceRow(QString::fromLatin1(r[0]), QString::fromLatin1(r[0]),
                                                            QString::fromLatin1(r[1]), true, nullptr, QStringLiteral("red"));
                     // True just for the second row: "Hotkeys" is ticked, while "Settings" and
                     // "Recordings" are not.
                     row->set_checked(&r == &rows[1]);
                     d->body->addWidget(row);
                   }
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("Select All")));
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("Cancel")));
                   d->footer->addWidget(gui::GlassDialog::button(QStringLiteral("Reset"), true, QStringLiteral("red")));
                 });
  });
  add("glass_choice_dialog", [] {
    // What show_choice_dialog opens: the selection pop-up with the main window's defaults.
    return select(QStringLiteral("Import Mode"), QStringLiteral("How should the backup be added to your current data?"),
                  {IMPORT_MODES[0].mid(0, 3), IMPORT_MODES[1]}, {.ok_text = QStringLiteral("Import")});
  });
});

}  // namespace
