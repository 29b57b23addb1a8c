// Opening the hotkey editor for the active profile, and bringing everything that depends on
// the hotkeys up to date after it saved.
#include <exception>

#include <QDialog>
#include <QTimer>

#include "app/main_script.h"
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"
#include "engine/hotkeys/hotkeys.h"
#include "main_window/feature_dialog_launch.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"

namespace vorlix::vorlix_gui_qt {

void MainWindow::_open_hotkey_editor() {
  const QString title = QStringLiteral("Hotkey Configuration - Profile %1").arg(current_profile.load());
  if (_is_dialog_open(title)) return;

  QDialog* editor = nullptr;
  if (feature_dialogs.hotkey_editor) {
    editor = feature_dialogs.hotkey_editor();
  } else {
    hotkey_editor_qt::ProfileStore store;
    store.get_profile_path = [](int n) { return get_profile_path(n); };
    store.write_profile = &profiles::write_profile_file;
    store.active_profile = [this] { return current_profile.load(); };
    // The import may bring other keys: a later Save of the same keys would put the old ones
    // back over them, so the sentence does not ask for one.
    store.save_refused = [this]() -> std::optional<QString> {
      if (!import_refusal()) return std::nullopt;
      _note_refused_during_import(QStringLiteral("Hotkeys"));
      return QStringLiteral(
          "A backup is being imported, which may replace your hotkeys, so the keys shown here were not saved.\n\n"
          "Once the import is done, close the editor and open it again to edit the hotkeys then in force.");
    };
    editor = new hotkey_editor_qt::HotkeyEditorDialog(this, false, std::move(store));
  }
  if (!editor) return;
  editor->setWindowTitle(title);
  // The backdrop goes before the follow-up work starts.
  show_feature_dialog(*this, editor, {}, [this](int result) { _on_hotkey_editor_closed(result); });
}

void MainWindow::_on_hotkey_editor_closed(int result) {
  if (result != 1) return;
  _update_hotkeys_display();
  save_current_profile();

  auto later = [this](int ms, std::function<void()> fn) {
    if (hotkey_chain_scheduler)
      hotkey_chain_scheduler(ms, std::move(fn));
    else
      QTimer::singleShot(ms, this, std::move(fn));
  };
  if (ENGINE_AVAILABLE.load() && engine_running.load()) {
    later(50, [this] {
      try {
        // A reload the engine skipped or that failed reports itself; only an error counts here.
        vorlix_engine_embeddable::reload_hotkeys();
        console_log(QStringLiteral("[HOTKEYS] Hotkeys reloaded"));
      } catch (const std::exception& e) {
        console_log(QStringLiteral("[ERROR] Failed to reload hotkeys: ") + QString::fromUtf8(e.what()));
      } catch (...) {
        console_log(QStringLiteral("[ERROR] Failed to reload hotkeys: unknown error"));
      }
    });
  }
  later(100, [this] { _reregister_profile_hotkeys(); });
  later(150, [this] { _reregister_overlay_hotkey(); });
}

}  // namespace vorlix::vorlix_gui_qt
