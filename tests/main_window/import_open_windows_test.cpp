// The window after a backup import that changes what it shows: a window closed to a tray the
// backup's settings drop is shown again (one they keep leaves it in the tray), the editors and
// settings dialogs open across the import are closed with a line that says why instead of
// saving their old copy over it, and the main window's views show the imported settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "common/json_file.h"
#include "dialogs/presence/discord_presence.h"
#include "host/audio_devices.h"
#include "main_window/console/backup_import.h"
#include "main_window/controls/auto_trim_button.h"
#include "main_window/controls/device_drop_down.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/console_lines.h"
#include "tests/main_window/support/import_rig.h"
#include "tests/main_window/support/launch_rig.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using namespace vorlix::testing;
namespace fs = std::filesystem;
namespace ba = vorlix::backup_archive;
using json = vorlix::common::json;

namespace {

QWidget* visible_window(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == title) return top;
  return nullptr;
}

class ImportFollowers : public CleanFoldersTest {
 protected:
  void TearDown() override {
    ba::detail::set_fault_point_for_testing(nullptr);
    close_notices();
    w.reset();
    CleanFoldersTest::TearDown();
  }
  // A window on the store `config`, with its Home column and Settings tab, and two
  // microphones and two outputs on the sound server.
  void make(const json& config) {
    close_notices();
    w.reset();
    write_json(config_path(), config);
    w = std::make_unique<MainWindow>();
    auto table = std::make_shared<TableAudioDevices>();
    table->set_devices({AudioDevice{0, "Microphone (USB)", paALSA, 2, 0}, AudioDevice{1, "Line In", paALSA, 2, 0},
                        AudioDevice{2, "Speakers (USB)", paALSA, 0, 2}, AudioDevice{3, "Headphones", paALSA, 0, 2}});
    MainWindowTestAccess::audio_devices(*w) = table;
    console = new QPlainTextEdit(w.get());
    MainWindowTestAccess::console(*w) = console;
    column = MainWindowTestAccess::_create_middle_column(*w);
    column->setParent(w.get());
    MainWindowTestAccess::_create_settings_tab(*w)->setParent(w.get());
    console->clear();
  }
  // A backup of these settings, the hotkeys and profile 1 with a recording in slot 1.
  fs::path backup(const std::string& config) {
    const fs::path p = fs::path(dir.path().toStdString()) / "backup.vorlix";
    make_backup(p, {{"metadata.json", R"({"export_date": "2026-12-16T14:30:05"})"},
                    {"config.json", config},
                    {"hotkeys.json", hotkeys},
                    {"profiles/profile_1.json",
                     R"({"profile_num": 1, "hotkeys": )" + hotkeys + R"(, "settings": {"record_length": 17}})"},
                    {"profiles/profile_1_data/slot1.wav", slot_wav()}});
    return p;
  }
  // Holds the import at its first swap step until `release` is set (10 s at most).
  void hold_import() {
    ba::detail::set_fault_point_for_testing([this](int step) {
      for (int i = 0; step == 0 && i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
  }
  QString all_lines() { return console_lines(console).join('\n'); }

  const std::string hotkeys = R"({"capture": "ctrl+alt+1", "play": "ctrl+1"})";
  // The capture key hotkeys.json holds now.
  static json capture_key() {
    const auto read = vorlix::common::read_json_file(data_folder() / "hotkeys.json");
    return read.value ? read.value->value("capture", json()) : json();
  }
  QTemporaryDir dir;
  std::unique_ptr<MainWindow> w;
  QPlainTextEdit* console = nullptr;
  QWidget* column = nullptr;
  std::atomic<bool> release{false};
};

// "Close to system tray" on, the window closed to the tray while the import runs: a backup
// whose settings keep no tray brings the window back (the icon would be all that is left
// otherwise, and it goes); one that keeps a tray leaves the window hidden in it.
TEST_F(ImportFollowers, AWindowClosedToATrayTheBackupDropsIsShownAgain) {
  struct Case {
    const char* mode;
    const char* config;
    bool shown;
  };
  const Case cases[] = {
      {"overwrite", R"({"close_to_tray": false, "start_in_tray": false})", true},
      {"merge", R"({"close_to_tray": false, "start_in_tray": false})", true},
      {"overwrite", R"({"close_to_tray": true, "start_in_tray": false})", false},
      {"merge", R"({"close_to_tray": false, "start_in_tray": true})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.config);
    make({{"close_to_tray", true}});
    w->show();
    start_import(*w, backup(c.config), c.mode);
    ASSERT_TRUE(file_work_running());
    w->close();
    ASSERT_FALSE(w->isVisible());
    ASSERT_TRUE(w->tray_icon->isVisible());
    ASSERT_TRUE(wait_for_import_end());
    EXPECT_FALSE(notice_texts("Import Complete").isEmpty());
    EXPECT_EQ(w->isVisible(), c.shown);
    EXPECT_EQ(w->tray_icon->isVisible(), !c.shown);
    if (c.shown) EXPECT_FALSE(w->isMinimized());
  }
}

// The windows that hold a copy of the user's data, open when an Overwrite import ends (the
// overlay settings, which run modally, with the end inside them): each is closed with a
// console line, the notice names them all, and none of them wrote its copy over the import.
TEST_F(ImportFollowers, OpenEditorsAndSettingsDialogsAreClosedWithALine) {
  make({{"discord_presence_enabled", true}});
  w->show();
  fs::create_directories(data_folder() / "profiles" / "profile_1_data");
  vorlix::testing::write_json(data_folder() / "profiles" / "profile_1.json", json{{"profile_num", 1}});
  {
    std::ofstream out(data_folder() / "profiles" / "profile_1_data" / "slot1.wav", std::ios::binary);
    out << slot_wav();
  }
  const std::vector<std::pair<QString, std::function<void()>>> openers = {
      {"Hotkey Configuration - Profile 1", [&] { MainWindowTestAccess::_open_hotkey_editor(*w); }},
      {"Discord Rich Presence", [&] { MainWindowTestAccess::_open_discord_presence_settings(*w); }},
      {"Auto-Trim Settings", [&] { MainWindowTestAccess::_open_auto_trim_settings(*w); }},
      {"Wobble Effect Settings", [&] { MainWindowTestAccess::_open_wobble_settings(*w); }},
      {"Beatloom Settings", [&] { MainWindowTestAccess::_open_rap_settings(*w); }},
      {"Trim Editor - Slot 1", [&] { MainWindowTestAccess::_open_trim_editor(*w, 1); }},
      {"Slot 1 Favorites", [&] { MainWindowTestAccess::_show_favorite_options(*w, 1); }},
  };
  std::vector<QPointer<QWidget>> opened;
  for (const auto& [title, open] : openers) {
    open();
    QWidget* window = visible_window(title);
    ASSERT_TRUE(window) << title.toStdString();
    opened.emplace_back(window);
  }
  const fs::path p = backup(R"({"record_length": 17, "overlay_style": "bar"})");
  hold_import();
  start_import(*w, p, "overwrite");
  ASSERT_TRUE(file_work_running());
  // The overlay settings run until something ends them: the import's end, released from
  // inside them, or (a failure) the limit.
  QTimer::singleShot(0, w.get(), [&] { release = true; });
  QTimer::singleShot(10000, w.get(), [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(QDialog::Accepted);
  });
  MainWindowTestAccess::_open_overlay_config(*w);
  ASSERT_TRUE(wait_for_import_end());

  QStringList names;
  for (std::size_t i = 0; i < openers.size(); ++i) {
    names << openers[i].first;
    EXPECT_TRUE(!opened[i] || !opened[i]->isVisible()) << openers[i].first.toStdString();
  }
  names << "Overlay Settings";
  const QString lines = all_lines();
  const QString notice = notice_texts("Import Complete").join('\n');
  EXPECT_TRUE(notice.contains("Import successful! (overwritten)")) << notice.toStdString();
  EXPECT_TRUE(notice.contains("were open with your data from before the import and have been closed"))
      << notice.toStdString();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(lines.contains("[IMPORT] Closed " + name +
                               ": it held your data from before the import; open it again to see the imported data"))
        << lines.toStdString();
    EXPECT_TRUE(notice.contains(name));
  }
  // What the backup brought is what the files hold.
  EXPECT_EQ(capture_key(), "ctrl+alt+1");
  const auto config = vorlix::common::read_json_file(config_path());
  ASSERT_TRUE(config.value) << config.error;
  EXPECT_EQ((*config.value)["record_length"], 17);
  EXPECT_EQ((*config.value)["overlay_style"], "bar");
}

// The hotkey editor's Save during the import is refused with a notice over the editor; the
// import ends while that notice is open. The notice goes first, then the editor, so the Save
// that the refusal's words invite cannot be pressed on the old map.
TEST_F(ImportFollowers, AnEditorWhoseRefusalIsOpenAtTheEndGoesOnceTheRefusalHasGone) {
  make(json::object());
  w->show();
  MainWindowTestAccess::_open_hotkey_editor(*w);
  QPointer<QWidget> editor = visible_window("Hotkey Configuration - Profile 1");
  ASSERT_TRUE(editor);
  QPushButton* save = nullptr;
  for (QPushButton* b : editor->findChildren<QPushButton*>())
    if (b->text() == "Save") save = b;
  ASSERT_TRUE(save);
  hold_import();
  start_import(*w, backup("{}"), "overwrite");
  ASSERT_TRUE(file_work_running());
  bool refused = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->windowTitle() != "Not Saved") return;
    poll.stop();
    refused = true;
    release = true;
  });
  poll.start(5);
  QTimer::singleShot(10000, w.get(), [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(QDialog::Accepted);
  });
  save->click();  // returns once the refusal has gone
  EXPECT_TRUE(refused);
  ASSERT_TRUE(wait_for_import_end());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 2000));
  EXPECT_TRUE(all_lines().contains("[IMPORT] Closed Hotkey Configuration - Profile 1"));
  EXPECT_EQ(capture_key(), "ctrl+alt+1");
}

