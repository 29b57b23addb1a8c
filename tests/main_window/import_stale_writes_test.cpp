// What the user's data stores do with a write made from a copy read before the data folder
// changed as a whole: every store refuses it (or, for a file the change never brings, takes
// it), takes the ordinary write with nothing in between, and takes writes again once the
// window has read the new state. Then as the user meets it: a hotkey editor open across an
// Overwrite import, Auto-Trim, the microphone and the overlay changed while an import runs, a
// settings write at every step of the swap, and an import that fails and is undone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "common/data_folder_state.h"
#include "common/json_file.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"
#include "engine/hotkeys/hotkey_config.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "kit/wave_slider.h"
#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"
#include "main_window/controls/auto_trim_button.h"
#include "main_window/controls/device_drop_down.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "main_window/profiles/profile_file.h"
#include "overlay/overlay_settings.h"
#include "overlay/overlay_window.h"
#include "platform/app_data_dir.h"
#include "platform/registry.h"
#include "support/save_dialog.h"
#include "tests/main_window/support/import_rig.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace df = vorlix::common::data_folder;
namespace ba = vorlix::backup_archive;
namespace hk = vorlix::hotkey_config;
using vorlix::common::json;
using vorlix::popup_kit::SelectDialog;
using vorlix::testing::wav_bytes;

namespace {

const QString kImportSentence = "A backup is still being imported. Try again once it is done.";

json read_json(const fs::path& p) {
  const auto r = vorlix::common::read_json_file(p);
  return r.value ? *r.value : json();
}

// Every notice with one of the titles watched, as it came up (title, then its texts), each
// closed once read so that the next can come.
struct Notices {
  std::vector<std::pair<QString, QString>> seen;
  QTimer poll;
  Notices() {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(top);
        if (!d || !d->isVisible()) continue;
        static const QStringList titles = {"Not Saved", "Import Running", "Import Complete", "Import Error"};
        if (!titles.contains(d->windowTitle())) continue;
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        seen.emplace_back(d->windowTitle(), texts.join("\n"));
        d->done(0);
      }
    });
    poll.start();
  }
  // The texts of the notices titled `title`, joined.
  QString of(const QString& title) {
    QTest::qWait(40);
    QStringList out;
    for (const auto& [t, text] : seen)
      if (t == title) out << text;
    return out.join("\n---\n");
  }
  void clear() {
    QTest::qWait(40);
    seen.clear();
  }
};

