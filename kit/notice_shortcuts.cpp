// One-call notices and the yes/no question.
#include "kit/notice_dialog.h"

namespace vorlix::popup_kit {

// Builds a NoticeDialog on the stack, connects its buttons and blocks in exec until the user
// answers. The four one-button helpers differ in accent and icon and share _run, while question
// adds a second button and turns the result into a bool. confirm and replace_newer_recording go
// through question. Messages are passed as plain QString, so the dialog escapes them.
void _run(QWidget* parent, const QString& title, const QString& message, const QString& accent, const QString& icon,
          const NoticeArgs& args) {
  NoticeDialog dlg(parent, title, message,
                   {.accent = accent, .icon = icon, .buttons = {args.button}, .items = args.items,
                    .heading = args.heading, .kicker = args.kicker});
  QObject::connect(dlg.buttons.front(), &QPushButton::clicked, &dlg, &QDialog::accept);
  dlg.exec();
}

void success(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args) {
  _run(parent, title, message, QStringLiteral("green"), QStringLiteral("tick"), args);
}

// _panel has no "i" marker, so any items of this notice are marked with dots.
void info(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args) {
  _run(parent, title, message, QStringLiteral("green"), QStringLiteral("i"), args);
}

void warning(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args) {
  _run(parent, title, message, QStringLiteral("amber"), QStringLiteral("!"), args);
}

void critical(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args) {
  _run(parent, title, message, QStringLiteral("red"), QStringLiteral("x"), args);
}

bool question(QWidget* parent, const QString& title, const QString& message, const QuestionArgs& args) {
  // The order {no, yes} is tied to the indices below: buttons[0] rejects and buttons[1] accepts.
  // Swapping the labels alone would invert the answer.
  NoticeDialog dlg(parent, title, message,
                   {.accent = args.accent, .icon = QStringLiteral("?"), .buttons = {args.no, args.yes},
                    .items = args.items, .heading = args.heading, .default_index = 0});
  QObject::connect(dlg.buttons[0], &QPushButton::clicked, &dlg, &QDialog::reject);
  QObject::connect(dlg.buttons[1], &QPushButton::clicked, &dlg, &QDialog::accept);
  return dlg.exec() == QDialog::Accepted;
}

bool confirm(QWidget* parent, const QString& title, const QString& message, const QuestionArgs& args) {
  return question(parent, title, message, args);
}

bool replace_newer_recording(QWidget* parent, const QString& where, bool was_empty) {
  QuestionArgs ask;
  ask.yes = QStringLiteral("Replace");
  ask.no = QStringLiteral("Keep");
  ask.accent = QStringLiteral("amber");
  const QString what = was_empty ? QStringLiteral("%1 now holds a recording made after you chose it.")
                                 : QStringLiteral("%1 got a new recording after you opened this window.");
  // The blank line makes split_message put the sentence about the slot under the title and the
  // question into the panel. With "Slot 1" and was_empty true, the first part reads "Slot 1 now
  // holds a recording made after you chose it."
  return question(parent, QStringLiteral("Newer Recording"),
                  what.arg(where) + QStringLiteral("\n\nReplace it, or keep the new recording?"), ask);
}

}  // namespace vorlix::popup_kit