// The views beyond the Settings switches after imports whose settings differ from the old
// ones, each way: the Auto-Trim button (its words and its green), the device boxes, the
// overlay and the chat presence, on or off as the backup says.
TEST_F(ImportFollowers, TheMainWindowShowsTheImportedSettings) {
  struct Case {
    const char* mode;
    json before;
    const char* backup;
    bool auto_trim;
    QString mic;
    QString output;
    bool overlay;
    bool presence;
  };
  const Case cases[] = {
      {"merge",
       {{"auto_trim_enabled", true}, {"input_device_name", "Line In"}, {"output_device_name", "Headphones"},
        {"overlay_enabled", false}, {"discord_presence_enabled", false}},
       R"({"auto_trim_enabled": false, "input_device_name": "", "output_device_name": "", "overlay_enabled": true,
           "overlay_x": 321, "overlay_y": 123, "discord_presence_enabled": true})",
       false, "Auto (recommended)", "Auto (recommended)", true, true},
      {"overwrite",
       {{"auto_trim_enabled", false}, {"input_device_name", ""}, {"output_device_name", ""},
        {"overlay_enabled", true}, {"discord_presence_enabled", true}},
       R"({"auto_trim_enabled": true, "input_device_name": "Line In", "output_device_name": "Headphones",
           "overlay_enabled": false, "discord_presence_enabled": false})",
       true, "Line In", "Headphones", false, false},
  };
  // The share of green above red at the button's left edge, inside its border.
  auto green = [&](QAbstractButton* b) {
    const QImage img = b->grab().toImage();
    const QColor c = img.pixelColor(4, img.height() / 2);
    return c.green() - c.red();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    make(c.before);
    w->show();
    column->show();
    column->resize(column->sizeHint());
    vorlix::discord_presence::DiscordPresenceManager::Options o;
    o.client.folders = std::vector<fs::path>{data_folder() / "no_chat_here"};
    o.step = std::chrono::milliseconds(10);
    auto presence = std::make_shared<vorlix::discord_presence::DiscordPresenceManager>(o);
    MainWindowTestAccess::discord_presence(*w) = presence;
    if (c.before["discord_presence_enabled"] == true) presence->start("Vorlix");
    if (c.before["overlay_enabled"] == true) MainWindowTestAccess::cb_overlay_enabled(*w)->setChecked(true);
    auto* button = MainWindowTestAccess::auto_trim_btn(*w);
    ASSERT_TRUE(button);
    const int green_before = green(button);
    MainWindowTestAccess::_devices_scanned_at(*w) = 1.0;
    // The boxes show the old choices before the import.
    ASSERT_NE(MainWindowTestAccess::input_device_dd(*w)->currentText(), c.mic);
    ASSERT_NE(MainWindowTestAccess::output_device_dd(*w)->currentText(), c.output);

    start_import(*w, backup(c.backup), c.mode);
    ASSERT_TRUE(wait_for_import_end());
    EXPECT_FALSE(notice_texts("Import Complete").isEmpty());
    EXPECT_EQ(w->cfg->get("auto_trim_enabled"), c.auto_trim);
    EXPECT_EQ(button->text(), c.auto_trim ? "Auto-Trim: ON" : "Auto-Trim: OFF");
    if (c.auto_trim)
      EXPECT_GT(green(button), green_before + 10);
    else
      EXPECT_LT(green(button), green_before - 10);
    EXPECT_EQ(MainWindowTestAccess::input_device_dd(*w)->currentText(), c.mic);
    EXPECT_EQ(MainWindowTestAccess::output_device_dd(*w)->currentText(), c.output);
    // The next engine start looks for the imported device instead of the last scan's.
    EXPECT_FALSE(MainWindowTestAccess::_devices_scanned_at(*w));
    QPointer<QWidget> overlay = MainWindowTestAccess::overlay_window(*w);
    EXPECT_EQ(overlay && overlay->isVisible(), c.overlay);
    if (c.overlay && overlay) EXPECT_EQ(overlay->pos(), QPoint(321, 123));
    const auto thread = presence->thread_for_testing();
    if (c.presence)
      EXPECT_TRUE(thread && thread->is_alive());
    else
      EXPECT_TRUE(!thread || thread->join(2.0));
    presence->stop();
    if (thread) thread->join(2.0);
  }
}

}  // namespace
