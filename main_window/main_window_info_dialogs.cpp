// The two explanations that come back until the user ticks their box: the Console tab's
// and auto-trim's, with the auto-trim switch and its button looks.
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/palette.h"
#include "common/truthy.h"
#include "dialogs/web_addresses.h"
#include "main_window/controls/auto_trim_button.h"
#include "kit/glass_dialog.h"
#include "main_window/home/suppress_warnings.h"
#include "main_window/main_window.h"
#include "platform/shell.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Builds two modal dialogs out of style-sheeted labels and runs the auto-trim switch, with the
// config store as the shared state. A toggle writes auto_trim_enabled, redraws the button from
// what the store then holds, logs the outcome and, when the switch is now on, opens the
// explanation unless auto_trim_info_shown is truthy. The console explanation does not look at its
// own flag, so its caller decides whether it appears. The two record their tick differently: one
// inside its button's handler, the other after exec returns.
constexpr std::pair<const char*, const char*> kConsoleControls[] = {
    {"Auto-scroll", "Keeps the newest line in view. Switch it off to read back through the log."},
    {"Copy", "Copies the whole log to your clipboard."},
    {"Save to File", "Saves the whole log as a .log file."},
    {"Clear", "Empties the console view. Saved log files are not deleted."},
};

// The label comes back without a parent; adding it to an installed layout hands it to that
// layout's widget, which then deletes it. Wrapping is off unless asked for.
QLabel* styled_label(const QString& text, const QString& qss, bool wrap = false) {
  auto* label = new QLabel(text);
  label->setStyleSheet(qss);
  label->setWordWrap(wrap);
  return label;
}

// Also returned without a parent, so the caller must place it in a layout.
QFrame* separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("background: #1e1e1e; border: none; max-height: 1px;"));
  return line;
}

// The auto-trim button's style sheet for either state.
QString auto_trim_button_qss(bool on) {
  // The radius is filled in here, so the finished fragment can go in as %2 below. The two-argument
  // arg() replaces %1 and %2 in one pass and does not search the inserted text again.
  const QString shared = QStringLiteral("border-radius: %1px; padding: 8px 10px; font-weight: bold; font-size: 10px;")
                             .arg(GLASS_BTN_RADIUS);
  if (on)
    return QStringLiteral(
               "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(57,255,20,34), "
               "stop:1 rgba(57,255,20,78)); color: %1; border: 1px solid rgba(57,255,20,215); %2 }"
               "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(57,255,20,50), "
               "stop:1 rgba(57,255,20,98)); border: 1px solid %1; }"
               "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(0,0,0,90), "
               "stop:1 rgba(57,255,20,40)); }")
        .arg(QLatin1String(ACCENT_GREEN), shared);
  // In the off look green shows only in the hover border, while the on look is green throughout.
  return QStringLiteral(
             "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,13), "
             "stop:1 rgba(255,255,255,8)); color: %1; border: 1px solid rgba(255,255,255,20); %2 }"
             "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,24), "
             "stop:1 rgba(255,255,255,16)); border: 1px solid rgba(57,255,20,160); }"
             "QPushButton:pressed { background: rgba(0,0,0,95); }")
      .arg(QLatin1String(TEXT_PRIMARY), shared);
}

}  // namespace

