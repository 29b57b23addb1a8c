// Reset and clear data: the chooser of the five operations with its
// confirmation, and the reset itself, which stops the engine, does the chosen
// file work (each operation on its own), brings the store, the controls and the
// engine back in line with the disk, starts the engine again and says in its
// summary what did and what did not happen.
#include <fnmatch.h>

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <filesystem>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "common/truthy.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/slots/slot_files.h"
#include "engine/slots/slots.h"
#include "kit/popup_kit.h"
#include "main_window/glass/choice_row.h"
#include "kit/engine_toggle_switch.h"
#include "kit/glass_dialog.h"
#include "kit/notices.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "platform/app_data_dir.h"

namespace vorlix::vorlix_gui_qt {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;
using common::json;

namespace {

// Profiles are numbered from 1, so the loops below run from 1 up to and including this count.
constexpr int kProfiles = 9;

// Two overloads, because the callers hold both std::string values (error messages, file names) and
// plain literals (the option table, e.what()). Both read the bytes as UTF-8.
QString text(const std::string& s) { return QString::fromStdString(s); }
QString text(const char* s) { return QString::fromUtf8(s); }

// The common start of a profile's names on disk: for n = 3 it gives profile_3, from which the
// reset builds profile_3.json, profile_3_new.json, profile_3_data and profile_3_favorites.
std::string stem(int n) { return "profile_" + std::to_string(n); }

// The files of `dir` whose names match `pattern`, in name order; none when it
// is no folder.
std::vector<fs::path> matching(const fs::path& dir, const char* pattern) {
  // The paths are gathered into a list before the function returns, so a caller can delete or
  // rename the files while it loops without disturbing a directory scan in progress.
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  // This iterator is made without an error code, so a folder that exists but cannot be read
  // throws. The exception ends in the catch of the operation that asked for the list and becomes
  // its failure line.
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file(ec)) continue;
    // fnmatch returns 0 for a match. The pattern is compared with the bare file name, never with
    // the whole path.
    if (::fnmatch(pattern, e.path().filename().c_str(), 0) == 0) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Turns an error code into an exception whose text is the system's message followed by the path in
// quotes. The catch of the running operation logs that text, so the Console shows which file was
// in the way.
[[noreturn]] void fail(const std::error_code& ec, const fs::path& path) {
  throw std::runtime_error(ec.message() + ": '" + path.string() + "'");
}

// Reads a profile file as a JSON object; throws with the reason.
json read_profile(const fs::path& file) {
  // Three cases end in a throw: no file, a file that cannot be read or parsed, and valid JSON that
  // is no object. The last check matters because callers go on to assign by key, which an array or
  // a number would not accept.
  const common::JsonReadResult read = common::read_json_file(file);
  if (!read.value) throw std::runtime_error(read.missing ? "the file does not exist" : read.error);
  if (!read.value->is_object()) throw std::runtime_error("the profile file does not hold a JSON object");
  return *read.value;
}

// An error code from the write becomes an exception here, so callers need one catch for reading
// and writing alike.
void write_profile(const fs::path& file, const json& profile) {
  if (const std::error_code ec = profiles::write_whole(file, common::dump_settings_style(profile))) fail(ec, file);
}

// The label serves as the card's title, its object name and the start of the failure line. The
// confirm text is the bullet shown in the question before anything is touched.
struct ResetOption {
  const char* label;
  const char* desc;
  const char* confirm;
};
// The order of these rows is a contract: row i is card i in the chooser, argument i of
// _perform_reset and the number passed to failed_line. Moving a row alone would make a card start
// another operation than the one it names.
constexpr ResetOption kOptions[5] = {
    {"Reset Settings", "Startup options, Engine behavior, etc.", "Reset settings"},
    {"Reset Hotkeys", "Back to defaults (all profiles)", "Reset hotkeys"},
    {"Reset Engine Sliders", "Pitch, speed, volume, etc. (all profiles)", "Reset all profiles"},
    {"Delete Recordings", "All recordings (all profiles)", "Delete all recordings"},
    {"Delete Favorites", "All favorited recordings (all profiles)", "Delete all favorites"},
};

// Takes an index into kOptions, 0 to 4, which is not checked. failed_line(3) gives "Delete
// Recordings failed, see the Console".
QString failed_line(int option) { return text(kOptions[option].label) + QStringLiteral(" failed, see the Console"); }

}  // namespace

// Builds the chooser without showing it and hands it to the caller, who runs it. The handlers set
// up here do the rest: cards drive the buttons, and the Reset button asks, checks again and calls
// _perform_reset.
std::unique_ptr<GlassDialog> MainWindow::_reset_clear_chooser() {
  auto* dlg = new GlassDialog(this, QStringLiteral("RESET / CLEAR DATA"),
                              QStringLiteral("Select what you want to reset or delete."), 500, QStringLiteral("red"),
                              QStringLiteral("CHOOSE ANY"));
  // The owner is set up at once, so an exception while the rest is built still frees the dialog.
  // The raw pointer stays in use for the lambdas, which must not own it.
  std::unique_ptr<GlassDialog> owned(dlg);
  dlg->setWindowTitle(QStringLiteral("Reset/Clear Data"));
  dlg->body->setSpacing(8);
  auto* options_layout = new QVBoxLayout;
  options_layout->setSpacing(6);
  // The lambdas below copy this array of pointers, since they run long after this function has
  // returned.
  std::array<detail::ChoiceRow*, 5> cards{};
  for (int i = 0; i < 5; ++i) {
    auto* card = new detail::ChoiceRow(text(kOptions[i].label), text(kOptions[i].label), text(kOptions[i].desc), true,
                                       nullptr, QStringLiteral("red"));
    card->setObjectName(text(kOptions[i].label));
    // A click flips only its own row, so any combination can be chosen. The flip emits toggled,
    // and that signal brings the buttons up to date.
    card->on_click = [](detail::ChoiceRow* row) { row->setChecked(!row->isChecked()); };
    options_layout->addWidget(card);
    cards[i] = card;
  }
  dlg->body->addLayout(options_layout);
  auto* warning = new QLabel(QStringLiteral("\u26A0  These actions cannot be undone"));
  warning->setStyleSheet(QStringLiteral("color: #FFB800; font-size: 11px; font-weight: 600;"));
  warning->setAlignment(Qt::AlignCenter);
  dlg->body->addSpacing(4);
  dlg->body->addWidget(warning);

  auto* select_all_btn = GlassDialog::button(QStringLiteral("Select All"));
  auto* cancel_btn = GlassDialog::button(QStringLiteral("Cancel"));
  auto* reset_btn = GlassDialog::button(QStringLiteral("Reset"), true, QStringLiteral("red"));
  // In a QDialog push buttons are auto-default, so Enter could press one of them. Switching that
  // off means a stray Enter does not start a reset. The casts give the list one element type.
  for (QPushButton* b : {static_cast<QPushButton*>(select_all_btn), static_cast<QPushButton*>(cancel_btn),
                         static_cast<QPushButton*>(reset_btn)})
    b->setAutoDefault(false);
  select_all_btn->setObjectName(QStringLiteral("select_all_btn"));
  cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
  reset_btn->setObjectName(QStringLiteral("reset_btn"));
  // Nothing is chosen at the start, so Reset begins disabled; update_buttons enables it with the
  // first chosen card and disables it again with the last one cleared. That keeps the confirmation
  // from showing an empty list.
  reset_btn->setEnabled(false);
  select_all_btn->setMinimumWidth(110);
  dlg->footer->addWidget(select_all_btn);
  dlg->footer->addWidget(cancel_btn);
  dlg->footer->addWidget(reset_btn);

  const auto all_checked = [cards] {
    return std::all_of(cards.begin(), cards.end(), [](detail::ChoiceRow* c) { return c->isChecked(); });
  };
  const auto update_buttons = [cards, all_checked, reset_btn, select_all_btn] {
    reset_btn->setEnabled(std::any_of(cards.begin(), cards.end(), [](detail::ChoiceRow* c) { return c->isChecked(); }));
    select_all_btn->setText(all_checked() ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
  };
  // The dialog is the context object of the connection, so the connection ends when the dialog is
  // destroyed.
  for (detail::ChoiceRow* c : cards)
    connect(c, &detail::ChoiceRow::toggled, dlg, [update_buttons](bool) { update_buttons(); });
  connect(select_all_btn, &QPushButton::clicked, dlg, [cards, all_checked] {
    // Worked out once before the loop, because all_checked changes its answer as the cards flip.
    // With 3 of 5 chosen the result is true and all five get set; with all 5 chosen it is false
    // and all get cleared.
    const bool new_state = !all_checked();
    for (detail::ChoiceRow* c : cards) c->setChecked(new_state);
  });
  connect(cancel_btn, &QPushButton::clicked, dlg, &QDialog::reject);
  connect(reset_btn, &QPushButton::clicked, dlg, [this, dlg, cards] {
    try {
      QStringList lines;
      for (int i = 0; i < 5; ++i)
        if (cards[i]->isChecked()) lines << QStringLiteral("\u2022 ") + text(kOptions[i].confirm);
      const QString message = QStringLiteral("You are about to:\n\n") + lines.join(QStringLiteral("\n")) +
                              QStringLiteral("\n\nThis cannot be undone. Are you sure?");
      if (!show_question_dialog(dlg, QStringLiteral("Confirm Reset"), message)) return;
      // Asked again although the dialog was opened under the same check: an import or export may
      // have begun while the chooser or the question stood open. A refusal leaves the chooser open
      // and changes nothing.
      if (_refused_while_importing() || _refused_while_exporting()) return;
      // The arguments are five plain bools, so the compiler would not notice a swap; they follow
      // the order of kOptions.
      _perform_reset(cards[0]->isChecked(), cards[1]->isChecked(), cards[2]->isChecked(), cards[3]->isChecked(),
                     cards[4]->isChecked());
      // Reached when _perform_reset returns, which includes operations that failed on their own,
      // since those are caught inside it and told in its summary.
      dlg->accept();
    } catch (const std::exception& e) {
      // The reset stopped early: the chooser stays open.
      console_log(QStringLiteral("[ERROR] Reset stopped: ") + text(e.what()));
    }
  });

  return owned;
}

void MainWindow::_show_reset_clear_dialog() {
  if (_refused_while_importing() || _refused_while_exporting()) return;
  try {
    const std::unique_ptr<GlassDialog> dlg = _reset_clear_chooser();
    // The blur is held by a QPointer, which turns null if the overlay is destroyed by other means
    // before the dialog ends, so the handler never holds a dangling pointer.
    QPointer<QWidget> blur(popup_kit::_create_blur_overlay(this));
    // finished is emitted for accept and for reject alike, so one connection takes the blur away
    // however the dialog is left.
    connect(dlg.get(), &QDialog::finished, this, [blur] { popup_kit::_remove_overlay(blur); });
    dlg->exec();
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] ") + text(e.what()));
  }
}

void MainWindow::_perform_reset(bool reset_settings, bool reset_hotkeys, bool reset_profiles, bool delete_recordings,
                                bool delete_favorites) {
  // Remembered before the stop, because engine_running no longer tells it afterwards. The restart
  // at the end depends on this value: an engine that was off stays off.
  const bool was_running = engine_running.load();
  if (was_running) {
    _stop_engine();
    // Half a second between the stop and the first file operation, as the files handled below
    // include recordings and profiles the engine works with.
    _blocking_pause(0.5);
  }
  // Every chosen operation adds one line here, from its normal end or from its catch, so the
  // summary accounts for each of them. The login entry may add a further line.
  QStringList actions_performed;

  if (reset_settings) {
    try {
      const std::optional<fs::path> data = platform::app_data_dir();
      if (!data) throw std::runtime_error("the data folder cannot be found");
      const fs::path config = *data / "config.json";
      std::error_code ec;
      // A missing config.json is no error: the deletion is skipped and the reload still runs.
      if (fs::exists(config, ec)) {
        if (const std::error_code rm = profiles::remove_file(config)) fail(rm, config);
        console_log(QStringLiteral("[RESET] Deleted config.json"));
      }
      // Loading after the file is gone replaces the values the running program holds. Without this
      // step the old settings would stay in use until the next start.
      cfg->set_data(cfg->load());
      console_log(QStringLiteral("[RESET] Config reloaded with defaults"));
      actions_performed << QStringLiteral("Settings reset");
      console_log(QStringLiteral("[RESET] Settings reset to defaults"));
    } catch (const std::exception& e) {
      console_log(QStringLiteral("[ERROR] Failed to reset settings: ") + text(e.what()));
      actions_performed << failed_line(0);
    }
  }

  if (reset_hotkeys) {
    try {
      // The defaults of the keyboard the user chose, as a new profile gets them.
      const json& defaults = hotkey_config::chosen_layout_defaults();
      // Comes before the profile files: if it throws, the outer catch ends the operation and no
      // profile has been changed.
      hotkey_config::save_hotkeys(defaults);
      int refused = 0;
      for (int n = 1; n <= kProfiles; ++n) {
        // The file the profile store reads: the fallback file while it stands
        // in.
        const fs::path file = get_profile_path(n);
        std::error_code ec;
        // A profile that has no file is passed over, so the reset creates none.
        if (!fs::exists(file, ec)) continue;
        // Each profile has its own try, so one damaged file is counted and logged while the loop
        // goes on to the others.
        try {
          json profile = read_profile(file);
          // Only this key is replaced; the rest of the profile is written back as it was read.
          profile["hotkeys"] = defaults;
          write_profile(file, profile);
          console_log(QStringLiteral("[RESET] Profile %1 hotkeys reset to defaults").arg(n));
        } catch (const std::exception& e) {
          ++refused;
          console_log(QStringLiteral("[ERROR] Failed to reset hotkeys for profile %1: %2").arg(n).arg(text(e.what())));
        }
      }
      // With one refused file the line reads "Hotkeys reset (1 profile file could not be
      // changed)"; with two it says "2 profile files".
      actions_performed << (refused == 0 ? QStringLiteral("Hotkeys reset (all profiles)")
                                         : QStringLiteral("Hotkeys reset (%1 profile "
                                                          "file%2 could not be changed)")
                                               .arg(refused)
                                               .arg(refused == 1 ? "" : "s"));
      console_log(QStringLiteral("[RESET] All hotkeys reset to defaults"));
    } catch (const std::exception& e) {
      console_log(QStringLiteral("[ERROR] Failed to reset hotkeys: ") + text(e.what()));
      actions_performed << failed_line(1);
    }
  }

  if (reset_profiles) {
    try {
      const fs::path dir = get_profiles_directory();
      int stayed = 0;
      for (int n = 1; n <= kProfiles; ++n) {
        const fs::path file = dir / (stem(n) + ".json");
        std::error_code ec;
        if (fs::exists(file, ec)) {
          if (const std::error_code rm = profiles::remove_file(file)) {
            // Only a permission error leads to the move aside. Another error throws, which ends
            // the operation at this profile and leaves the later ones untouched.
            if (!profiles::is_permission_error(rm)) fail(rm, file);
            // The time in seconds keeps this backup apart from one made by an earlier reset, and
            // with the .bak ending the file no longer has the name of a profile.
            const fs::path aside = dir / (stem(n) + "_locked_" + std::to_string(std::time(nullptr)) + ".bak");
            // rename_over returns an error code, so the negation means success: the profile's name
            // is free again and the file does not count as stayed.
            if (!profiles::rename_over(profiles::FileStep::move_aside, file, aside)) {
              console_log(QStringLiteral("[RESET] Moved locked %1.json to backup").arg(text(stem(n))));
            } else {
              ++stayed;
              console_log(QStringLiteral("[RESET] Could not delete locked %1.json").arg(text(stem(n))));
            }
          }
        }
        // The second file a profile may have. It goes too, whether or not the main file existed,
        // because a profile path can resolve to it.
        const fs::path fallback = dir / (stem(n) + "_new.json");
        if (fs::exists(fallback, ec)) profiles::remove_file(fallback);
      }
      actions_performed << (stayed == 0 ? QStringLiteral("All profiles reset")
                                        : QStringLiteral("All profiles reset (%1 profile "
                                                         "file%2 could not be removed)")
                                              .arg(stayed)
                                              .arg(stayed == 1 ? "" : "s"));
      console_log(QStringLiteral("[RESET] All profiles reset to defaults"));
    } catch (const std::exception& e) {
      console_log(QStringLiteral("[ERROR] Failed to reset profiles: ") + text(e.what()));
      actions_performed << failed_line(2);
    }
  }

  if (delete_recordings) {
    try {
      const fs::path dir = get_profiles_directory();
      int files_deleted = 0;
      int kept = 0;
      for (int n = 1; n <= kProfiles; ++n) {
        const fs::path bank = dir / (stem(n) + "_data");
        // A file that cannot be deleted is counted in kept and logged, and the loop goes on; here
        // a single locked recording does not end the operation.
        for (const fs::path& f : matching(bank, SlotFiles::pattern(SlotFiles::kRecordingEnding).c_str())) {
          const QString name = text(f.filename().string());
          if (const std::error_code rm = profiles::remove_file(f)) {
            ++kept;
            if (profiles::is_permission_error(rm))
              console_log(QStringLiteral("[WARNING] Could not delete locked file: ") + name);
            else
              console_log(QStringLiteral("[WARNING] Error deleting %1: %2").arg(name, text(rm.message())));
          } else {
            ++files_deleted;
          }
        }
        // Files with this ending are removed in a second pass and enter neither count, so three
        // recordings that each have one are still reported as "Deleted 3 recordings".
        for (const fs::path& f : matching(bank, SlotFiles::pattern(SlotFiles::kGainEnding).c_str())) {
          const QString name = text(f.filename().string());
          const std::error_code rm = profiles::remove_file(f);
          if (!rm) continue;
          if (!profiles::is_permission_error(rm)) {
            console_log(QStringLiteral("[WARNING] Error deleting %1: %2").arg(name, text(rm.message())));
            continue;
          }
          fs::path moved = f;
          // Replaces just the last extension, so the file no longer matches the pattern with the
          // gain ending.
          moved.replace_extension(".deleted");
          // An error code counts as true here. A failed rename logs the file as locked; after a
          // good rename the new name is deleted, and only if that fails too does the second
          // message appear. If it succeeds, nothing is logged.
          if (profiles::rename_over(profiles::FileStep::move_aside, f, moved))
            console_log(QStringLiteral("[WARNING] Could not delete locked file: ") + name);
          else if (profiles::remove_file(moved))
            console_log(QStringLiteral("[WARNING] Renamed locked file to .deleted: ") + name);
        }
      }
      actions_performed
          << (kept == 0
                  ? QStringLiteral("Deleted %1 recordings").arg(files_deleted)
                  : QStringLiteral("Deleted %1 recordings (%2 could not be deleted)").arg(files_deleted).arg(kept));
      console_log(QStringLiteral("[DELETE] Deleted %1 recording(s)").arg(files_deleted));
    } catch (const std::exception& e) {
      console_log(QStringLiteral("[ERROR] Failed to delete recordings: ") + text(e.what()));
      actions_performed << failed_line(3);
    }
  }

  if (delete_favorites) {
    try {
      const fs::path dir = get_profiles_directory();
      int fav_count = 0;
      for (int n = 1; n <= kProfiles; ++n)
        for (const fs::path& f : matching(dir / (stem(n) + "_favorites"), SlotFiles::pattern(SlotFiles::kFavoriteEnding).c_str())) {
          // Unlike the recordings, the first favorite that cannot be deleted throws and ends the
          // operation. Those deleted before it stay deleted, and the summary shows the failure
          // line without a count.
          if (const std::error_code rm = profiles::remove_file(f)) fail(rm, f);
          ++fav_count;
        }
      actions_performed << QStringLiteral("Deleted %1 favorites").arg(fav_count);
      console_log(QStringLiteral("[DELETE] Deleted %1 favorite(s)").arg(fav_count));
    } catch (const std::exception& e) {
      console_log(QStringLiteral("[ERROR] Failed to delete favorites: ") + text(e.what()));
      actions_performed << failed_line(4);
    }
  }

  if (reset_settings && cb_start_windows) {
    // The login entry goes with the settings: left, it would start the program at the next
    // login and turn the switch on again at the next start.
    const QSignalBlocker quiet(cb_start_windows);
    cb_start_windows->setChecked(false);
    if (!_sync_start_at_login()) actions_performed << QStringLiteral("Start at login could not be changed");
  }

  if (reset_profiles) {
    // Pass-through on, as the store, the profiles and the engine default it:
    // stored off, the engine would start without the microphone stream while
    // the box shows it on.
    const std::pair<const char*, json> engine_settings[] = {
        {"record_length", 3},   {"pitch_down", 4},   {"pitch_up", 4},           {"speed_multiplier", 1.0},
        {"replay_volume", 100}, {"mic_volume", 1.0}, {"mic_passthrough", true},
    };
    // Must follow the settings block above: that one replaces the whole store, so values set
    // earlier would be lost when both operations are chosen.
    for (const auto& [key, value] : engine_settings) cfg->set(key, value);
  }

  if (reset_hotkeys) {
    _update_hotkeys_display();
    if (ENGINE_AVAILABLE.load() && engine_running.load())
      QTimer::singleShot(50, this, [] {
        try {
          vorlix_engine_embeddable::reload_hotkeys();
        } catch (...) {
        }
      });
  }

  if (delete_recordings || delete_favorites) {
    if (delete_recordings) {
      const fs::path dir = get_profiles_directory();
      for (int n = 1; n <= kProfiles; ++n) {
        const fs::path file = dir / (stem(n) + ".json");
        std::error_code ec;
        // When the profiles were reset in the same run, their files are already gone and this
        // check passes over them.
        if (!fs::exists(file, ec)) continue;
        try {
          json profile = read_profile(file);
          // Slot keys run from slot_1 to slot_20. Only keys the profile already has are
          // overwritten with an empty entry; none is added, and the other settings of the profile
          // stay.
          for (int k = 1; k <= 20; ++k) {
            const std::string key = "slot_" + std::to_string(k);
            if (profile.contains(key)) profile[key] = json{{"empty", true}, {"duration", 0.0}, {"timestamp", nullptr}};
          }
          write_profile(file, profile);
        } catch (const std::exception& e) {
          console_log(QStringLiteral("[ERROR] Failed to clear metadata for profile %1: %2").arg(n).arg(text(e.what())));
        }
      }
    }
    // Placed after the deletions and the cleared metadata, so that the slots are loaded from what
    // is now on disk, and before the engine starts again.
    if (ENGINE_AVAILABLE.load() && was_running) vorlix_engine_embeddable::load_slots();
  }

  // Has a try of its own, so that a window that cannot be renewed does not stop the engine's
  // restart or the summary.
  try {
    _refresh_from_data_folder(false);
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] The window could not be renewed after the reset: ") + text(e.what()));
  }

  if (was_running && ENGINE_AVAILABLE.load()) {
    _start_engine();
    _blocking_pause(0.5);
  }

  QStringList bullets;
  for (const QString& a : actions_performed) bullets << QStringLiteral("\u2022 ") + a;
  // Shown last, when the engine is already running again, so the reader of the summary does not
  // hold up the restart.
  show_info_dialog(this, QStringLiteral("Reset Complete"), QStringLiteral("Reset complete:\n\n") + bullets.join("\n"));
}

}  // namespace vorlix::vorlix_gui_qt
