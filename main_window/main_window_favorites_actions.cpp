// The favorites panel's operations: one slot's favorites dialog and its delete question, the
// three bulk actions with their counts and summaries, and the 3-second favorites monitor.
#include <array>
#include <exception>
#include <filesystem>

#include "editor/favorites_dialog.h"
#include "engine/slots/slot_files.h"
#include "main_window/controls/slot_btn.h"
#include "kit/notices.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

// Slots run from 0 to 9, and the loops and the array below use the slot number as the index
// directly.
constexpr int kSlots = 10;
constexpr int kMonitorMs = 3000;

// The texts of one bulk action; %1 is the count (question, start) or the number done.
struct BulkTexts {
  // The callers fill these by position and all are strings, so two in the wrong order would still
  // compile. question, start_line, summary_line and summary carry the %1.
  QString empty_title, empty_text, question_title, question, start_line, summary_line, summary_title, summary;
};

// Runs a handler of the panel so that nothing escapes into the event loop: a folder that
// cannot be created ends the handler with its error on the console.
template <class F>
void guarded(MainWindow& w, F&& fn) {
  // fn runs at once, inside this call, which is why handlers may capture their locals by
  // reference. An exception that is not a std::exception is swallowed without a line.
  try {
    fn();
  } catch (const std::exception& e) {
    w.console_log(QStringLiteral("[ERROR] ") + QString::fromUtf8(e.what()));
  } catch (...) {
  }
}

// Count, empty case, question, start line, the walk over the slots, summary.
void run_bulk(MainWindow& w, int count, const BulkTexts& t, const std::function<bool(int)>& qualifies,
              const std::function<bool(int)>& operation) {
  // count was taken before the question and serves only the empty case and the wording. Files can
  // change while the question is open, so qualifies is asked again for each slot. With four
  // favorites and one failing, the question says 4 and the summary 3.
  if (count == 0) {
    show_info_dialog(&w, t.empty_title, t.empty_text);
    return;
  }
  if (!show_question_dialog(&w, t.question_title, t.question.arg(count))) return;
  w.console_log(t.start_line.arg(count));
  int done = 0;
  for (int slot = 0; slot < kSlots; ++slot)
    if (qualifies(slot) && operation(slot)) ++done;
  // Nothing more is shown when no slot went through: a failed one has already opened its own
  // notice.
  if (done == 0) return;
  w.console_log(t.summary_line.arg(done));
  show_info_dialog(&w, t.summary_title, t.summary.arg(done));
}

int count_favorites(const MainWindow& w) {
  int n = 0;
  for (int slot = 0; slot < kSlots; ++slot) n += w.favorite_exists(slot) ? 1 : 0;
  return n;
}

}  // namespace

void MainWindow::_on_fav_slot_clicked(int slot) {
  selected_fav_slot = slot;
  console_log(QStringLiteral("Selected favorite slot %1").arg(slot));
  _show_favorite_options(slot);
}

// The dialog gets paths and flags as they are at this moment, and callbacks that check the disk
// again when they run.
favorites_dialog::FavoritesDialogOptions MainWindow::_favorite_options(int slot) {
  favorites_dialog::FavoritesDialogOptions o;
  o.slot = slot;
  o.has_fav = favorite_exists(slot);
  o.fav_path = get_favorites_dir() / SlotFiles::name(slot, SlotFiles::kFavoriteEnding);
  o.slot_path = SlotFiles(get_active_profile_bank_dir(), slot).recording();
  // Taken before the dialog reads the slot for its card: a capture after it is newer.
  const vorlix_engine_embeddable::RecordingVersion shown = vorlix_engine_embeddable::recording_version(o.slot_path);
  std::error_code ec;
  o.has_slot = fs::exists(o.slot_path, ec);
  o.on_save = [this, slot] { guarded(*this, [&] { save_favorite(slot, true); }); };
  // shown is copied into the callback, so however late the button is pressed, the comparison is
  // with the version taken at opening. A slot recorded over in the meantime then leads to a
  // question, not a silent overwrite.
  o.on_restore = [this, slot, shown] { guarded(*this, [&] { restore_favorite(slot, true, shown); }); };
  // Goes by way of the confirming method, since delete_favorite asks nothing.
  o.on_delete = [this, slot] { guarded(*this, [&] { _unsave_favorite_confirmed(slot); }); };
  o.get_headphone_device = [this] { return _headphone_device(); };
  return o;
}

void MainWindow::_show_favorite_options(int slot) {
  if (_refused_while_importing()) return;
  guarded(*this, [&] {
    // Its backdrop covers the window, so this is the only one; a stale one is raised.
    if (_favorites_dialog.widget && _favorites_dialog.widget->isVisible()) {
      _favorites_dialog.widget->raise();
      _favorites_dialog.widget->activateWindow();
      return;
    }
    // A dialog that has closed but still waits for its deleteLater is deleted now; with none left
    // the pointer is null and the delete does nothing.
    delete _favorites_dialog.widget.data();
    auto* dialog = new favorites_dialog::FavoritesDialog(_favorite_options(slot), this);
    // Deletion is left to the finished connection alone.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // A closed dialog is never shown again: it goes once it has finished.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    _favorites_dialog.widget = dialog;
    _hold_data_copy(dialog, dialog->windowTitle());
    dialog->show();
  });
}

void MainWindow::_unsave_favorite_confirmed(int slot) {
  if (_refused_while_importing()) return;
  // Asked again here, because the favorite may have gone since the dialog was opened.
  if (!favorite_exists(slot)) {
    show_info_dialog(this, QStringLiteral("No Favorite"), QStringLiteral("No favorite saved for slot %1.").arg(slot));
    return;
  }
  if (show_question_dialog(this, QStringLiteral("Delete Favorite"), QStringLiteral("Delete favorite for slot %1?").arg(slot)))
    delete_favorite(slot, true);
}

