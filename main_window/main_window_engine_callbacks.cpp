// What the engine reports from its own threads and the keyboard hook's: captures, plays,
// stops, pauses and the favorite hotkey. Nothing here touches a widget: label changes go to
// the GUI thread as actions that carry their own copies of the counts.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QLabel>

#include <sndfile.h>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "app/resources.h"
#include "common/print_line.h"
#include "common/truthy.h"
#include "engine/capture/capture.h"
#include "editor/trim_editor_dialog.h"
#include "engine/playback/playback.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

using common::print_line;

QString slot_text(std::optional<int> slot) { return slot ? QString::number(*slot) : QStringLiteral("None"); }

}  // namespace

QString MainWindow::_profile_slot(std::optional<int> slot) const {
  return QStringLiteral("Profile %1, Slot %2").arg(QString::number(current_profile.load()), slot_text(slot));
}

void MainWindow::_on_capture(int slot_num) {
  const long long session = session_clips_recorded.fetch_add(1) + 1;
  const long long lifetime = lifetime_recorded.fetch_add(1) + 1;
  save_lifetime_stats();
  emit activity_signals->gui_call([this, session, lifetime] {
    if (session_recorded_label) session_recorded_label->setText(QString::number(session));
    if (lifetime_recorded_label) lifetime_recorded_label->setText(QString::number(lifetime));
  });
  const bool silent = vorlix_engine_embeddable::captured_silent();
  set_last_capture(_wall_now(), slot_num, silent);
  // The folder the engine wrote: right after a profile switch the window already names the
  // new profile while the engine still records into the old one's folder.
  int profile = current_profile.load();
  std::filesystem::path bank = APPDIR() / "profiles" / ("profile_" + std::to_string(profile) + "_data");
  if (const std::optional<std::filesystem::path> written = vorlix_engine_embeddable::captured_folder()) {
    bank = *written;
    if (const std::optional<int> n = trim_editor::profile_of_bank_dir(bank)) profile = *n;
  }
  // A capture that heard nothing (into an empty slot: over a clip it is dropped, see
  // _on_capture_kept) is said so, so a recorder gone silent is seen before a clip is needed.
  const QString line = QStringLiteral("Recorded to Profile %1, Slot %2").arg(profile).arg(slot_num);
  log(silent ? line + QStringLiteral(" - silent") : line);
  if (common::truthy(cfg->get("capture_notification", false))) _play_notification_sound();
  if (common::truthy(cfg->get("auto_trim_enabled", false))) _start_auto_trim(slot_num, bank);
}

void MainWindow::_on_capture_kept(int slot_num) {
  set_last_capture(_wall_now(), slot_num, true, true);
  log(QStringLiteral("Capture to ") + _profile_slot(slot_num) + QStringLiteral(" heard nothing - clip kept"));
}

void MainWindow::_on_playback(int slot_num, const std::string& effect) {
  const long long session = session_clips_played.fetch_add(1) + 1;
  const long long lifetime = lifetime_played.fetch_add(1) + 1;
  save_lifetime_stats();
  emit activity_signals->gui_call([this, session, lifetime] {
    if (session_played_label) session_played_label->setText(QString::number(session));
    if (lifetime_played_label) lifetime_played_label->setText(QString::number(lifetime));
  });
  const QString label = QString::fromStdString(effect);
  set_last_playback(_wall_now(), slot_num, label);
  if (label.isEmpty())
    log(QStringLiteral("Played ") + _profile_slot(slot_num));
  else
    log(QStringLiteral("Played ") + _profile_slot(slot_num) + QStringLiteral(" - ") + label);
}

void MainWindow::_on_capture_error(int slot_num, const std::string& why, bool kept_in_memory) {
  log(QStringLiteral("Capture to ") + _profile_slot(slot_num) + QStringLiteral(" not saved"));
  // The engine's reason ends with what the slot holds now (its previous recording, nothing, or
  // a folder where its file belongs): only the engine knows, so the notice adds no guess.
  QString text = QStringLiteral("The clip captured into slot %1 was not saved: %2.")
                     .arg(slot_num)
                     .arg(QString::fromStdString(why));
  if (kept_in_memory) text += QStringLiteral("\n\nIt plays from memory until the slot is loaded again.");
  emit activity_signals->gui_call([this, text] { show_warning_dialog(this, QStringLiteral("Capture Not Saved"), text); });
}

