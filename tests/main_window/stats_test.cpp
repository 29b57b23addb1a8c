// The statistics block: the storage pass over the nine profiles (counts, disk use, the
// worker's hand-back to the labels), the uptime labels on a set clock, the statistics row
// and the lifetime figures in the registry with their edges.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/resources.h"
#include "app/support/files.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::put;
namespace fs = std::filesystem;
namespace registry = vorlix::platform::registry;

namespace {

fs::path profiles() { return fs::path(std::getenv("APPDATA")) / "Vorlix" / "profiles"; }

// A statistics value as stored (an empty text when it is missing).
registry::Value value(const char* name) { return registry::query_value("Software\\Vorlix\\Stats", name).value; }

// A 16-bit mono WAV of exactly `bytes` bytes (header and silence), or, with `audio` false,
// as many bytes of nothing that reads as sound.
void file_of_size(const fs::path& p, std::uintmax_t bytes, bool audio = true) {
  fs::create_directories(p.parent_path());
  std::string h;
  if (audio && bytes > 44) {
    const auto data = static_cast<std::uint32_t>((bytes - 44) & ~std::uintmax_t{1});
    auto le = [&h](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    h = "RIFF";
    le(36 + data, 4);
    h += "WAVEfmt ";
    le(16, 4), le(1, 2), le(1, 2), le(48000, 4), le(96000, 4), le(2, 2), le(16, 2);
    h += "data";
    le(data, 4);
  }
  put(p, h);
  fs::resize_file(p, bytes);
}

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(profiles(), ec);
    registry_file = fs::path(std::getenv("APPDATA")) / "stats_registry.json";
    fs::remove(registry_file, ec);
    ::setenv("VORLIX_REGISTRY_FILE", registry_file.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(profiles(), ec);
    fs::remove(registry_file, ec);
    ::unsetenv("VORLIX_REGISTRY_FILE");
  }
  fs::path registry_file;
};

// Profile 2 with ten recordings, a trim backup and three favorites, among files that match
// neither pattern. Returns the bytes of the matching files.
std::uintmax_t profile_two() {
  const fs::path data = profiles() / "profile_2_data";
  const fs::path favs = profiles() / "profile_2_favorites";
  std::uintmax_t total = 0;
  for (int k = 1; k <= 10; ++k) {
    file_of_size(data / ("slot" + std::to_string(k) + ".wav"), 100000);
    total += 100000;
  }
  file_of_size(data / "slot3_backup.wav", 50000);
  total += 50000;
  for (int k = 1; k <= 3; ++k) {
    file_of_size(favs / ("slot" + std::to_string(k) + "_favorite.wav"), 20000);
    total += 20000;
  }
  file_of_size(data / "notes.txt", 777777);
  file_of_size(data / "myslot1.wav", 777777);
  file_of_size(data / "slot1.wav.tmp", 777777);
  file_of_size(favs / "slot1.wav", 777777);  // a recording's name in a favorites folder
  file_of_size(favs / "slot2_favorite.wav.bak", 777777);
  fs::create_directories(profiles() / "profile_4_data");  // an empty profile
  return total;
}

TEST_F(StatsTest, CountsAndDiskUseOverTheNineProfiles) {
  EXPECT_EQ(MainWindowTestAccess::count_total_recordings(), 0);  // no profiles folder at all
  EXPECT_EQ(MainWindowTestAccess::count_total_favorites(), 0);
  EXPECT_EQ(MainWindowTestAccess::get_disk_usage_mb(), 0.0);

  std::uintmax_t total = profile_two();
  EXPECT_EQ(MainWindowTestAccess::count_total_recordings(), 14);
  EXPECT_EQ(MainWindowTestAccess::count_total_favorites(), 3);
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::get_disk_usage_mb(), 1.1);  // 1,110,000 bytes

