// The File menu's import as the user runs it: a backup made of its members, the file and
// mode dialogs answered from the event loop, the wait for its end and the notices it leaves.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "common/json_file.h"
#include "engine/capture/wav_writer.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "tests/main_window/support/main_window_access.h"
#include "tests/main_window/support/save_dialog.h"

namespace vorlix::testing {

// The data folder without the profiles, settings and backups a test before left, and with an
// empty backups folder; `more` names further files or folders to remove.
inline std::filesystem::path clear_import_data(std::initializer_list<const char*> more = {}) {
  const std::filesystem::path data = *platform::app_data_dir();
  std::error_code ec;
  for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "config.json", "backups"})
    std::filesystem::remove_all(data / f, ec);
  for (const char* f : more) std::filesystem::remove_all(data / f, ec);
  std::filesystem::create_directories(data / "backups");
  return data;
}

// A main window with the console, the middle column and the settings tab an import renews.
inline std::unique_ptr<vorlix_gui_qt::MainWindow> window_for_import() {
  using A = vorlix_gui_qt::MainWindowTestAccess;
  auto w = std::make_unique<vorlix_gui_qt::MainWindow>();
  A::console(*w) = new QPlainTextEdit(w.get());
  A::_create_middle_column(*w)->setParent(w.get());
  A::_create_settings_tab(*w)->setParent(w.get());
  return w;
}

// A tenth of a second of a quiet tone, as a slot recording holds it.
inline std::string slot_wav() {
  const std::vector<float> tone(4800, 0.25f);
  return vorlix_engine_embeddable::slot_wav_bytes(tone.data(), tone.size());
}

// A hundredth of a second of 16-bit mono at 48 kHz, as a file written by another program
// holds it. Made through a temporary file named for this process and call, removed after.
inline std::string wav_bytes() {
  static std::atomic<int> calls{0};
  const std::filesystem::path tmp = std::filesystem::temp_directory_path() /
      ("vorlix_import_rig_" + std::to_string(::getpid()) + "_" + std::to_string(++calls) + ".wav");
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(tmp.c_str(), SFM_WRITE, &info);
  std::vector<short> s(480, 1000);
  sf_write_short(sf, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(sf);
  std::string bytes = vorlix::common::read_file(tmp).value_or("");
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  return bytes;
}

inline void make_backup(const std::filesystem::path& p, const std::vector<std::pair<std::string, std::string>>& members) {
  std::filesystem::create_directories(p.parent_path());
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, bytes] : members) {
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// File > Import of `archive` in `mode` ("merge" or "overwrite"); returns once the import
// runs, before its end has had a chance to.
inline void start_import(vorlix_gui_qt::MainWindow& w, const std::filesystem::path& archive, const QString& mode) {
  answer_save_dialog(QString::fromStdString(archive.string()));
  answer_next_modal<popup_kit::SelectDialog>([mode](popup_kit::SelectDialog* d) {
    click(d->_cards[mode == QStringLiteral("overwrite") ? 1 : 0]);
    d->_ok->click();
  });
  vorlix_gui_qt::MainWindowTestAccess::_import_profiles(w);
}

// Until no import runs any longer and what its end left for later has run.
inline bool wait_for_import_end(int ms = 10000) {
  const bool ended = QTest::qWaitFor([] { return !vorlix_gui_qt::file_work_running(); }, ms);
  QTest::qWait(30);
  return ended;
}

// The texts of the open notice titled `title`, each paragraph its own; empty when none is open.
inline QStringList notice_texts(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QDialog*>(top);
    if (!d || !d->isVisible() || d->windowTitle() != title) continue;
    QStringList texts;
    for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
    return texts;
  }
  return {};
}

// How close_notices ends each dialog: done(Rejected) straight away, or close() as the
// title bar's button does, which lets the dialog's closeEvent run first.
enum class CloseBy { Reject, CloseEvent };

// Every visible dialog ended, then `settle_ms` of the event loop (0: no nested event loop,
// for a caller inside a timer's slot).
inline void close_notices(CloseBy how = CloseBy::Reject, int settle_ms = 10) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QDialog*>(top);
    if (!d || !d->isVisible()) continue;
    if (how == CloseBy::Reject) d->done(QDialog::Rejected);
    else d->close();
  }
  if (settle_ms > 0) QTest::qWait(settle_ms);
}

}  // namespace vorlix::testing
