// Key presses during a backup import and during the engine's restart at its end, on the test
// environment with the real engine and keys sent through XTEST (xdotool) to the keyboard hook:
// the plays and the capture made while the import runs count on top of the imported totals,
// and a capture and a play pressed while the engine is stopped for its restart are done on
// the imported state once it runs again, in the order pressed.
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "engine/audio_method.h"
#include "engine/hotkeys/hotkeys.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/engine_toggle_switch.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "main_window/support/trim_clips.h"
#include "platform/registry.h"
#include "support/save_dialog.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;
namespace ba = vorlix::backup_archive;
namespace reg = vorlix::platform::registry;
using A = MainWindowTestAccess;

namespace {

void xdotool(const std::string& args) {
  const std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
// The fallback map's capture and play keys (no hotkeys.json), with the slot's digit.
void press_capture(int slot) {
  const std::string d = std::to_string(slot);
  xdotool("keydown KP_Add keydown " + d + " keyup " + d + " keyup KP_Add");
}
void press_play(int slot) {
  const std::string d = std::to_string(slot);
  xdotool("keydown Return keydown " + d + " keyup " + d + " keyup Return");
}

template <class F>
bool wait_until(F done, int limit_ms = 20000) {
  for (int waited = 0; !done(); waited += 20) {
    if (waited > limit_ms) return false;
    QTest::qWait(20);
  }
  return true;
}

long long stored(const char* name) {
  const reg::QueryResult q = reg::query_value(ba::STATS_KEY, name);
  return q.ok() ? static_cast<long long>(q.value.as_number().value_or(0)) : -1;
}

std::string bytes_of(const fs::path& p) { return vorlix::common::read_file(p).value_or(""); }

class KeyPressesAroundAnImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VORLIX_TESTENV")) GTEST_SKIP() << "needs the test environment";
    engine::load_engine();
    ENGINE_AVAILABLE = true;
    AUDIO_IO_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    std::error_code ec;
    for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "backups"}) fs::remove_all(data / f, ec);
    fs::create_directories(data / "backups");
    reg::delete_key(ba::STATS_KEY);
    reg::set_value(ba::STATS_KEY, "TotalPlayed", reg::Value::dword(100));
    reg::set_value(ba::STATS_KEY, "TotalRecorded", reg::Value::dword(50));

    // This machine's slot 1, and the backup's own slot 1 (a second longer) with statistics.
    fs::create_directories(bank);
    ASSERT_TRUE(vorlix::testing::write_wav(bank / "slot1.wav", vorlix::testing::tone_in_silence()));
    const fs::path theirs = data / "backups" / "theirs.wav";
    vorlix::vorlix_gui_qt::TrimAudio a = vorlix::testing::tone_in_silence();
    vorlix::testing::add(a, 48000, 0.5, 660.0);
    ASSERT_TRUE(vorlix::testing::write_wav(theirs, a));
    backup_slot1 = bytes_of(theirs);
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    const std::vector<std::pair<std::string, std::string>> members = {
        {"profiles/profile_1.json", R"({"profile_num": 1})"},
        {"profiles/profile_1_data/slot1.wav", backup_slot1},
        {"stats.json", R"({"TotalPlayed": 4321, "TotalRecorded": 1234})"},
    };
    for (const auto& [name, bytes] : members)
      zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(za), 0);

    w = std::make_unique<MainWindow>();
    A::console(*w) = new QPlainTextEdit(w.get());
    A::status_label(*w) = new QLabel(w.get());
    w->engine_toggle_btn = new EngineToggleSwitch(w.get());
    w->_engine_toggle_label = new QLabel(w.get());
    A::_create_middle_column(*w)->setParent(w.get());
    A::_create_settings_tab(*w)->setParent(w.get());
    w->cfg->set("record_length", 2);
    w->cfg->set("auto_trim_enabled", false);
    w->cfg->set("capture_notification", false);
    A::load_lifetime_stats(*w);
    // The stop of the restart lasts long enough for the presses sent into it.
    A::engine_delays(*w).restart = 3000;
    A::_auto_start_engine(*w);
    ASSERT_TRUE(w->engine_running);
    QTest::qWait(1200);  // the capture ring fills
  }
  void TearDown() override {
    go = true;  // also when an assertion ended the test early
    wait_for_file_work();
    ba::detail::set_before_swap_for_testing(nullptr);
    close_notices();
    if (w && w->engine_running) {
      engine::shutdown_engine();
      w->engine_running = false;
    }
    engine::release_held_hotkey_presses();
    w.reset();
    std::error_code ec;
    fs::remove_all(data / "profiles", ec);
    fs::remove_all(data / "backups", ec);
    reg::delete_key(ba::STATS_KEY);
  }
  static void close_notices() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
  }
  // An Overwrite import of the backup that waits, all staged and before its swap, until `go`.
  void start_import() {
    ba::detail::set_before_swap_for_testing([this] {
      for (int i = 0; i < 3000 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    vorlix::testing::answer_save_dialog(QString::fromStdString(archive.string()));
    vorlix::testing::answer_next_modal<vorlix::popup_kit::SelectDialog>([](vorlix::popup_kit::SelectDialog* d) {
      vorlix::testing::click(d->_cards[1]);
      d->_ok->click();
    });
    A::_import_profiles(*w);
    ASSERT_EQ(file_work_running(), FileWork::Import);
  }
  // Lets the import go on and waits until its end has stopped the engine for the restart.
  void until_the_restarts_stop() {
    go = true;
    ASSERT_TRUE(wait_until([&] { return !file_work_running() && !w->engine_running.load(); }))
        << A::console(*w)->toPlainText().toStdString();
    EXPECT_TRUE(engine::hotkey_presses_held());
  }
  std::string console() const { return A::console(*w)->toPlainText().toStdString(); }

  const fs::path data = APPDIR();
  const fs::path bank = data / "profiles" / "profile_1_data";
  const fs::path archive = data / "backups" / "theirs.vorlix";
  std::string backup_slot1;
  std::atomic<bool> go{false};
  std::unique_ptr<MainWindow> w;
};

TEST_F(KeyPressesAroundAnImport, CountOnTopOfTheImportAndThoseOfTheRestartAreDoneAfterIt) {
  start_import();
  press_play(1);
  ASSERT_TRUE(wait_until([&] { return A::session_clips_played(*w).load() == 1; }));
  QTest::qWait(350);  // past the repeat guard of the same key
  press_play(1);
  ASSERT_TRUE(wait_until([&] { return A::session_clips_played(*w).load() == 2; }));
  press_capture(5);
  ASSERT_TRUE(wait_until([&] { return A::session_clips_recorded(*w).load() == 1; }));

  // The import's end stops the engine for its restart: a capture of slot 9 (which the backup
  // does not bring) and a play of slot 1 (which it does) are pressed while it is stopped.
  until_the_restarts_stop();
  press_capture(9);
  press_play(1);
  ASSERT_FALSE(w->engine_running.load()) << "the presses came after the restart's start";
  EXPECT_FALSE(fs::exists(bank / "slot9.wav"));
  EXPECT_EQ(A::session_clips_played(*w).load(), 2);

  ASSERT_TRUE(wait_until([&] {
    return w->engine_running.load() && A::session_clips_recorded(*w).load() == 2 &&
           A::session_clips_played(*w).load() == 3;
  })) << "recorded " << A::session_clips_recorded(*w).load() << ", played " << A::session_clips_played(*w).load();
  EXPECT_FALSE(engine::hotkey_presses_held());
  EXPECT_TRUE(fs::exists(bank / "slot9.wav"));
  EXPECT_TRUE(fs::exists(bank / "slot5.wav"));  // the capture made during the import is kept
  EXPECT_EQ(bytes_of(bank / "slot1.wav"), backup_slot1);
  // The totals: the imported ones with this session's two captures and three plays on top.
  EXPECT_EQ(A::lifetime_played(*w).load(), 4321 + 3);
  EXPECT_EQ(A::lifetime_recorded(*w).load(), 1234 + 2);
  EXPECT_EQ(stored("TotalPlayed"), 4321 + 3);
  EXPECT_EQ(stored("TotalRecorded"), 1234 + 2);
}

// The restart's start fails: what was pressed while the engine was stopped is not done, and
// the feed says so by name.
TEST_F(KeyPressesAroundAnImport, PressesOfARestartThatDoesNotStartAreToldInTheFeed) {
  start_import();
  A::engine_calls(*w).init_engine = [](std::optional<int>, std::optional<int>, std::optional<int>,
                                       std::optional<int>) { return engine::StartResult{}; };
  until_the_restarts_stop();
  press_capture(9);
  ASSERT_FALSE(w->engine_running.load());
  // The failed start's notice is closed as the user would.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] { close_notices(); });
  closer.start(50);
  ASSERT_TRUE(wait_until([&] { return console().find("Not done") != std::string::npos; })) << console();
  EXPECT_NE(console().find("Not done, the engine did not start again: Capture Slot 9"), std::string::npos) << console();
  EXPECT_FALSE(engine::hotkey_presses_held());
  EXPECT_FALSE(fs::exists(bank / "slot9.wav"));
  EXPECT_EQ(A::session_clips_recorded(*w).load(), 0);
}

}  // namespace
