// The window after its data folder changed as a whole: the views that show settings beyond
// the Settings switches brought in line with the renewed store, and the open windows that
// hold a copy read before the change closed, each with a line that says why.
#include <utility>

#include <QDialog>
#include <QPointer>

#include "app/config.h"
#include "common/truthy.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "main_window/main_window.h"
#include "overlay/overlay_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

common::json stored(const common::json& data, const char* key, const common::json& fallback) {
  const auto it = data.find(key);
  return it == data.end() ? fallback : *it;
}

// Ends `w` as its own Cancel would. A modal dialog of its own over it (a question, a notice)
// runs in a call that holds it on the stack, and `w` owns it: that dialog is ended first, and
// `w` once the call has let it go, from the event loop.
void end_window(QWidget* w) {
  const QPointer<QWidget> guard(w);
  for (QDialog* child : w->findChildren<QDialog*>()) {
    if (!child->isVisible() || !child->isModal()) continue;
    QObject::connect(child, &QObject::destroyed, w, [guard] {
      if (guard)
        QMetaObject::invokeMethod(
            guard.data(), [guard] { if (guard) end_window(guard.data()); }, Qt::QueuedConnection);
    });
    child->done(QDialog::Rejected);
    return;
  }
  if (auto* dlg = qobject_cast<QDialog*>(w)) {
    dlg->reject();
    if (guard && dlg->isVisible()) dlg->done(QDialog::Rejected);
  } else {
    w->close();
  }
  if (guard && guard->isVisible()) guard->hide();
}

QString names_in_words(const QStringList& names) {
  if (names.size() < 2) return names.join(QString());
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

}  // namespace

void MainWindow::_show_settings_in_force(const common::json& before) {
  auto changed = [&](const char* key, const common::json& fallback) {
    return stored(before, key, fallback) != cfg->get(key, fallback);
  };
  _update_auto_trim_button();

  // A device chosen by name is looked up again at the engine's next start rather than
  // taken from the last scan, which looked for the old name.
  if (changed("input_device_name", "") || changed("output_device_name", "")) {
    _devices_scanned_at.reset();
    _refresh_device_dropdown(true);
    _refresh_device_dropdown(false);
  }

  _follow_overlay_setting();
  if (auto* overlay = qobject_cast<overlay_ui::OverlayWindow*>(overlay_window.data())) {
    if (changed("overlay_x", 100) || changed("overlay_y", 100))
      overlay->move(overlay_ui::detail::stored_coordinate(cfg->get("overlay_x", 100)),
                    overlay_ui::detail::stored_coordinate(cfg->get("overlay_y", 100)));
    overlay->apply_options();
    _reregister_overlay_hotkey();
  }

  // A presence that stays on keeps its elapsed time; only its text follows.
  const bool presence = common::truthy(cfg->get("discord_presence_enabled", false));
  if (presence != common::truthy(stored(before, "discord_presence_enabled", false)))
    _follow_presence_setting();
  else if (presence && changed("discord_presence_text", "Vorlix")) {
    const common::json text = cfg->get("discord_presence_text", "Vorlix");
    if (text.is_string()) _on_discord_presence_text_changed(QString::fromStdString(text.get<std::string>()));
  }

  mic_test_dialog::update_passthrough_state_all(open_dialogs, common::truthy(cfg->get("mic_passthrough", true)));
}

void MainWindow::_hold_data_copy(QWidget* window, const QString& name) {
  std::erase_if(_data_copy_windows, [](const DataCopyWindow& d) { return !d.window; });
  if (window) _data_copy_windows.push_back({window, name});
}

QString MainWindow::_close_windows_with_old_copies() {
  QStringList names;
  for (const DataCopyWindow& d : std::exchange(_data_copy_windows, {})) {
    if (!d.window || !d.window->isVisible()) continue;
    names << d.name;
    console_log(QStringLiteral("[IMPORT] Closed %1: it held your data from before the import; open it again to see "
                               "the imported data")
                    .arg(d.name));
    end_window(d.window);
  }
  if (names.isEmpty()) return QString();
  const QString which = names_in_words(names);
  if (names.size() == 1)
    return QStringLiteral("%1 was open with your data from before the import and has been closed, so that nothing it "
                          "held is saved over the imported data. Open it again to go on.")
        .arg(which);
  return QStringLiteral("%1 were open with your data from before the import and have been closed, so that nothing "
                        "they held is saved over the imported data. Open them again to go on.")
      .arg(which);
}

}  // namespace vorlix::vorlix_gui_qt