// Blocks in exec until the dialog closes. The dialog is a local object, so its rows, card and
// buttons go when this method returns.
void MainWindow::_show_console_info_dialog() {
  GlassDialog dlg(this, QStringLiteral("CONSOLE"), QStringLiteral("A live log of everything Vorlix is doing."), 500);
  const QString secondary = QLatin1String(TEXT_SECONDARY);
  const QString green = QLatin1String(ACCENT_GREEN);
  for (const auto& [chip_text, description] : kConsoleControls) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* chip = styled_label(QString::fromUtf8(chip_text),
                              QStringLiteral("color: %1; font-size: 11px; font-weight: 600; background: rgba(255,255,255,12); "
                                             "border: 1px solid rgba(255,255,255,26); border-radius: 5px;")
                                  .arg(QLatin1String(TEXT_PRIMARY)));
    // Every chip has the same width, so the descriptions start at one left edge.
    chip->setFixedSize(98, 26);
    chip->setAlignment(Qt::AlignCenter);
    // Pinned to the top, so the chip stays beside the first line when its description wraps to
    // several.
    row->addWidget(chip, 0, Qt::AlignTop);
    auto* text = styled_label(QString::fromUtf8(description), QStringLiteral("color: %1; font-size: 12px;").arg(secondary), true);
    // Matches the chip's height of 26, so a one-line description is centred level with the chip's
    // text.
    text->setMinimumHeight(26);
    row->addWidget(text, 1);
    dlg.body->addLayout(row);
  }

  dlg.body->addSpacing(4);
  auto* card = new QFrame;
  // QLabel derives from QFrame, so this selector also matches the labels inside the card. That is
  // why each of them sets a transparent background and no border; without it each would draw a
  // tinted box of its own.
  card->setStyleSheet(QStringLiteral(
      "QFrame { background: rgba(57,255,20,0.06); border: 1px solid rgba(57,255,20,0.22); border-radius: 5px; }"));
  auto* card_layout = new QVBoxLayout(card);
  card_layout->setContentsMargins(14, 11, 14, 12);
  card_layout->setSpacing(3);
  card_layout->addWidget(styled_label(
      QStringLiteral("Something not working?"),
      QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: transparent; border: none;").arg(green)));
  // Only the ways of asking that this build names: the community, the support address.
  const web_addresses::Addresses addresses = web_addresses::current();
  // Grows to one of four endings: empty, " on Discord", " at" plus the mail link, or " on Discord
  // or at" plus the mail link. An empty one selects the other help sentence below.
  QString where;
  if (!addresses.community.isEmpty()) where = QStringLiteral(" on Discord");
  if (!addresses.support_email.isEmpty())
    where += (where.isEmpty() ? QStringLiteral(" at ") : QStringLiteral(" or at ")) +
             QStringLiteral("<a href=\"mailto:%1\" style=\"color: %2;\">%1</a>").arg(addresses.support_email, green);
  // A build that names no way of asking asks for no support request: the log is the user's
  // own record of what happened.
  auto* help = styled_label(
      where.isEmpty() ? QStringLiteral("Copy or save the log: it tells what Vorlix did and what went wrong.")
                      : QStringLiteral("Copy or save the log and include it with your support request") + where,
      QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;").arg(secondary), true);
  // Rich text turns the mailto anchor into a link. The label is not told to open links itself, so
  // a click arrives as linkActivated and the handler below must pass it on.
  help->setTextFormat(Qt::RichText);
  // The link goes to the desktop's mail program; nothing else in the text is openable.
  connect(help, &QLabel::linkActivated, help, [](const QString& link) { platform::shell::open_url(link); });
  card_layout->addWidget(help);
  dlg.body->addWidget(card);

  auto* dont_show = new GlassCheckBox(QStringLiteral("Don't show again"));
  auto* got_it = GlassDialog::button(QStringLiteral("Got it"), true);
  dlg.footer->addWidget(dont_show);
  dlg.footer->addStretch();
  dlg.footer->addWidget(got_it);
  // With the box ticked, write_one is tried first and the config flag is set only if it returns
  // false; unticked, neither is touched. The tick is recorded by this button alone, so closing the
  // dialog another way saves nothing. Capturing dlg by reference works because exec below keeps
  // this frame alive while the button can be clicked.
  connect(got_it, &QPushButton::clicked, &dlg, [this, &dlg, dont_show] {
    if (dont_show->isChecked() && !suppress_warnings::write_one("Console_Info")) cfg->set("console_info_shown", true);
    dlg.accept();
  });
  dlg.exec();
}

// Flips the stored value as truthy() reads it. A missing key counts as off, so the first toggle
// writes true, logs "enabled" and may open the explanation.
void MainWindow::_toggle_auto_trim() {
  // Refused by the store (a backup import runs): the button keeps showing what it holds.
  const bool taken = cfg->set("auto_trim_enabled", !common::truthy(cfg->get("auto_trim_enabled", false)));
  // Runs before the early return, so the button is redrawn after a refused write too.
  _update_auto_trim_button();
  if (!taken) return;
  // Read back instead of reusing the value just written, so the log line and the dialog follow
  // what the store holds.
  const bool on = common::truthy(cfg->get("auto_trim_enabled", false));
  console_log(QStringLiteral("[AUTO-TRIM] Auto-trim ") + (on ? QStringLiteral("enabled") : QStringLiteral("disabled")));
  // Comes last because the dialog blocks: the button and the log line are already up to date while
  // it is open. Switching off never opens it.
  if (on && !common::truthy(cfg->get("auto_trim_info_shown", false))) _show_auto_trim_info();
}

// Takes the state from the store and not from an argument, so it can be called at any time. State,
// text and style sheet are set together; changing one alone would leave the button contradicting
// itself.
void MainWindow::_update_auto_trim_button() {
  if (!auto_trim_btn) return;
  const bool on = common::truthy(cfg->get("auto_trim_enabled", false));
  auto_trim_btn->set_enabled_state(on);
  auto_trim_btn->setText(on ? QStringLiteral("Auto-Trim: ON") : QStringLiteral("Auto-Trim: OFF"));
  auto_trim_btn->setStyleSheet(auto_trim_button_qss(on));
}

void MainWindow::_show_auto_trim_info() {
  // Stops a second copy from opening while the first is still up.
  if (_is_dialog_open(QStringLiteral("Auto-Trim Information"))) return;
  auto* dlg = new GlassDialog(this, QStringLiteral("AUTO-TRIM ENABLED"),
                              QStringLiteral("Silence is now removed from your captured clips."), 500,
                              QStringLiteral("green"), QStringLiteral("AUTO-TRIM"), QStringLiteral("i"));
  // The same text that the check at the top passes to _is_dialog_open, and not the heading the
  // dialog shows; change both together.
  dlg->setWindowTitle(QStringLiteral("Auto-Trim Information"));
  dlg->body->setSpacing(10);
  const QString heading_qss = QStringLiteral("color: %1; font-size: 12px; font-weight: bold;").arg(QLatin1String(TEXT_PRIMARY));
  const QString text_qss = QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(TEXT_SECONDARY));
  auto heading = [&](const char* t) { dlg->body->addWidget(styled_label(QString::fromUtf8(t), heading_qss)); };
  // A dialog window does not grow for wrapped text by itself: each text asks for the height
  // its lines need at the body's width.
  auto text = [&](const QString& t) {
    // The order matters: ensurePolished applies the style sheet's font, and only then does
    // heightForWidth measure with the 11px text. The width is 500 - 2 * 32 = 436, the dialog's
    // width less 32 on each side, so a new dialog width must be repeated here.
    QLabel* label = styled_label(t, text_qss, true);
    label->ensurePolished();
    label->setMinimumHeight(label->heightForWidth(500 - 2 * 32));
    dlg->body->addWidget(label);
  };

  heading("What does Auto-Trim do?");
  text(QStringLiteral("Auto-Trim automatically removes silence from your captured audio clips, making them cleaner "
                      "and more concise."));
  dlg->body->addWidget(separator());
  heading("How to configure:");
  // The line breaks are kept, so the measured height covers at least three lines.
  text(QStringLiteral("Adjust silence threshold (how quiet is 'silence')\n"
                      "Choose trim mode (edges only or all silence)\n"
                      "Set pause duration between speech segments"));
  // Added directly, because a single line that does not wrap needs no measured height.
  dlg->body->addWidget(styled_label(QStringLiteral("Go to: Preferences \u2192 Auto-Trim Settings"),
                                    QStringLiteral("color: %1; font-size: 11px; font-weight: bold;").arg(QLatin1String(ACCENT_GREEN))));
  dlg->body->addWidget(separator());
  heading("Not working as expected?");
  text(QStringLiteral("You can turn Auto-Trim off anytime by clicking the button again, or adjust the settings to "
                      "better suit your needs."));
  dlg->body->addWidget(separator());
  auto* dont_show = new GlassCheckBox(QStringLiteral("Don't show this message again"));
  dlg->body->addWidget(dont_show);

  auto* got_it = GlassDialog::button(QStringLiteral("Got it!"), true);
  dlg->footer->addStretch();
  dlg->footer->addWidget(got_it);
  connect(got_it, &QPushButton::clicked, dlg, &QDialog::accept);
  // Listed before exec, which blocks; listing it afterwards would leave it out of open_dialogs for
  // its whole time on screen.
  open_dialogs.emplace_back(dlg);

  // The window's own closing may take the dialog away while it runs.
  QPointer<GlassDialog> alive(dlg);
  // The check box is the dialog's child and is destroyed with it, so it needs a guarded pointer
  // too. If both have gone, nothing is saved and nothing is deleted below.
  QPointer<GlassCheckBox> tick(dont_show);
  dlg->exec();
  // However it closed: the tick alone decides.
  if (tick && tick->isChecked()) cfg->set("auto_trim_info_shown", true);
  // Deletion waits for the event loop, so the dialog is not destroyed inside its own call chain.
  if (alive) alive->deleteLater();
}

}  // namespace vorlix::vorlix_gui_qt