  // Letter case is ignored, and profile 9 is scanned as well.
  file_of_size(profiles() / "profile_9_favorites" / "SLOT7_Favorite.WAV", 1048576);
  file_of_size(profiles() / "profile_9_data" / "Slot7.Wav", 1048576);
  total += 2 * 1048576;
  EXPECT_EQ(MainWindowTestAccess::count_total_recordings(), 16);
  EXPECT_EQ(MainWindowTestAccess::count_total_favorites(), 4);
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::get_disk_usage_mb(), 3.1);
  EXPECT_EQ(total, 3207152u);

  // A folder with a matching name, a damaged file and a recording that holds no frame are no
  // recordings; their bytes still count as disk use.
  fs::create_directories(profiles() / "profile_5_data" / "slot_folder.wav");
  file_of_size(profiles() / "profile_5_data" / "slot5.wav", 1000, false);
  file_of_size(profiles() / "profile_5_data" / "slot6.wav", 44);
  file_of_size(profiles() / "profile_5_favorites" / "slot6_favorite.wav", 0);
  EXPECT_EQ(MainWindowTestAccess::count_total_recordings(), 16);
  EXPECT_EQ(MainWindowTestAccess::count_total_favorites(), 4);
  EXPECT_DOUBLE_EQ(MainWindowTestAccess::get_disk_usage_mb(), 3.1);

  if (::geteuid() != 0) {  // an unreadable folder gives 0, never a partial count
    fs::permissions(profiles() / "profile_9_favorites", fs::perms::none);
    EXPECT_EQ(MainWindowTestAccess::count_total_recordings(), 0);
    EXPECT_EQ(MainWindowTestAccess::count_total_favorites(), 0);
    EXPECT_EQ(MainWindowTestAccess::get_disk_usage_mb(), 0.0);
    fs::permissions(profiles() / "profile_9_favorites", fs::perms::owner_all);
  }
}

TEST_F(StatsTest, MegabytesToOneDecimal) {
  MainWindow w;
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  MainWindowTestAccess::disk_usage_label(w) =
      MainWindowTestAccess::_create_stat_row(layout, QStringLiteral("Disk Usage:"), QStringLiteral("0 MB"));
  const std::pair<std::uintmax_t, const char*> cases[] = {
      {52428, "0.0 MB"}, {52429, "0.1 MB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
  for (const auto& [bytes, text] : cases) {
    file_of_size(profiles() / "profile_1_data" / "slot1.wav", bytes);
    MainWindowTestAccess::_apply_storage_stats(w, MainWindowTestAccess::get_disk_usage_mb(), 0, 0);
    EXPECT_EQ(MainWindowTestAccess::disk_usage_label(w)->text(), QString::fromLatin1(text)) << bytes;
  }
}

TEST_F(StatsTest, PassOnAWorkerFillsTheLabels) {
  profile_two();
  MainWindow w;
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto row = [&](const char* caption) {
    return MainWindowTestAccess::_create_stat_row(layout, QString::fromLatin1(caption), QStringLiteral("0"));
  };
  MainWindowTestAccess::disk_usage_label(w) = row("Disk Usage:");
  MainWindowTestAccess::total_recordings_label(w) = row("Total Recordings:");
  MainWindowTestAccess::total_favorites_label(w) = row("Total Favorites:");
  MainWindowTestAccess::session_recorded_label(w) = row("Clips Recorded:");
  MainWindowTestAccess::session_played_label(w) = row("Clips Played:");
  MainWindowTestAccess::lifetime_recorded_label(w) = row("Lifetime Recorded:");
  MainWindowTestAccess::lifetime_played_label(w) = row("Lifetime Played:");
  MainWindowTestAccess::session_clips_recorded(w) = 5;
  MainWindowTestAccess::session_clips_played(w) = 6;
  MainWindowTestAccess::lifetime_recorded(w) = 70;
  MainWindowTestAccess::lifetime_played(w) = 80;

  MainWindowTestAccess::update_storage_stats(w);
  QTRY_COMPARE_WITH_TIMEOUT(MainWindowTestAccess::disk_usage_label(w)->text(), QStringLiteral("1.1 MB"), 5000);
  EXPECT_EQ(MainWindowTestAccess::total_recordings_label(w)->text(), QStringLiteral("14"));
  EXPECT_EQ(MainWindowTestAccess::total_favorites_label(w)->text(), QStringLiteral("3"));
  EXPECT_EQ(MainWindowTestAccess::session_recorded_label(w)->text(), QStringLiteral("5"));
  EXPECT_EQ(MainWindowTestAccess::session_played_label(w)->text(), QStringLiteral("6"));
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded_label(w)->text(), QStringLiteral("70"));
  EXPECT_EQ(MainWindowTestAccess::lifetime_played_label(w)->text(), QStringLiteral("80"));

  // The row: caption, stretch, value label.
  QLabel* value = MainWindowTestAccess::total_favorites_label(w);
  EXPECT_EQ(value->minimumWidth(), 90);
  EXPECT_EQ(value->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(value->font().pixelSize(), 12);
  EXPECT_EQ(value->font().weight(), QFont::DemiBold);
  EXPECT_EQ(value->font().families().value(0), QStringLiteral("Consolas"));
  EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #39FF14; border: none;"));
  auto* line = qobject_cast<QHBoxLayout*>(layout->itemAt(2)->layout());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->spacing(), 20);
  ASSERT_EQ(line->count(), 3);
  auto* caption = qobject_cast<QLabel*>(line->itemAt(0)->widget());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), QStringLiteral("Total Favorites:"));
  EXPECT_EQ(caption->styleSheet(), QStringLiteral("font-size: 11px; color: #b0b0b0; border: none;"));
  EXPECT_NE(line->itemAt(1)->spacerItem(), nullptr);
  EXPECT_EQ(line->itemAt(2)->widget(), value);
}