void MainWindow::_on_slot_errors(const std::vector<std::pair<int, std::string>>& slot_file_why) {
  // Told once per file and reason: every engine start and profile switch loads the slots again.
  static std::mutex lock;
  static auto* told = new std::set<std::string>;
  QString text;
  for (const auto& [slot, file_why] : slot_file_why) {
    {
      std::lock_guard<std::mutex> lk(lock);
      if (!told->insert(file_why).second) continue;
    }
    log(_profile_slot(slot) + QStringLiteral(" unreadable"));
    text += QStringLiteral("\n\n") + QString::fromStdString(file_why);
  }
  if (text.isEmpty()) return;
  text = QStringLiteral("These recordings could not be read; their slots stay empty until something is recorded "
                        "into them again:") +
         text;
  emit activity_signals->gui_call([this, text] { show_warning_dialog(this, QStringLiteral("Recording Unreadable"), text); });
}

void MainWindow::_on_local_playback(int slot_num, const std::string& effect) {
  const QString label = effect.empty() ? QStringLiteral("Local") : QString::fromStdString(effect);
  log(QStringLiteral("Played ") + _profile_slot(slot_num) + QStringLiteral(" - ") + label);
}

void MainWindow::_on_stop_playback() { log(QStringLiteral("Playback stopped")); }

void MainWindow::_on_pause_resume(std::optional<int> slot_num, const std::string& state, const std::string& effect) {
  if (state == "paused")
    log(QStringLiteral("Paused ") + _profile_slot(slot_num));
  else if (state == "resumed")
    log(QStringLiteral("Resumed ") + _profile_slot(slot_num));
  else if (state == "resumed_with_effect")
    log(QStringLiteral("Resumed ") + _profile_slot(slot_num) + QStringLiteral(" - ") + QString::fromStdString(effect));
}

void MainWindow::_on_save_favorite_hotkey(int slot) {
  print_line("[DEBUG] Hotkey callback triggered for slot " + std::to_string(slot));
  emit activity_signals->save_favorite_request(slot);
}

void MainWindow::_save_favorite_from_hotkey(int slot) {
  // A key press is not refused: held while a backup import runs, it is done on the imported
  // slot once the window shows it.
  if (import_refusal()) {
    _held_favorite_saves.push_back(slot);
    return;
  }
  print_line("[DEBUG] _save_favorite_from_hotkey called for slot " + std::to_string(slot));
  console_log(QStringLiteral("[DEBUG] About to save favorite for slot ") + QString::number(slot));
  bool success = false;
  try {
    success = save_favorite(slot, false);
  } catch (const std::exception& e) {
    // The slot folder could not be created.
    console_log(QStringLiteral("[ERROR] ") + QString::fromUtf8(e.what()));
  }
  print_line(std::string("[DEBUG] save_favorite returned: ") + (success ? "True" : "False"));
}

void MainWindow::_play_notification_sound() {
  // A program started from a launcher runs in the home folder, so the sound is looked up
  // among the program's resources rather than in the working folder.
  const QString path = resource_path(QStringLiteral("audio/cap_notif.wav"));
  try {
    if (!QFileInfo::exists(path)) {
      console_log(QStringLiteral("[WARNING] Notification sound not found: ") + path);
      return;
    }
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!sf) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<float> samples;
    std::string error;
    constexpr sf_count_t kMaxFrames = 48000 * 60;  // a notification is a short sound
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1)
      error = "the sound holds no samples";
    else if (info.frames > kMaxFrames)
      error = "the sound is too long";
    else {
      samples.resize(static_cast<std::size_t>(info.frames * info.channels));
      const sf_count_t got = sf_readf_float(sf, samples.data(), info.frames);
      if (got < 1) error = "the sound holds no samples";
      samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * info.channels));
    }
    sf_close(sf);
    if (!error.empty()) throw std::runtime_error(error);
    vorlix_engine_embeddable::play_one_shot(std::move(samples), info.channels, info.samplerate);
  } catch (const std::exception& e) {
    console_log(QStringLiteral("[ERROR] Failed to play notification sound: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    console_log(QStringLiteral("[ERROR] Failed to play notification sound: unknown error"));
  }
}

}  // namespace vorlix::vorlix_gui_qt
