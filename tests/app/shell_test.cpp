/*
 * Checks uptime text, resource paths and accent lookup with plain calls, then what loading the
 * main script does to the Vorlix folder under APPDATA. The last two tests share that folder and
 * need APPDATA set beforehand, since a path cannot be built from a null pointer. The fault test
 * loads the script in a forked child, so the abort ends that child while the test process reads
 * the wait status and the logs.
 */
#include "app/main_script.h"
#include "app/palette.h"
#include "app/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include "test_paths.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

TEST(FormatUptime, WorkedTable) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Seconds are cut, not rounded: 90061 is 86400 + 3600 + 60 + 1 and gives "1d 1h 1m". From
  // 31536000 (365 days) the text has years, days and hours only, so 366 days plus 3599 seconds
  // loses its 59 minutes.
  const Case cases[] = {
      {0, "0m"},
      {59, "0m"},
      {60, "1m"},
      {3599, "59m"},
      {3600, "1h 0m"},
      {3661.9, "1h 1m"},
      {86399, "23h 59m"},
      {86400, "1d 0h 0m"},
      {90061, "1d 1h 1m"},
      {31536000 - 1, "364d 23h 59m"},
      {31536000, "1y 0d 0h"},
      {31536000 + 86400, "1y 1d 0h"},
      {366 * 86400.0 + 3599, "1y 1d 0h"},
      {-5, "0m"},
      {std::nan(""), "0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_uptime(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(ResourcePath, JoinsUnderTheResourcesFolder) {
  QString font = resource_path("fonts/Orbitron-Medium.ttf");
  ASSERT_TRUE(font.startsWith('/'));
  ASSERT_TRUE(font.endsWith("/fonts/Orbitron-Medium.ttf"));
  fs::path base = fs::path(font.toStdString()).parent_path().parent_path();
  // Joining an empty name leaves a trailing slash, which the expected text has to carry too.
  EXPECT_EQ(resource_path("").toStdString(), (base / "").string());
  if (fs::is_directory(fs::path(VORLIX_SOURCE_DIR) / "resources")) {
    EXPECT_EQ(base, fs::path(VORLIX_SOURCE_DIR) / "resources");
  }
  EXPECT_EQ(resource_path("/etc/hostname"), "/etc/hostname");
}

TEST(Palette, UnknownAccentLooksLikeGreen) {
  // Addresses are compared: an unknown name must give the green object itself, not an equal copy.
  EXPECT_EQ(&glass_accent(""), &glass_accent("green"));
  EXPECT_EQ(&glass_accent("purple"), &glass_accent("green"));
  EXPECT_EQ(glass_accent("amber").rgb, (std::array<int, 3>{255, 184, 0}));
  EXPECT_EQ(TITLE_FONT, "Segoe UI");
}

TEST(MainScript, LoadingPreparesTheDataFolderAndEmptiesTheCrashLog) {
  fs::path data = fs::path(std::getenv("APPDATA")) / "Vorlix";
  fs::create_directories(data);
  std::ofstream(data / "crash.log") << "a report from the last run\n";
  load_main_script();
  EXPECT_EQ(APPDIR(), data);
  EXPECT_EQ(CFG_FILE(), data / "config.json");
  EXPECT_EQ(_crash_log(), data / "crash.log");
  EXPECT_EQ(fs::file_size(data / "crash.log"), 0u);
  EXPECT_TRUE(ENGINE_AVAILABLE.load());
  EXPECT_TRUE(AUDIO_IO_AVAILABLE.load());
  EXPECT_GT(detail::LAUNCH_T(), 0.0);
}

TEST(MainScript, FatalFaultIsReportedInTheCrashLog) {
  fs::path data = fs::path(std::getenv("APPDATA")) / "Vorlix";
  pid_t child = ::fork();
  if (child == 0) {
    load_main_script();
    std::abort();
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Writing the report must not turn the abort into an ordinary exit.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  // The engine may take the report over into its own crash log once it is loaded.
  std::string reports;
  for (const char* name : {"crash.log", "engine_crash.log"}) {
    std::ifstream in(data / name);
    reports += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(reports.find("Fatal error: "), std::string::npos) << reports;
}