TEST_F(StatsTest, AWorkerOutlivingTheWindowHandsNothingBack) {
  profile_two();
  for (int i = 0; i < 20; ++i) {
    auto w = std::make_unique<MainWindow>();
    MainWindowTestAccess::update_storage_stats(*w);
  }
  QCoreApplication::processEvents();  // nothing of the closed windows' passes may run
}

TEST_F(StatsTest, UptimeLabels) {
  MainWindow w;
  MainWindowTestAccess::current_uptime_label(w) = new QLabel(QStringLiteral("00:00:00"), &w);
  MainWindowTestAccess::lifetime_uptime_label(w) = new QLabel(QStringLiteral("00:00:00:00"), &w);
  double now = 1.8e9;
  MainWindowTestAccess::wall_clock(w) = [&] { return now; };
  w.engine_running = true;
  MainWindowTestAccess::engine_start_time(w) = now;
  MainWindowTestAccess::session_start_lifetime(w) = 3600;
  struct Case {
    double running;
    const char* current;
    const char* lifetime;
  };
  const Case cases[] = {{0.0, "00:00:00", "1h 0m"},
                        {59.9, "00:00:59", "1h 0m"},
                        {3599.0, "00:59:59", "1h 59m"},
                        {86399.0, "23:59:59", "1d 0h 59m"},
                        {90061.5, "01:01:01:01", "1d 2h 1m"}};
  for (const Case& c : cases) {
    now = *MainWindowTestAccess::engine_start_time(w) + c.running;
    MainWindowTestAccess::_update_uptime(w);
    EXPECT_EQ(MainWindowTestAccess::current_uptime_label(w)->text(), QString::fromLatin1(c.current)) << c.running;
    EXPECT_EQ(MainWindowTestAccess::lifetime_uptime_label(w)->text(), QString::fromLatin1(c.lifetime)) << c.running;
  }

  w.engine_running = false;  // off: the stored total, nothing booked
  MainWindowTestAccess::engine_start_time(w).reset();
  MainWindowTestAccess::lifetime_engine_uptime(w) = 90061.0;
  MainWindowTestAccess::_update_uptime(w);
  EXPECT_EQ(MainWindowTestAccess::current_uptime_label(w)->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(MainWindowTestAccess::lifetime_uptime_label(w)->text(), format_uptime(90061.0));
  EXPECT_EQ(MainWindowTestAccess::lifetime_uptime_label(w)->text(), QStringLiteral("1d 1h 1m"));
  EXPECT_EQ(MainWindowTestAccess::lifetime_engine_uptime(w).load(), 90061.0);
}

TEST_F(StatsTest, LifetimeStatsInTheRegistry) {
  MainWindow w;
  MainWindowTestAccess::lifetime_recorded(w) = 9;
  ::testing::internal::CaptureStdout();
  MainWindowTestAccess::load_lifetime_stats(w);  // key absent: created, all three 0, no error
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(registry::open_key("SOFTWARE\\VORLIX\\STATS").ok());
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded(w), 0);
  EXPECT_EQ(MainWindowTestAccess::lifetime_played(w), 0);
  EXPECT_EQ(MainWindowTestAccess::lifetime_engine_uptime(w).load(), 0.0);

  MainWindowTestAccess::lifetime_recorded(w) = 12;
  MainWindowTestAccess::lifetime_played(w) = 34;
  MainWindowTestAccess::lifetime_engine_uptime(w) = 100.25;
  MainWindowTestAccess::save_lifetime_stats(w);
  EXPECT_EQ(value("TotalRecorded"), registry::Value::dword(12));
  EXPECT_EQ(value("TotalPlayed"), registry::Value::dword(34));
  EXPECT_EQ(value("LifetimeEngineUptime"), registry::Value::sz("100.25"));
  MainWindowTestAccess::lifetime_engine_uptime(w) = 3600.0;
  MainWindowTestAccess::save_lifetime_stats(w);
  EXPECT_EQ(value("LifetimeEngineUptime"), registry::Value::sz("3600.0"));

  MainWindow other;
  MainWindowTestAccess::load_lifetime_stats(other);
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded(other), 12);
  EXPECT_EQ(MainWindowTestAccess::lifetime_played(other), 34);
  EXPECT_EQ(MainWindowTestAccess::lifetime_engine_uptime(other).load(), 3600.0);

  // An uptime that is no number gives 0; the counts are still read.
  for (const char* text : {"abc", "", "nan", "-5", "inf"}) {
    registry::set_value("Software\\Vorlix\\Stats", "LifetimeEngineUptime", registry::Value::sz(text));
    MainWindowTestAccess::lifetime_engine_uptime(other) = 1.0;
    MainWindowTestAccess::load_lifetime_stats(other);
    EXPECT_EQ(MainWindowTestAccess::lifetime_engine_uptime(other).load(), 0.0) << text;
    EXPECT_EQ(MainWindowTestAccess::lifetime_recorded(other), 12) << text;
    EXPECT_EQ(MainWindowTestAccess::lifetime_played(other), 34) << text;
  }

  // A count beyond 32 bits ends the save there; what came before stays written.
  MainWindowTestAccess::lifetime_recorded(w) = 13;
  MainWindowTestAccess::lifetime_played(w) = 1LL << 32;
  MainWindowTestAccess::lifetime_engine_uptime(w) = 7200.5;
  ::testing::internal::CaptureStdout();
  MainWindowTestAccess::save_lifetime_stats(w);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[ERROR] Failed to save lifetime stats to registry: ", 0), 0u) << out;
  EXPECT_EQ(value("TotalRecorded"), registry::Value::dword(13));
  EXPECT_EQ(value("TotalPlayed"), registry::Value::dword(34));
  EXPECT_EQ(value("LifetimeEngineUptime"), registry::Value::sz("inf"));  // left from the loop above
}

