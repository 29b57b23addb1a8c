// The hotkey editor dialog: one card of action rows per category, the Capture/Play guide and
// the layout switch at the top, the status line and Reset All / Cancel / Save at the bottom.
// Nothing is written until Save; Save checks every key and then writes the keyboard layout,
// the hotkeys of every existing profile file and hotkeys.json.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/json_file.h"
#include "dialogs/hotkey_editor/hotkey_editor_row.h"
#include "common/data_folder_state.h"
#include "dialogs/hotkey_editor/hotkey_editor_slot_target_hint.h"
#include "kit/popup_kit.h"

namespace vorlix::hotkey_editor_qt {

using common::json;

// What Save needs of the profile store. An empty member takes the default below.
struct ProfileStore {
  // The file that holds profile N (1 to 9): profile_<N>_new.json when it exists, else
  // profile_<N>.json, in the data folder's "profiles" folder. Creates nothing.
  std::function<std::filesystem::path(int profile_num)> get_profile_path;
  // Writes the whole profile object over `file` so that the old content stays whole until
  // the new one is complete; false (reason in `error`) when it could not be written.
  std::function<bool(const std::filesystem::path& file, const json& profile, std::string* error)> write_profile;
  // The active profile, whose map is the one being edited: the number in the data folder's
  // active_profile.txt, 1 when it names none.
  std::function<int()> active_profile;
  // Why the window refuses a save now (a backup import runs; the editor stays open with its
  // changes); nothing while it may go ahead. Empty: every save may. Apart from it, a save
  // from keys read before a backup import or a reset replaced the data folder is refused.
  std::function<std::optional<QString>()> save_refused;
};

// The defaults of ProfileStore, used where the store leaves a member empty.
std::filesystem::path default_profile_path(int profile_num);
int default_active_profile();

// The keys of a hotkey map bound to more than one action (canonical key -> its actions, in
// first-occurrence order), leaving out pairs that may share a key (play and pause).
json double_bindings(const json& hotkeys);
// One console line per key that `hotkeys` binds twice, naming the actions by their labels:
// "[HOTKEYS] + (Plus) is bound twice: Capture & Save, Profile Switch".
std::vector<std::string> double_binding_lines(const json& hotkeys);
bool default_write_profile(const std::filesystem::path& file, const json& profile, std::string* error);

namespace detail {
// The window height for a screen whose available height is `available_height` (none: no
// screen could be asked): 880 at most, 640 at least, else 60 px less than the screen.
int window_height(std::optional<int> available_height);
}  // namespace detail

class HotkeyEditorDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  // Not modal by itself. In setup mode "Apply to all profiles" is on and hidden. The
  // parent's destruction closes it.
  explicit HotkeyEditorDialog(QWidget* parent = nullptr, bool setup_mode = false, ProfileStore profiles = {});

  // The default map of the layout chosen now (the model's own table, read only).
  const json& _defaults() const;
  // The action's default key in that map; "" when the map has none.
  QString _default_for(const QString& action) const;

  void setup_ui();
  QWidget* create_header();
  void _style_layout_buttons();
  QWidget* create_footer();

  // A recorded key (or the default Reset asks for): refuse it, open the row's conflict with
  // the first other row holding the key, or set it.
  void _on_request(HotkeyRow* row, const QString& key);
  // Recounts conflicts and changes into the status line.
  void _update_state();
  // The guide's texts of the capture and play keys of `map` (the action's name for none).
  static std::pair<QString, QString> _hint_keys(const json& map);
  // The profile-switch key is shared by every profile: `key` may not become it where the map
  // in force of another profile (not the active one; its file laid over the defaults of the
  // layout chosen here, or those defaults alone for a profile without a file) binds it to
  // another action, unless Save writes the whole map into that profile's file ("Apply to all
  // profiles"). The text names the first such action and profile ("' (Quote) is already used
  // by Capture & Save in Profile 2"); "" for any other action, or no clash.
  QString _shared_clash(const QString& action, const QString& key) const;

  // Chooses the layout and loads its default map into every row.
  void apply_layout_preset(const QString& layout_id);
  // Loads the current layout's default map into every row and its keys into the guide.
  void reset_to_defaults();

  // Canonical key -> actions on it, only for keys held by more than one action (play and
  // pause alone may share); groups in first-occurrence order. First: whether there are any.
  std::pair<bool, json> check_for_duplicate_hotkeys(const json& new_hotkeys) const;
  void save_changes();
  // True once a save has written the files: from then on the dialog ends accepted however
  // it is closed (Cancel, Escape, the cross), so the caller reloads what the files now hold.
  bool _saved = false;
  void done(int result) override;

  bool setup_mode;
  json current_hotkeys;
  // Action -> row, in display order.
  std::vector<std::pair<QString, HotkeyRow*>> hotkey_rows;
  QString current_layout;
  QScrollArea* scroll = nullptr;
  QPushButton* btn_full = nullptr;
  QPushButton* btn_tkl = nullptr;
  popup_kit::TickBox* apply_all_cb = nullptr;
  // The guide at the top: the keys the dialog opened with, or those of the last preset.
  SlotTargetHint* slot_hint = nullptr;
  QLabel* status_label = nullptr;
  popup_kit::detail::Cta* reset_btn = nullptr;
  popup_kit::detail::Cta* cancel_btn = nullptr;
  popup_kit::detail::Cta* save_btn = nullptr;

  // The row of `action`, or null.
  HotkeyRow* row_for(const QString& action) const;

 private:
  // Step 8 of Save: the hotkeys of every existing profile file. False when a file that
  // was to change could not be written.
  bool _save_profiles(const json& new_hotkeys);

  ProfileStore profiles_;
  // The state of the data folder the keys and the layout were read at.
  common::data_folder::Generation read_at_ = common::data_folder::kNone;
};

// Save's pop-ups: the red list of refused keys, the amber question about unset Capture/Play
// keys (true for "Save Anyway") and the amber notice of one duplicated key.
void show_error_dialog(QWidget* parent, const QString& title, const QString& message, const QStringList& items);
bool show_warning_dialog(QWidget* parent, const QString& title, const QString& message, const QStringList& items);
void show_duplicate_dialog(QWidget* parent, const QString& key, const QStringList& actions,
                           const std::map<QString, QString>& action_labels);

// Runs the editor modally (creating the application object when there is none); true when
// it ended with Save.
bool show_hotkey_editor_qt(QWidget* parent = nullptr, bool setup_mode = false, ProfileStore profiles = {});

}  // namespace vorlix::hotkey_editor_qt