class StaleWrites : public ::testing::Test {
 public:
  void SetUp() override {
    data = vorlix::testing::clear_import_data({"keyboard_layout.json", "wobble_settings.json"});
    w = vorlix::testing::window_for_import();
    w->current_profile = 2;
    MainWindowTestAccess::switch_profile(*w, 2, true);
    QTest::qWait(30);
  }
  void TearDown() override {
    ba::detail::set_fault_point_for_testing(nullptr);
    ba::detail::set_before_swap_for_testing(nullptr);
    ba::detail::set_rename_for_testing(nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    QTest::qWait(10);
    vorlix::platform::registry::delete_key(ba::STATS_KEY);
    EXPECT_FALSE(df::changing()) << "a change of the data folder was left open";
  }
  // Starts the import of `path` in `mode` ("merge" or "overwrite"), and waits for its end
  // unless told not to.
  void import(const fs::path& path, const char* mode, bool wait = true) {
    vorlix::testing::answer_save_dialog(QString::fromStdString(path.string()));
    vorlix::testing::answer_next_modal<SelectDialog>([mode](SelectDialog* d) {
      vorlix::testing::click(d->_cards[std::string(mode) == "overwrite" ? 1 : 0]);
      d->_ok->click();
    });
    MainWindowTestAccess::_import_profiles(*w);
    if (wait) wait_for_end();
  }
  static void wait_for_end() {
    for (int i = 0; i < 1000 && file_work_running(); ++i) QTest::qWait(10);
    ASSERT_FALSE(file_work_running()) << "the import did not end";
    QTest::qWait(30);
  }
  // An import held at its first step (before the swap, or at the swap's first step) until
  // release() or ten seconds at most; the window's event loop runs meanwhile.
  void hold_at(bool at_swap) {
    auto hold = [this] {
      held = true;
      for (int i = 0; i < 1000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    if (at_swap)
      ba::detail::set_fault_point_for_testing([hold](int step) {
        if (step == 0) hold();
      });
    else
      ba::detail::set_before_swap_for_testing(hold);
  }
  void wait_until_held() {
    for (int i = 0; i < 1000 && !held; ++i) QTest::qWait(10);
    ASSERT_TRUE(held) << "the import never reached the step it is held at";
  }
  void release() {
    released = true;
    wait_for_end();
  }
  vorlix::hotkey_editor_qt::HotkeyEditorDialog* open_editor() {
    MainWindowTestAccess::_open_hotkey_editor(*w);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<vorlix::hotkey_editor_qt::HotkeyEditorDialog*>(top); e && e->isVisible()) return e;
    return nullptr;
  }

  fs::path data;
  std::unique_ptr<MainWindow> w;
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
};

// One store of the user's data and a write made from the copy it holds: `write(n)` writes a
// value that only `n` makes, `holds(n)` tells whether the data folder now holds it.
struct Writer {
  const char* store;
  bool refuses_old_copy;  // false: the change never brings this file, and the write is taken
  std::function<bool(StaleWrites&, int)> write;
  std::function<bool(StaleWrites&, int)> holds;
  // What the store holds as its copy; taken at the start and again after the window's reading.
  std::function<void()> read = [] {};
};

TEST_F(StaleWrites, EveryStoreRefusesACopyReadBeforeTheFolderChangedAndTakesOneReadAfter) {
  namespace reg = vorlix::platform::registry;
  df::Generation keys_read_at = df::kNone;
  const std::vector<Writer> writers = {
      {"settings", true,
       [](StaleWrites& t, int n) { return t.w->cfg->set("recording_duration", n); },
       [](StaleWrites& t, int n) { return read_json(t.data / "config.json").value("recording_duration", 0) == n; }},
      {"profile", true,
       [](StaleWrites& t, int n) {
         const QSignalBlocker quiet(t.w->rec_dur_slider);
         t.w->rec_dur_slider->setValue(n);
         return MainWindowTestAccess::store_current_profile(*t.w);
       },
       [](StaleWrites& t, int n) {
         return read_json(t.data / "profiles/profile_2.json")["settings"].value("record_length", 0) == n;
       }},
      {"hotkeys", true,
       [&](StaleWrites&, int n) { return hk::save_hotkeys(json{{"capture", "f" + std::to_string(n)}}, keys_read_at); },
       [](StaleWrites& t, int n) { return read_json(t.data / "hotkeys.json").value("capture", "") == "f" + std::to_string(n); },
       [&] { keys_read_at = df::generation(); }},
      {"keyboard layout", true,
       [&](StaleWrites&, int n) {
         hk::save_keyboard_layout(n % 2 ? "tkl" : "full", keys_read_at);
         return true;
       },
       [](StaleWrites&, int n) { return hk::load_keyboard_layout() == (n % 2 ? "tkl" : "full"); },
       [&] { keys_read_at = df::generation(); }},
      {"statistics", true,
       [](StaleWrites& t, int n) {
         MainWindowTestAccess::lifetime_played(*t.w) = 1000 + n;
         MainWindowTestAccess::save_lifetime_stats(*t.w);
         return true;
       },
       [](StaleWrites&, int n) {
         const reg::KeyResult key = reg::create_key(ba::STATS_KEY);
         const auto v = key ? key->query_value("TotalPlayed") : reg::QueryResult{};
         return v.ok() && v.value.as_number() == static_cast<std::uint64_t>(1000 + n);
       }},
      {"effect settings", false,
       [](StaleWrites&, int n) {
         auto s = vorlix::wobble_settings_qt::DEFAULT_SETTINGS();
         s["wobble_rate_hz"] = n;
         return vorlix::wobble_settings_qt::save_wobble_settings(s, nullptr);
       },
       [](StaleWrites& t, int n) { return read_json(t.data / "wobble_settings.json").value("wobble_rate_hz", 0) == n; }},
  };
  for (const Writer& wr : writers) wr.read();
  for (const Writer& wr : writers) {
    EXPECT_TRUE(wr.write(*this, 1)) << wr.store;
    EXPECT_TRUE(wr.holds(*this, 1)) << wr.store << ": the ordinary write, nothing in between, must land";
  }

  df::begin_change();  // as a backup import's swap or a reset does
  for (const Writer& wr : writers) {
    wr.write(*this, 2);
    EXPECT_TRUE(wr.holds(*this, 1)) << wr.store << ": written while the folder changed";
  }
  df::end_change();

  for (const Writer& wr : writers) {
    wr.write(*this, 3);
    if (wr.refuses_old_copy)
      EXPECT_TRUE(wr.holds(*this, 1)) << wr.store << ": the copy read before the change landed";
    else
      EXPECT_TRUE(wr.holds(*this, 3)) << wr.store << ": a file no change brings keeps what the user saved";
  }
  EXPECT_EQ(w->cfg->get("recording_duration"), 1) << "a refused change stays out of the store's own dictionary";

  MainWindowTestAccess::_refresh_from_data_folder(*w, false);
  for (const Writer& wr : writers) wr.read();
  for (const Writer& wr : writers) {
    EXPECT_TRUE(wr.write(*this, 4)) << wr.store;
    EXPECT_TRUE(wr.holds(*this, 4)) << wr.store << ": refused for ever after the window read the new state";
  }
}

// The hotkey editor opened before an Overwrite import: Save during the import is refused with
// a sentence that does not ask for the same Save again, and the notice names it. An editor that
// no one closes at the end (made apart from the window) never puts the old keys back over the
// imported ones with a later Save, and one opened afresh saves the imported keys.
TEST_F(StaleWrites, AHotkeyEditorOpenAcrossAnImportNeverWritesItsOldKeys) {
  ASSERT_TRUE(hk::save_hotkeys(json{{"capture", "f13"}}));
  hk::save_keyboard_layout("full");
  ASSERT_TRUE(MainWindowTestAccess::store_current_profile(*w));
  const fs::path p = data / "backups" / "keys.vorlix";
  vorlix::testing::make_backup(p, {{"hotkeys.json", R"({"capture": "f14"})"},
               {"keyboard_layout.json", R"({"layout": "tkl"})"},
               {"profiles/profile_2.json", R"({"profile_num": 2, "hotkeys": {"capture": "f14"}, "settings": {}})"},
               {"profiles/profile_2_data/slot0.wav", wav_bytes()}});
  Notices notices;
  vorlix::hotkey_editor_qt::ProfileStore store;
  store.get_profile_path = [this](int n) { return data / "profiles" / ("profile_" + std::to_string(n) + ".json"); };
  store.write_profile = &profiles::write_profile_file;
  store.active_profile = [this] { return w->current_profile.load(); };
  // The window's first: open_editor() answers the first editor shown.
  QPointer<vorlix::hotkey_editor_qt::HotkeyEditorDialog> editor = open_editor();
  ASSERT_TRUE(editor);
  auto* apart = new vorlix::hotkey_editor_qt::HotkeyEditorDialog(w.get(), false, std::move(store));
  apart->show();
  hold_at(false);
  import(p, "overwrite", false);
  wait_until_held();
  editor->save_changes();
  const QString during = notices.of("Not Saved");
  EXPECT_TRUE(during.contains("A backup is being imported")) << during.toStdString();
  EXPECT_FALSE(during.contains("Try again")) << "the refusal asks for the Save that would bring the old keys back";
  release();
  const QString done = notices.of("Import Complete");
  EXPECT_TRUE(done.contains("Import successful! (overwritten)")) << done.toStdString();
  EXPECT_TRUE(done.contains("Not saved while the import ran, as it would have been replaced: Hotkeys."))
      << done.toStdString();
  EXPECT_TRUE(!editor || !editor->isVisible()) << "the window's editor stays open with the old keys";
  notices.clear();

  ASSERT_TRUE(apart->isVisible());
  apart->save_changes();
  const QString after = notices.of("Not Saved");
  EXPECT_TRUE(after.contains("were replaced by a backup import")) << after.toStdString();
  EXPECT_TRUE(after.contains("open it again")) << after.toStdString();
  EXPECT_FALSE(apart->_saved);
  EXPECT_EQ(read_json(data / "hotkeys.json").value("capture", ""), "f14");
  EXPECT_EQ(hk::load_keyboard_layout(), "tkl");
  EXPECT_EQ(read_json(data / "profiles/profile_2.json")["hotkeys"].value("capture", ""), "f14");
  apart->reject();
  delete apart;

  // Opened again, it edits the imported keys and saves them.
  notices.clear();
  QTest::qWait(20);
  editor = open_editor();
  ASSERT_TRUE(editor);
  editor->save_changes();
  EXPECT_TRUE(editor->_saved);
  EXPECT_TRUE(notices.of("Not Saved").isEmpty());
  EXPECT_EQ(hk::load_keyboard_layout(), "tkl");
  editor->reject();
}

// Auto-Trim, the microphone, the overlay's style and its position, changed while an import
// runs (before its swap, where a change taken would be replaced without a word): each is
// refused with the import's sentence, and its view shows what the store holds, then what the
// import brought.
TEST_F(StaleWrites, ChangesDuringAnImportAreRefusedAndTheViewsShowWhatIsStored) {
  w->cfg->set("auto_trim_enabled", true);
  w->cfg->set("input_device_name", "");
  w->cfg->set("overlay_layout", "card");
  w->cfg->set("overlay_hotkey_enabled", false);
  w->cfg->set("overlay_enabled", true);
  w->cfg->set("overlay_accent", "green");
  w->cfg->set("overlay_x", 100);
  w->cfg->set("overlay_y", 100);
  MainWindowTestAccess::_update_auto_trim_button(*w);
  w->_create_overlay();
  auto* overlay = qobject_cast<vorlix::overlay_ui::OverlayWindow*>(MainWindowTestAccess::overlay_window(*w).data());
  ASSERT_NE(overlay, nullptr);
  overlay->show();
  QTest::qWait(20);
  const QPoint overlay_at = overlay->pos();
  const json accent = w->cfg->get("overlay_accent");
  const fs::path p = data / "backups" / "settings.vorlix";
  vorlix::testing::make_backup(p, {{"config.json", R"({"auto_trim_enabled": false, "auto_trim_info_shown": true, "input_device_name": "Backup Mic",
                                   "overlay_layout": "card", "overlay_x": 40, "overlay_y": 50})"},
               {"profiles/profile_2_data/slot0.wav", wav_bytes()}});
  Notices notices;
  vorlix::overlay_ui::OverlaySettingsHost host;
  host.parent = w.get();
  host.cfg = w->cfg.get();
  vorlix::overlay_ui::OverlaySettings overlay_dialog(host);
  hold_at(false);
  import(p, "merge", false);
  wait_until_held();

  QAbstractButton* auto_trim = MainWindowTestAccess::auto_trim_btn(*w);
  auto_trim->click();
  EXPECT_EQ(w->cfg->get("auto_trim_enabled"), true);
  EXPECT_EQ(auto_trim->text(), "Auto-Trim: ON");

  MainWindowTestAccess::_on_device_choice(*w, true, 1, QStringLiteral("USB Microphone"));
  EXPECT_EQ(w->cfg->get("input_device_name"), "");
  EXPECT_NE(MainWindowTestAccess::input_device_dd(*w)->currentText(), "USB Microphone");

  overlay_dialog.set_opt("layout", "bar");
  EXPECT_EQ(w->cfg->get("overlay_layout"), "card");
  EXPECT_EQ(overlay_dialog.S["layout"], "card") << "the dialog shows a style the store does not hold";
  overlay_dialog.set_opt("accent", "#123456");
  EXPECT_EQ(w->cfg->get("overlay_accent"), accent);
  EXPECT_EQ(overlay_dialog.S["accent"], accent);

  // Dragged: it goes back to where the stored settings have it.
  auto mouse = [&](QEvent::Type type, Qt::MouseButton button, QPoint global, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(global - overlay->pos()), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(overlay, &e);
  };
  const QPoint from = overlay->pos() + QPoint(10, 10);
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, from, Qt::LeftButton);
  mouse(QEvent::MouseMove, Qt::NoButton, from + QPoint(120, 80), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, from + QPoint(120, 80), Qt::NoButton);
  EXPECT_EQ(w->cfg->get("overlay_x"), 100);
  EXPECT_EQ(overlay->pos(), overlay_at) << "the overlay stands where nothing keeps it";

