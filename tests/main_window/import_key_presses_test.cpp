// What the user does while a backup import runs counts on top of what the import brings: plays
// and a capture made while an Overwrite import with statistics of its own stages and swaps stay
// in the session's counts and are added to the imported lifetime totals, in the window, in the
// registry and after Exit.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "platform/registry.h"
#include "support/save_dialog.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace ba = vorlix::backup_archive;
namespace reg = vorlix::platform::registry;
using A = MainWindowTestAccess;

namespace {

void make_zip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, bytes] : members)
    zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), ZIP_FL_OVERWRITE);
  zip_close(za);
}

long long stored(const char* name) {
  const reg::QueryResult q = reg::query_value(ba::STATS_KEY, name);
  return q.ok() ? static_cast<long long>(q.value.as_number().value_or(0)) : -1;
}

class CountsDuringAnImport : public ::testing::Test {
 protected:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "config.json", "backups"})
      fs::remove_all(data / f, ec);
    fs::create_directories(data / "backups");
    reg::delete_key(ba::STATS_KEY);
    reg::set_value(ba::STATS_KEY, "TotalPlayed", reg::Value::dword(100));
    reg::set_value(ba::STATS_KEY, "TotalRecorded", reg::Value::dword(50));
    w = std::make_unique<MainWindow>();
    A::console(*w) = new QPlainTextEdit(w.get());
    A::_create_middle_column(*w)->setParent(w.get());
    A::_create_settings_tab(*w)->setParent(w.get());
    A::load_lifetime_stats(*w);
  }
  void TearDown() override {
    ba::detail::set_fault_point_for_testing(nullptr);
    ba::detail::set_before_swap_for_testing(nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    w.reset();
    reg::delete_key(ba::STATS_KEY);
  }
  void import(const fs::path& archive, bool overwrite) {
    vorlix::testing::answer_save_dialog(QString::fromStdString(archive.string()));
    vorlix::testing::answer_next_modal<vorlix::popup_kit::SelectDialog>([overwrite](vorlix::popup_kit::SelectDialog* d) {
      vorlix::testing::click(d->_cards[overwrite ? 1 : 0]);
      d->_ok->click();
    });
    A::_import_profiles(*w);
    for (int i = 0; i < 1000 && file_work_running(); ++i) QTest::qWait(10);
    ASSERT_FALSE(file_work_running()) << "the import did not end";
    QTest::qWait(50);
  }
  fs::path data;
  std::unique_ptr<MainWindow> w;
};

}  // namespace

