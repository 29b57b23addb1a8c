// The Settings page's start-at-login row says in its tool tip which program the login entry
// starts: run from the build tree, the test program is no installed copy, and the tip names
// its build folder's program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QCheckBox>

#include "app/startup.h"
#include "main_window/main_window.h"
#include "platform/autostart.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

TEST(SettingsLoginTip, TheStartAtLoginRowNamesTheProgramTheEntryStarts) {
  std::error_code ec;
  fs::remove(fs::path(std::getenv("APPDATA")) / "Vorlix" / "config.json", ec);
  const auto where = vorlix::platform::autostart_program();
  ASSERT_FALSE(where.installed);
  MainWindow w;
  ASSERT_NE(MainWindowTestAccess::cb_start_windows(w), nullptr);
  EXPECT_EQ(MainWindowTestAccess::cb_start_windows(w)->toolTip(), "Starts Vorlix from its build folder (" +
                                                                      QString::fromStdString(where.path.string()) +
                                                                      ") when you log in; it is not an installed copy");
  fs::remove(fs::path(std::getenv("APPDATA")) / "Vorlix" / "config.json", ec);
}
