// The main window's notices on the pop-up kit's notice dialog.
#include "kit/notices.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QDialog>

#include "app/main_script.h"
#include "common/print_line.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Puts up the main window's notices and keeps a second dialog of the same title from opening.
// _show_notice and show_question_dialog first ask _popup_already_open, then build the dialog
// through _build_notice and connect its buttons. Blocking calls own the dialog through a
// unique_ptr, while the others enter it in OPEN_POPUPS and rely on its signals to remove it. The
// info, warning and critical helpers only choose the accent.
void forget_popup(QDialog* dlg) {
  auto& open = detail::OPEN_POPUPS();
  open.erase(std::remove(open.begin(), open.end(), dlg), open.end());
}

}  // namespace

bool _popup_already_open(const QString& title) {
  if (!QApplication::instance()) return false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dlg = qobject_cast<QDialog*>(w);
    // Hidden dialogs do not count, so a notice that has finished but still awaits deletion does
    // not hold back a new one. Any visible QDialog with the title does, not just a notice.
    if (!dlg || !dlg->isVisible() || dlg->windowTitle() != title) continue;
    dlg->activateWindow();
    dlg->raise();
    return true;
  }
  return false;
}

namespace {

// The message type selects the NoticeDialog constructor: a QString is escaped, a Markup is kept as
// it is. The returned button pointers belong to the dialog and are valid as long as it lives.
template <class Message>
Notice build_notice(QWidget* parent, const QString& title, const Message& message, const QString& accent,
                    const QStringList& buttons, std::optional<int> default_index, const QString& icon) {
  auto* dlg = new popup_kit::NoticeDialog(parent, title, message,
                                          {.accent = accent, .icon = icon, .buttons = buttons,
                                           .default_index = default_index});
  return {dlg, dlg->buttons};
}

}  // namespace

Notice _build_notice(QWidget* parent, const QString& title, const QString& message, const QString& accent,
                     const QStringList& buttons, std::optional<int> default_index, const QString& icon) {
  return build_notice(parent, title, message, accent, buttons, default_index, icon);
}

Notice _build_notice(QWidget* parent, const QString& title, const popup_kit::Markup& message, const QString& accent,
                     const QStringList& buttons, std::optional<int> default_index, const QString& icon) {
  return build_notice(parent, title, message, accent, buttons, default_index, icon);
}

void _show_notice(QWidget* parent, const QString& title, const QString& message, const QString& accent, bool block) {
  // The new message is dropped in this case, and even a blocking call returns without waiting.
  if (_popup_already_open(title)) return;
  auto [dlg, buttons] = _build_notice(parent, title, message, accent);
  QObject::connect(buttons.front(), &QPushButton::clicked, dlg, &QDialog::accept);
  if (block) {
    std::unique_ptr<QDialog> owned(dlg);
    dlg->exec();
    return;
  }
  detail::OPEN_POPUPS().push_back(dlg);
  // However it ends, the notice leaves the list and goes; a parent that dies first takes
  // it along, and the list forgets it then too.
  QObject::connect(dlg, &QDialog::finished, dlg, [dlg] {
    forget_popup(dlg);
    // Deletion is deferred because this runs inside a signal of the dialog itself.
    dlg->deleteLater();
  });
  // By now the QDialog part is already gone, so the pointer may be compared but not dereferenced.
  // After a normal finish the entry has been removed before and this finds nothing.
  QObject::connect(dlg, &QObject::destroyed, [dlg] { forget_popup(dlg); });
  // Returns at once, yet the constructor made the dialog modal, so it still holds input back from
  // the other windows.
  dlg->show();
}

void show_info_dialog(QWidget* parent, const QString& title, const QString& message, bool block) {
  _show_notice(parent, title, message, QStringLiteral("green"), block);
}

void show_warning_dialog(QWidget* parent, const QString& title, const QString& message, bool block) {
  _show_notice(parent, title, message, QStringLiteral("amber"), block);
}

void show_settings_not_saved(QWidget* parent, const QString& file_name, const QString& why, const QString& fate) {
  const QString last =
      fate.isEmpty()
          ? QStringLiteral("The change holds until Vorlix closes; %1 keeps what it held before.").arg(file_name)
          : fate;
  // One arg() call with all three texts fills the places in a single pass, so a "%3" inside `why`
  // stays as it stands; chained calls would replace it.
  show_warning_dialog(parent, kNotSavedTitle,
                      QStringLiteral("Your change could not be saved to %1.\n\nReason: %2\n\n%3").arg(file_name, why, last));
}

void show_window_settings_not_saved(QWidget* parent, const QString& file_name, const std::string& why) {
  common::print_line("[SETTINGS] Could not save " + file_name.toStdString() + ": " + why);
  show_settings_not_saved(parent, file_name, QString::fromStdString(why),
                          QStringLiteral("Nothing was changed. Save again once the file can be written, or Cancel to "
                                         "keep the settings as they were."));
}

void show_critical_dialog(QWidget* parent, const QString& title, const QString& message, bool block) {
  _show_notice(parent, title, message, QStringLiteral("red"), block);
}

bool show_question_dialog(QWidget* parent, const QString& title, const QString& message) {
  if (_popup_already_open(title)) return false;
  auto [dlg, buttons] = _build_notice(parent, title, message, QStringLiteral("green"),
                                      {QStringLiteral("No"), QStringLiteral("Yes")}, 0, QStringLiteral("?"));
  // Deletes the dialog on return; its destructor also takes it off the parent's list of children,
  // so the parent does not delete it again.
  std::unique_ptr<QDialog> owned(dlg);
  QObject::connect(buttons[0], &QPushButton::clicked, dlg, &QDialog::reject);
  QObject::connect(buttons[1], &QPushButton::clicked, dlg, &QDialog::accept);
  return dlg->exec() == QDialog::Accepted;
}

}  // namespace vorlix::vorlix_gui_qt
