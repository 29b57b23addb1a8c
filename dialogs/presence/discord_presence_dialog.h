// The chat-presence settings: a small tool window on the pop-up sheet in which the user
// picks the status text that the presence shows, one of the ready-made texts or a custom
// text of at most 60 characters. Save writes it into the settings store under
// "discord_presence_text" and hands it to the caller's `on_change`; Cancel, the close cross
// and Escape close the window and write nothing. The window is not modal.
//
// It never reads or writes whether the presence runs and never talks to the presence
// itself: the caller does, from `on_change`.
#pragma once

#include <functional>
#include <string>

#include <QCloseEvent>
#include <QDialog>
#include <QHideEvent>
#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/config.h"
#include "dialogs/presence/discord_presence_drop_down.h"
#include "dialogs/presence/discord_presence_palette.h"
#include "kit/sheet_dialog.h"

namespace vorlix::discord_presence_dialog {

// The status text when nothing usable is stored.
inline constexpr const char* DEFAULT_TEXT = "Vorlix";
// The drop-down's last entry, the custom choice.
inline constexpr const char* CUSTOM_ENTRY = "Custom...";
inline constexpr int CUSTOM_MAX_LENGTH = 60;

// A file that comes with the program, such as "images/vorlix.ico".
QString resource_path(const QString& rel);

class DiscordPresenceDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  // Called with the saved text (UTF-8) after the store was written.
  using OnChange = std::function<void(const std::string& text)>;

  // Builds and fills the window from `cfg` (which must outlive it); does not show it.
  explicit DiscordPresenceDialog(vorlix_gui_qt::Config& cfg, OnChange on_change = nullptr, QWidget* parent = nullptr);

  vorlix_gui_qt::Config& cfg;
  OnChange on_change;
  detail::DropDown* _preset_combo = nullptr;
  QLineEdit* _custom_edit = nullptr;
  QVBoxLayout* _body_layout = nullptr;
  QWidget* _body = nullptr;

  void _init_ui();
  void _load_values();
  void _on_preset_changed(int index);
  void _save();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Save and Cancel end the dialog without a close event: the list goes here as well.
  void hideEvent(QHideEvent* event) override;

 private:
  // Puts the custom field right under the drop-down (when it is not there yet) and shows it.
  void show_custom_field();
  // Shrinks or grows the window to what the body now holds.
  void fit_size();
};

}  // namespace vorlix::discord_presence_dialog