  EXPECT_TRUE(notices.of("Import Running").contains(kImportSentence));
  release();
  const QString done = notices.of("Import Complete");
  EXPECT_TRUE(done.contains("Import successful! (merged)")) << done.toStdString();
  // The refused changes are named at the end too: the refusal's notice came once only.
  EXPECT_TRUE(done.contains("Not saved while the import ran")) << done.toStdString();
  for (const char* name : {"Auto-Trim", "Microphone", "Overlay settings", "Overlay position"})
    EXPECT_TRUE(done.contains(name)) << name << " is not named in: " << done.toStdString();
  EXPECT_EQ(w->cfg->get("auto_trim_enabled"), false);
  EXPECT_EQ(auto_trim->text(), "Auto-Trim: OFF") << "the button reads what is no longer stored";
  EXPECT_EQ(read_json(data / "config.json").value("auto_trim_enabled", true), false);

  // After the import the same changes are taken.
  auto_trim->click();
  EXPECT_EQ(w->cfg->get("auto_trim_enabled"), true);
  EXPECT_EQ(auto_trim->text(), "Auto-Trim: ON");
  overlay_dialog.set_opt("layout", "bar");
  EXPECT_EQ(w->cfg->get("overlay_layout"), "bar");
  w->cfg->flush();
  EXPECT_EQ(read_json(data / "config.json").value("overlay_layout", ""), "bar");
}