TEST_F(StatsTest, AStoreThatCannotBeWrittenLoadsZeros) {
  const fs::path blocker = fs::path(std::getenv("APPDATA")) / "stats_blocker";
  put(blocker, "x");
  ::setenv("VORLIX_REGISTRY_FILE", (blocker / "registry.json").c_str(), 1);
  MainWindow w;
  MainWindowTestAccess::lifetime_recorded(w) = 5;
  MainWindowTestAccess::lifetime_played(w) = 6;
  MainWindowTestAccess::lifetime_engine_uptime(w) = 7.0;
  ::testing::internal::CaptureStdout();
  MainWindowTestAccess::load_lifetime_stats(w);
  MainWindowTestAccess::save_lifetime_stats(w);
  const std::string out = ::testing::internal::GetCapturedStdout();
  fs::remove(blocker);
  EXPECT_EQ(out.rfind("[ERROR] Failed to load lifetime stats from registry: ", 0), 0u) << out;
  EXPECT_NE(out.find("\n[ERROR] Failed to save lifetime stats to registry: "), std::string::npos) << out;
  EXPECT_EQ(MainWindowTestAccess::lifetime_recorded(w), 0);
  EXPECT_EQ(MainWindowTestAccess::lifetime_played(w), 0);
  EXPECT_EQ(MainWindowTestAccess::lifetime_engine_uptime(w).load(), 0.0);
}

TEST_F(StatsTest, SavesFromTwoThreadsNeverLeaveAnOlderCount) {
  MainWindow w;
  const auto stored = [](const char* name) { return value(name).as_number().value_or(0); };
  auto counting = [&](std::atomic<long long>& counter) {
    for (int i = 0; i < 40; ++i) {
      ++counter;
      MainWindowTestAccess::save_lifetime_stats(w);
    }
  };
  // A watcher sees the stored counts only grow: no save lands an older snapshot after a newer.
  std::atomic<bool> done{false};
  int decreases = 0;
  std::thread watcher([&] {
    std::uint64_t recorded = 0, played = 0;
    while (!done) {
      const std::uint64_t r = stored("TotalRecorded"), p = stored("TotalPlayed");
      decreases += (r < recorded) + (p < played);
      recorded = std::max(recorded, r);
      played = std::max(played, p);
    }
  });
  std::thread hook([&] { counting(MainWindowTestAccess::lifetime_recorded(w)); });
  std::thread gui([&] { counting(MainWindowTestAccess::lifetime_played(w)); });
  hook.join();
  gui.join();
  done = true;
  watcher.join();
  EXPECT_EQ(decreases, 0);
  EXPECT_EQ(stored("TotalRecorded"), 40u);
  EXPECT_EQ(stored("TotalPlayed"), 40u);
}

}  // namespace
