// Favorites of the active profile: the kept copy of a slot's recording, the robust copy that
// writes it and puts it back, and the save, restore and delete operations with their notices.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/main_script.h"
#include "common/private_files.h"
#include "engine/capture/capture.h"
#include "engine/slots/slot_write_gate.h"
#include "engine/slots/slots.h"
#include "main_window/controls/slot_btn.h"
#include "kit/notice_dialog.h"
#include "kit/notices.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "platform/file_attributes.h"

namespace vorlix::vorlix_gui_qt {

namespace fs = std::filesystem;

namespace {

// A file-system failure in the words of the system, with the file it concerns.
class FileOperationError : public std::runtime_error {
 public:
  FileOperationError(const std::error_code& ec, const fs::path& path)
      : std::runtime_error(ec.message() + ": '" + path.string() + "'"), code(ec) {}
  std::error_code code;
};

using vorlix_engine_embeddable::SlotFiles;

std::string slot_file(int slot) { return SlotFiles::name(slot, SlotFiles::kRecordingEnding); }
std::string favorite_file(int slot) { return SlotFiles::name(slot, SlotFiles::kFavoriteEnding); }

QString text(const char* s) { return QString::fromUtf8(s); }

void reset_attributes(const fs::path& path) { platform::set_file_attributes_normal(path); }

// The answer to a restore or delete of a slot without a favorite: false, after the notice.
bool no_favorite(QWidget* parent, int slot, bool show_dialog) {
  // The bulk actions pass false, so a favorite that vanished during their walk over the slots
  // opens no dialog per slot.
  if (show_dialog)
    show_info_dialog(parent, QStringLiteral("No Favorite"), QStringLiteral("No favorite saved for slot %1.").arg(slot));
  return false;
}

// A failed save, restore or delete (`verb`): the console line and the red notice, shown
// whatever the caller's show_dialog says; false.
bool favorite_failed(MainWindow& w, const char* verb, const std::exception& e) {
  const QString what = QStringLiteral("Failed to %1 favorite:").arg(QLatin1String(verb));
  w.console_log(QStringLiteral("[ERROR] ") + what + QStringLiteral(" ") + text(e.what()));
  show_critical_dialog(&w, QStringLiteral("Error"), what + QStringLiteral("\n") + text(e.what()));
  return false;
}

void mark_favorite(const std::map<int, SlotBtn*>& buttons, int slot, bool on) {
  if (auto it = buttons.find(slot); it != buttons.end() && it->second) it->second->set_fav(on);
}

// One attempt's copy: the source's bytes into a fresh temporary file beside the destination,
// given the source's mode (plus the owner's write bit) and modification time, then renamed
// over the destination. A refused rename is tried once more after `second_try_wait`.
void copy_through_temp(const fs::path& source, const fs::path& destination, const std::function<void()>& second_try_wait) {
  // Mode, times and bytes all come from this one descriptor, so they belong to the same file even
  // if the path is replaced while it is read.
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileOperationError({errno, std::generic_category()}, source);
  struct stat src {};
  std::string data;
  int err = ::fstat(fd, &src) == 0 ? 0 : errno;
  char buf[65536];
  while (err == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is repeated. Zero bytes is the end of the file and leaves err at 0, so
    // an empty source gives an empty copy.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (err != 0) throw FileOperationError({err, std::generic_category()}, source);

  std::error_code ec;
  // A rename cannot cross file systems, hence the temporary in the destination's own folder. Until
  // the rename the old destination keeps its content, so a failure up to there leaves it as it
  // was.
  const std::optional<fs::path> temp = profiles::write_temp_beside(destination, data, ec);
  if (!temp) throw FileOperationError(ec, destination);
  ::chmod(temp->c_str(), (src.st_mode & 07777) | S_IWUSR);
  // The order is the one utimensat takes, access time and then modification time. The results of
  // this call and the chmod are not checked: a file system that refuses them does not fail the
  // copy.
  const struct timespec times[2] = {src.st_atim, src.st_mtim};
  ::utimensat(AT_FDCWD, temp->c_str(), times, 0);

  ec = profiles::rename_over(profiles::FileStep::replace, *temp, destination);
  // Only a permission refusal earns the second rename, and ec then holds that rename's result. The
  // temporary file is reused, so the source is not read again.
  if (ec && profiles::is_permission_error(ec)) {
    second_try_wait();
    ec = profiles::rename_over(profiles::FileStep::replace, *temp, destination);
  }
  if (ec) {
    ::unlink(temp->c_str());
    throw FileOperationError(ec, destination);
  }
}

}  // namespace

bool MainWindow::favorite_exists(int slot) const {
  // With an error code exists() does not throw: a path that cannot be examined counts as no
  // favorite. Finding the folder can still throw.
  std::error_code ec;
  return fs::exists(get_favorites_dir() / favorite_file(slot), ec);
}

bool MainWindow::slot_exists(int slot) const {
  std::error_code ec;
  return fs::exists(get_active_profile_bank_dir() / slot_file(slot), ec);
}

std::optional<int> MainWindow::_headphone_device() const {
  try {
    if (!ENGINE_AVAILABLE.load() || !engine_running.load()) return std::nullopt;
    return vorlix_engine_embeddable::head_out_idx();
  } catch (...) {
    return std::nullopt;
  }
}

void MainWindow::_blocking_pause(double seconds) {
  if (blocking_wait)
    blocking_wait(seconds);
  else
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Repeats the whole copy until one attempt succeeds, and lets the last attempt's exception out.
// With max_retries 3 and the rename refused for permission each time, the waits are 0.1 and 0.2,
// 0.2 and 0.4, then 0.3 seconds, 1.2 in all, during which the caller is held up.
bool MainWindow::safe_file_copy(const fs::path& source, const fs::path& destination, int max_retries) {
  const auto wait = [this](double seconds) { _blocking_pause(seconds); };
  for (int a = 0; a < max_retries; ++a) {
    try {
      common::create_private_folders(destination.parent_path());
      std::error_code ec;
      // Attributes are reset on the file about to be replaced, and again below on the new one,
      // which arrives with the source's mode.
      if (fs::exists(destination, ec)) reset_attributes(destination);
      copy_through_temp(source, destination, [&] { wait(0.1 * (a + 1)); });
      reset_attributes(destination);
      return true;
    } catch (const std::exception&) {
      if (a >= max_retries - 1) throw;
      wait(0.2 * (a + 1));
    }
  }
  return false;  // no attempt at all (max_retries below 1)
}

// False covers a refusal, an empty slot, a declined question and a failed copy alike, so the bulk
// action counts only real saves. Without show_dialog an existing favorite is overwritten unasked.
bool MainWindow::save_favorite(int slot, bool show_dialog) {
  if (_refused_while_importing()) return false;
  // Creating the slot folder may fail; that error is the caller's.
  const fs::path recording = get_active_profile_bank_dir() / slot_file(slot);
  std::error_code ec;
  if (!fs::exists(recording, ec)) {
    if (show_dialog)
      show_info_dialog(this, QStringLiteral("Empty Slot"),
                       QStringLiteral("Slot %1 is empty.\n\nRecord something first before saving as favorite.").arg(slot));
    return false;
  }
  try {
    const fs::path favorite = get_favorites_dir() / favorite_file(slot);
    if (fs::exists(favorite, ec) && show_dialog &&
        !show_question_dialog(
            this, QStringLiteral("Overwrite Favorite"),
            QStringLiteral("Slot %1 already has a saved favorite.\n\nOverwrite it with the current recording?").arg(slot)))
      return false;
    safe_file_copy(recording, favorite);
    log(QStringLiteral("Slot %1 saved as favorite").arg(slot));
    if (show_dialog)
      show_info_dialog(this, QStringLiteral("Favorite Saved"),
                       QStringLiteral("Slot %1 saved as favorite!\n\nYou can now restore it if accidentally overwritten.")
                           .arg(slot));
    // _last_fav_state is not updated here, so a slot's first favorite is also picked up by the
    // monitor, which logs the change.
    mark_favorite(fav_slot_buttons, slot, true);
    return true;
  } catch (const std::exception& e) {
    return favorite_failed(*this, "save", e);
  }
}

// `seen` is the recording the user had in view when choosing to restore. With it, a recording made
// since is overwritten only after a question; without it the slot is overwritten unasked.
bool MainWindow::restore_favorite(int slot, bool show_dialog,
                                  const std::optional<vorlix_engine_embeddable::RecordingVersion>& seen) {
  if (_refused_while_importing()) return false;
  // Found outside the try, so a failure here goes to the caller and shows no restore notice.
  const fs::path favorite = get_favorites_dir() / favorite_file(slot);
  std::error_code ec;
  if (!fs::exists(favorite, ec)) return no_favorite(this, slot, show_dialog);
  try {
    const fs::path bank = get_active_profile_bank_dir();
    if (seen) {
      const SlotFiles files(bank, slot);
      vorlix_engine_embeddable::RecordingVersion shown = *seen;
      const auto put_back = [&](bool over_newer) {
        // The backup has to come before the copy, which replaces the recording. The gain is dealt
        // with last, so a copy that throws leaves that call undone.
        if (over_newer) vorlix_engine_embeddable::keep_as_backup(files);
        safe_file_copy(favorite, files.recording());
        files.set_gain_of_new_recording(std::nullopt);
      };
      const auto ask = [&](const vorlix_engine_embeddable::RecordingVersion& was) {
        return popup_kit::replace_newer_recording(this, QStringLiteral("Slot %1").arg(slot), !was.stamp);
      };
      // A recording kept by the user's answer ends the restore with false and no further notice or
      // log line.
      if (!vorlix_engine_embeddable::write_slot_unless_kept(files, shown, put_back, ask)) return false;
    } else {
      const SlotFiles files(bank, slot);
      // This path does not pass through the gate, so it takes the slot's lock itself, over the
      // copy and the gain together. The lock ends with this block, before the engine reloads.
      std::lock_guard<std::mutex> file_lock(vorlix_engine_embeddable::slot_file_lock(slot));
      safe_file_copy(favorite, files.recording());
      files.set_gain_of_new_recording(std::nullopt);
    }
    log(QStringLiteral("Slot %1 restored from favorite").arg(slot));
    if (engine_running.load() && ENGINE_AVAILABLE.load()) {
      try {
        vorlix_engine_embeddable::reload_slot(slot);
        vorlix_engine_embeddable::reload_slot_volume(slot);
      } catch (...) {
        // The file is in place; the engine takes it at its next load.
      }
    }
    if (show_dialog)
      show_info_dialog(this, QStringLiteral("Favorite Restored"), QStringLiteral("Favorite restored to slot %1!").arg(slot));
    return true;
  } catch (const std::exception& e) {
    return favorite_failed(*this, "restore", e);
  }
}

// Asks nothing itself: _unsave_favorite_confirmed and the bulk action put the question first. Here
// show_dialog governs only the missing-favorite notice.
bool MainWindow::delete_favorite(int slot, bool show_dialog) {
  if (_refused_while_importing()) return false;
  const fs::path favorite = get_favorites_dir() / favorite_file(slot);
  std::error_code ec;
  if (!fs::exists(favorite, ec)) return no_favorite(this, slot, show_dialog);
  try {
    reset_attributes(favorite);
    if (const std::error_code rm = profiles::remove_file(favorite)) throw FileOperationError(rm, favorite);
    log(QStringLiteral("Slot %1 favorite deleted").arg(slot));
    mark_favorite(fav_slot_buttons, slot, false);
    return true;
  } catch (const std::exception& e) {
    return favorite_failed(*this, "delete", e);
  }
}

void MainWindow::_update_fav_buttons() {
  for (const auto& [slot, button] : fav_slot_buttons)
    if (button) button->set_fav(favorite_exists(slot));
}

}  // namespace vorlix::vorlix_gui_qt