// A settings write at every step of the swap, from a store that holds the dictionary read
// before the import and from the window's own store on the import's thread: none lands, the
// imported config.json stands, and the import is told as a success only over that.
TEST_F(StaleWrites, NoSettingsWriteLandsAtTheSwap) {
  w->cfg->set("recording_duration", 3);
  Config old_copy;  // read before the import, as any holder of the old settings
  const fs::path p = data / "backups" / "swap.vorlix";
  vorlix::testing::make_backup(p, {{"config.json", R"({"recording_duration": 9, "imported": true})"},
               {"profiles/profile_2_data/slot0.wav", wav_bytes()}});
  std::atomic<int> steps{0};
  std::atomic<int> landed{0};
  ba::detail::set_fault_point_for_testing([&](int) {
    ++steps;
    if (old_copy.set("recording_duration", 4)) ++landed;
    if (w->cfg->set("recording_duration", 5)) ++landed;
  });
  Notices notices;
  import(p, "overwrite");
  EXPECT_GT(steps.load(), 2);
  EXPECT_EQ(landed.load(), 0);
  const json stored = read_json(data / "config.json");
  EXPECT_EQ(stored.value("recording_duration", 0), 9);
  EXPECT_EQ(stored.value("imported", false), true);
  EXPECT_TRUE(notices.of("Import Complete").contains("Import successful! (overwritten)"));
  EXPECT_EQ(w->cfg->get("recording_duration"), 9);
  EXPECT_FALSE(old_copy.set("recording_duration", 4)) << "the old dictionary never lands, also after the import";
  EXPECT_EQ(read_json(data / "config.json").value("recording_duration", 0), 9);
}

