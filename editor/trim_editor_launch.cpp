// Opening the trim editor and reloading the slot after it saved.
#include "editor/trim_editor_launch.h"

#include <exception>

#include "app/main_script.h"
#include "editor/trim_editor_dialog.h"
#include "engine/slots/slots.h"
#include "kit/popup_kit.h"
#include "kit/notices.h"

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

// The console callback is optional; calling an empty std::function would throw.
void log_line(const TrimLaunchHost& host, const QString& line) {
  if (host.console_log) host.console_log(line);
}

// The first visible editor in the list, found by its title.
QWidget* visible_editor(const std::vector<QPointer<QWidget>>* dialogs) {
  // Entries of destroyed dialogs stay in the list as null pointers and are skipped. The match is
  // by window title, so a title without these words would let a second editor open.
  if (!dialogs) return nullptr;
  for (const QPointer<QWidget>& d : *dialogs)
    if (d && d->windowTitle().contains(QStringLiteral("Trim Editor")) && d->isVisible()) return d;
  return nullptr;
}

}  // namespace

void _open_trim_editor(const TrimLaunchHost& host, int slot) {
  try {
    // The search ignores the slot: a request for slot 3 while slot 1 is being edited raises the
    // editor of slot 1.
    if (QWidget* open = visible_editor(host.open_dialogs)) {
      open->activateWindow();
      open->raise();
      return;
    }
    const fs::path bank = host.bank_dir();
    if (!fs::exists(SlotFiles(bank, slot).recording())) {
      vorlix_gui_qt::show_info_dialog(host.window, QStringLiteral("Empty Slot"),
                                      QStringLiteral("Slot %1 is empty.\n\nRecord something first!").arg(slot));
      return;
    }
    auto* editor =
        new TrimEditorDialog(slot, QString::fromStdString(bank.string()), host.window, host.head_idx);
    // Tested before the backdrop and the list entry exist, so a failed load leaves neither behind.
    if (editor->load_failed) {
      // It showed its own notice and never appears.
      editor->deleteLater();
      return;
    }
    editor->save_refused = host.save_refused;
    editor->setWindowModality(Qt::NonModal);
    QWidget* backdrop = popup_kit::_create_blur_overlay(host.window);
    // Tracks the backdrop weakly, as it may be destroyed before the editor finishes.
    QPointer<QWidget> laid(backdrop);
    // The host is captured by value because the caller's object may be gone by the time the editor
    // closes. Exceptions are swallowed here since they must not travel through Qt's signal
    // delivery, and deleteLater still runs after one.
    QObject::connect(editor, &QDialog::finished, editor, [host, slot, laid, editor](int result) {
      try {
        popup_kit::_remove_overlay(laid);
        _on_trim_editor_closed(host, result, slot);
      } catch (...) {
      }
      // An ended editor is never shown again: its clips and players go with it, and its
      // entry in the list of open dialogs reads as gone.
      editor->deleteLater();
    });
    if (host.open_dialogs) host.open_dialogs->push_back(editor);
    editor->show();
  } catch (const std::exception& e) {
    // A throwing bank_dir or editor constructor ends here, in the log and in a dialog.
    const QString error = QString::fromUtf8(e.what());
    log_line(host, QStringLiteral("[ERROR] Failed to open trim editor: ") + error);
    vorlix_gui_qt::show_critical_dialog(host.window, QStringLiteral("Error"),
                                        QStringLiteral("Failed to open trim editor:\n\n") + error);
  }
}

void _on_trim_editor_closed(const TrimLaunchHost& host, int result, int slot) {
  // Zero is QDialog::Rejected, so a cancelled editor causes no log line and no reload.
  if (result == 0) return;
  log_line(host, QStringLiteral("[TRIM] Trim editor closed for slot %1").arg(slot));
  // A host without this callback counts as one whose engine is not running.
  if (!host.engine_running || !host.engine_running()) return;
  namespace eng = vorlix::vorlix_engine_embeddable;
  try {
    // Recording first, then gain; if the first reload throws, the second is skipped and the error
    // is logged.
    if (host.reload_slot)
      host.reload_slot(slot);
    else
      eng::reload_slot(slot);
    if (host.reload_slot_volume)
      host.reload_slot_volume(slot);
    else
      eng::reload_slot_volume(slot);
  } catch (const std::exception& e) {
    log_line(host, QStringLiteral("[TRIM] Reload error: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace vorlix::trim_editor