void MainWindow::_save_all_favorites() {
  if (_refused_while_importing()) return;
  guarded(*this, [&] {
    const fs::path bank = get_active_profile_bank_dir();
    int count = 0;
    std::error_code ec;
    for (int slot = 0; slot < kSlots; ++slot)
      count += fs::exists(SlotFiles(bank, slot).recording(), ec) ? 1 : 0;
    // The one question asked before the walk covers overwriting too, so save_favorite runs with
    // false and asks nothing per slot.
    run_bulk(*this, count,
             {QStringLiteral("No Recordings"), QStringLiteral("No recordings to save.\n\nRecord something first!"),
              QStringLiteral("Confirm Save All"),
              QStringLiteral("Save all %1 current recording(s) as favorites?\n\nThis will overwrite any existing "
                             "favorites in those slots.\n\nYou can restore them anytime using 'Restore All'."),
              QStringLiteral("Saving all %1 recording(s) as favorites..."),
              QStringLiteral("Saved %1 recording(s) as favorites"), QStringLiteral("Favorites Saved"),
              QStringLiteral("Saved %1 recording(s) as favorites!\n\nAll recordings have been backed up.")},
             [this](int s) { return slot_exists(s); }, [this](int s) { return save_favorite(s, false); });
  });
}

void MainWindow::_restore_all_favorites() {
  if (_refused_while_importing()) return;
  guarded(*this, [&] {
    // What each slot held when the question was asked: a capture after it is asked about.
    std::array<vorlix_engine_embeddable::RecordingVersion, kSlots> shown;
    const fs::path bank = get_active_profile_bank_dir();
    for (int slot = 0; slot < kSlots; ++slot)
      shown[static_cast<std::size_t>(slot)] = vorlix_engine_embeddable::recording_version(SlotFiles(bank, slot).recording());
    // The walk is over before run_bulk returns, so the operation can hold shown by reference.
    // Dialogs are off for each slot, but the question about a newer recording still comes, and
    // declining it leaves that slot out of the count.
    run_bulk(*this, count_favorites(*this),
             {QStringLiteral("No Favorites"), QStringLiteral("No favorites to restore."),
              QStringLiteral("Confirm Restore All"),
              QStringLiteral("Restore all %1 saved favorite(s)?\n\nThis will overwrite any current recordings in "
                             "those slots.\n\nYour saved favorites will remain safe."),
              QStringLiteral("Restoring all %1 favorite(s)..."), QStringLiteral("Restored %1 favorite(s) to slots"),
              QStringLiteral("Favorites Restored"),
              QStringLiteral("Restored %1 favorite(s)!\n\nAll saved favorites have been loaded to their slots.")},
             [this](int s) { return favorite_exists(s); },
             [&](int s) { return restore_favorite(s, false, shown[static_cast<std::size_t>(s)]); });
  });
}

void MainWindow::_unsave_all_favorites() {
  if (_refused_while_importing()) return;
  guarded(*this, [&] {
    run_bulk(*this, count_favorites(*this),
             {QStringLiteral("No Favorites"), QStringLiteral("No favorites to remove.\n\nAll slots are already unsaved."),
              QStringLiteral("Confirm Unsave All"),
              QStringLiteral("Remove all %1 saved favorite(s)?\n\nThis cannot be undone.\n\nYour current recordings "
                             "will NOT be affected."),
              QStringLiteral("Removing all %1 favorite(s)..."), QStringLiteral("Removed %1 favorite(s)"),
              QStringLiteral("Favorites Cleared"),
              QStringLiteral("Removed %1 favorite(s)!\n\nAll favorites have been cleared.")},
             [this](int s) { return favorite_exists(s); }, [this](int s) { return delete_favorite(s, false); });
  });
}

// The timer is made once and belongs to the window. A further call only takes a new baseline,
// without touching the buttons' looks.
void MainWindow::_start_fav_monitor() {
  guarded(*this, [&] {
    if (!fav_monitor_timer) {
      fav_monitor_timer = new QTimer(this);
      connect(fav_monitor_timer, &QTimer::timeout, this, &MainWindow::_check_fav_changes);
      fav_monitor_timer->start(kMonitorMs);
    }
    std::map<int, bool> state;
    for (int slot = 0; slot < kSlots; ++slot) state[slot] = favorite_exists(slot);
    // Assigned whole at the end: if a lookup throws, the earlier baseline stays, and with none yet
    // the checks return at once.
    _last_fav_state = std::move(state);
  });
}

// Compares the disk with the last known state, which catches changes made by any route. If slot
// 3's file vanishes, seen is true and now false: the state and the button turn off, and one line
// is logged.
void MainWindow::_check_fav_changes() {
  guarded(*this, [&] {
    if (!_last_fav_state) return;
    bool changed = false;
    for (int slot = 0; slot < kSlots; ++slot) {
      const bool now = favorite_exists(slot);
      // A reference into the map, so the assignment below updates the baseline and the change is
      // not reported again at the next tick.
      bool& seen = (*_last_fav_state)[slot];
      if (now == seen) continue;
      seen = now;
      changed = true;
      if (auto it = fav_slot_buttons.find(slot); it != fav_slot_buttons.end() && it->second) it->second->set_fav(now);
    }
    if (changed) console_log(QStringLiteral("[FAV] Favorites updated"));
  });
}

}  // namespace vorlix::vorlix_gui_qt