// An import that fails at its swap is undone whole: the folder is as it was, so what was read
// before it (the window's settings and profile, an open editor) is written again as ever.
TEST_F(StaleWrites, AnImportUndoneWholeRefusesNothingAfterwards) {
  ASSERT_TRUE(hk::save_hotkeys(json{{"capture", "f13"}}));
  const fs::path p = data / "backups" / "fails.vorlix";
  vorlix::testing::make_backup(p, {{"hotkeys.json", R"({"capture": "f14"})"}, {"config.json", R"({"recording_duration": 9})"}});
  int renames = 0;
  ba::detail::set_rename_for_testing([&](const fs::path& from, const fs::path& to) {
    if (++renames == 2) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
  });
  Notices notices;
  auto* editor = open_editor();
  ASSERT_TRUE(editor);
  import(p, "overwrite");
  ba::detail::set_rename_for_testing(nullptr);
  EXPECT_TRUE(notices.of("Import Error").contains("Import failed")) << notices.of("Import Error").toStdString();
  EXPECT_EQ(read_json(data / "hotkeys.json").value("capture", ""), "f13");

  EXPECT_TRUE(w->cfg->set("recording_duration", 6));
  EXPECT_EQ(read_json(data / "config.json").value("recording_duration", 0), 6);
  EXPECT_TRUE(MainWindowTestAccess::store_current_profile(*w));
  editor->save_changes();
  EXPECT_TRUE(editor->_saved) << notices.of("Not Saved").toStdString();
  editor->reject();
}

}  // namespace