TEST_F(CountsDuringAnImport, PlaysAndACaptureLandOnTopOfTheImportedTotals) {
  struct Case {
    const char* name;
    bool overwrite;
    bool with_stats;
    long long played_base, recorded_base;  // what the totals count the presses on top of
  };
  const Case cases[] = {
      {"overwrite with statistics", true, true, 4321, 1234},
      {"overwrite without statistics", true, false, 100, 50},
      {"merge", false, true, 100, 50},  // a merge keeps this machine's statistics
  };
  long long session_played = 0, session_recorded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg::set_value(ba::STATS_KEY, "TotalPlayed", reg::Value::dword(100));
    reg::set_value(ba::STATS_KEY, "TotalRecorded", reg::Value::dword(50));
    A::load_lifetime_stats(*w);
    std::vector<std::pair<std::string, std::string>> members = {
        {"profiles/profile_1.json", R"({"profile_num": 1})"}};
    if (c.with_stats) members.push_back({"stats.json", R"({"TotalPlayed": 4321, "TotalRecorded": 1234})"});
    const fs::path archive = data / "backups" / "stats.vorlix";
    make_zip(archive, members);

    // The engine's threads count while the worker stages and swaps: a capture once
    // everything is staged, a play before every step of the swap, the statistics' write
    // among them.
    std::atomic<int> plays{0};
    ba::detail::set_before_swap_for_testing([&] { A::_on_capture(*w, 9); });
    ba::detail::set_fault_point_for_testing([&](int) {
      A::_on_playback(*w, 1, "");
      ++plays;
    });
    import(archive, c.overwrite);
    ba::detail::set_fault_point_for_testing(nullptr);
    ba::detail::set_before_swap_for_testing(nullptr);
    ASSERT_GT(plays.load(), 1);
    session_played += plays.load();
    session_recorded += 1;

    EXPECT_EQ(A::session_clips_played(*w).load(), session_played);
    EXPECT_EQ(A::session_clips_recorded(*w).load(), session_recorded);
    EXPECT_EQ(A::lifetime_played(*w).load(), c.played_base + plays.load());
    EXPECT_EQ(A::lifetime_recorded(*w).load(), c.recorded_base + 1);
    EXPECT_EQ(A::lifetime_played_label(*w)->text().toLongLong(), c.played_base + plays.load());
    EXPECT_EQ(A::lifetime_recorded_label(*w)->text().toLongLong(), c.recorded_base + 1);
    EXPECT_EQ(stored("TotalPlayed"), c.played_base + plays.load());
    EXPECT_EQ(stored("TotalRecorded"), c.recorded_base + 1);

    // A play after the import is saved at once again.
    A::_on_playback(*w, 1, "");
    ++session_played;
    EXPECT_EQ(stored("TotalPlayed"), c.played_base + plays.load() + 1);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
  }

  // File > Exit, and the next start reads the same totals.
  w->close();
  MainWindow next;
  A::load_lifetime_stats(next);
  EXPECT_EQ(A::lifetime_recorded(next).load(), 50 + 1);
  EXPECT_GT(A::lifetime_played(next).load(), 100);
}

// File > Exit while the import still runs: the program waits for the import before it ends
// (no refresh follows), and the statistics it leaves hold the imported totals and this
// session's plays on top.
TEST_F(CountsDuringAnImport, AnExitDuringTheImportKeepsTheImportedTotalsAndThisSessionsPlays) {
  const fs::path archive = data / "backups" / "stats.vorlix";
  make_zip(archive, {{"profiles/profile_1.json", R"({"profile_num": 1})"},
                     {"stats.json", R"({"TotalPlayed": 4321, "TotalRecorded": 1234})"}});
  std::atomic<bool> go{false};
  ba::detail::set_fault_point_for_testing([&](int step) {
    for (int i = 0; step == 0 && i < 1000 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  vorlix::testing::answer_save_dialog(QString::fromStdString(archive.string()));
  vorlix::testing::answer_next_modal<vorlix::popup_kit::SelectDialog>([](vorlix::popup_kit::SelectDialog* d) {
    vorlix::testing::click(d->_cards[1]);
    d->_ok->click();
  });
  A::_import_profiles(*w);
  ASSERT_EQ(file_work_running(), FileWork::Import);
  for (int i = 0; i < 3; ++i) A::_on_playback(*w, 1, "");
  w->close();
  go = true;
  wait_for_file_work();           // what the program does after its event loop has ended
  w->_settle_held_lifetime_stats();
  EXPECT_EQ(stored("TotalPlayed"), 4321 + 3);
  EXPECT_EQ(stored("TotalRecorded"), 1234);
  // The import's own end, which a quit never reaches, would change nothing more.
  for (int i = 0; i < 100 && file_work_running(); ++i) QTest::qWait(10);
  EXPECT_EQ(stored("TotalPlayed"), 4321 + 3);
}

// An import that is refused leaves the statistics alone and holds no save back after it.
TEST_F(CountsDuringAnImport, AfterARefusedImportACountIsSavedAtOnce) {
  const fs::path bad = data / "backups" / "bad.vorlix";
  std::ofstream(bad) << "not a zip archive";
  import(bad, true);
  A::_on_playback(*w, 1, "");
  EXPECT_EQ(A::lifetime_played(*w).load(), 101);
  EXPECT_EQ(stored("TotalPlayed"), 101);
}
