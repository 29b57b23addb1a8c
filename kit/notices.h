// The main window's notices: one-button notices (info, warning, critical), the yes/no
// question, the notice builder for callers that wire their own buttons, and the rule that
// only one dialog of a window title is open at a time. GUI thread only: callers on other
// threads hand the call over first.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "kit/popup_kit.h"

class QWidget;

namespace vorlix::vorlix_gui_qt {

// True when a visible top-level dialog has exactly this window title (letter case counts);
// that dialog is then activated and raised. False without an application object.
bool _popup_already_open(const QString& title);

using Notice = std::pair<popup_kit::NoticeDialog*, std::vector<popup_kit::detail::Cta*>>;

// A new notice, not shown, with its buttons in the given order; none is connected. The
// caller owns the dialog (its parent, if given, deletes it at the latest).
Notice _build_notice(QWidget* parent, const QString& title, const QString& message,
                     const QString& accent = QStringLiteral("green"), const QStringList& buttons = {QStringLiteral("OK")},
                     std::optional<int> default_index = 0, const QString& icon = QString());
// The same with a message of the program's own markup.
Notice _build_notice(QWidget* parent, const QString& title, const popup_kit::Markup& message,
                     const QString& accent = QStringLiteral("green"), const QStringList& buttons = {QStringLiteral("OK")},
                     std::optional<int> default_index = 0, const QString& icon = QString());

// A one-button ("OK") notice in the accent, or only the open dialog of that title raised.
// Blocking: runs until the notice is closed. Otherwise it is shown and kept in
// OPEN_POPUPS() until it finishes (then deleted), and the call returns at once.
void _show_notice(QWidget* parent, const QString& title, const QString& message, const QString& accent,
                  bool block = false);

void show_info_dialog(QWidget* parent, const QString& title, const QString& message, bool block = false);
void show_warning_dialog(QWidget* parent, const QString& title, const QString& message, bool block = false);
void show_critical_dialog(QWidget* parent, const QString& title, const QString& message, bool block = false);

inline const QString kNotSavedTitle = QStringLiteral("Settings Not Saved");

// The warning kNotSavedTitle: a change could not be written to the file named
// `file_name` for the writer's reason `why`; `fate` says what becomes of the change (empty:
// it holds until Vorlix closes and the file keeps what it held). Not blocking.
void show_settings_not_saved(QWidget* parent, const QString& file_name, const QString& why,
                             const QString& fate = QString());
// A settings window that saves only when its file takes the change could not write
// `file_name` for the writer's reason `why`: logs "[SETTINGS] Could not save <file_name>:
// <why>" and shows the notice, saying that nothing was changed and the window stays open.
void show_window_settings_not_saved(QWidget* parent, const QString& file_name, const std::string& why);

// "No" (the default, also Enter) and "Yes"; true only for "Yes". False at once when a
// dialog of the title is open already.
bool show_question_dialog(QWidget* parent, const QString& title, const QString& message);

}  // namespace vorlix::vorlix_gui_qt
