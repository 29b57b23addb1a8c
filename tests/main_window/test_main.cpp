// Main-window widget tests run with an application object: the unit tests on the offscreen
// platform, the integration tests (their own program) on the test environment's display.
// Both point the data, runtime and configuration folders at a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>


#include "app/support/private_folders.h"
#include "app/main_script.h"
#include "app/support/run_in_application.h"
#include "main_window/main_window.h"
#include "platform/keyboard_hook_sim.h"
#include "tests/main_window/support/main_window_access.h"

namespace {

// Each test starts with empty data and registry folders, whatever the test before it wrote
// there (a settings file, a profile, a slot recording). The data folder and its logs folder
// stay, as the program made them when it started.
class FreshDataFolders : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshDataFolders(std::filesystem::path root) : root_(std::move(root)) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code ec;
    std::filesystem::remove_all(root_ / "appdata" / "Vorlix", ec);
    std::filesystem::remove_all(root_ / "config" / "Vorlix", ec);
    std::filesystem::create_directories(root_ / "appdata" / "Vorlix" / "logs", ec);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display: the build lists them where none may be running.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const bool on_display = argc > 0 && std::string_view(argv[0]).ends_with("_itest");
  ::setenv("QT_QPA_PLATFORM", on_display ? "xcb" : "offscreen", 1);
  // Without a display the windows' global hotkeys go to the simulated keyboard, whose
  // listener says nothing on the output the tests read.
  if (!on_display) vorlix::platform::keyboard_hook::simulated::install();
  // Neither platform has a tray host; the tests of the tray roads count on one being there,
  // and the tests of a desktop without a tray say so themselves.
  vorlix::vorlix_gui_qt::MainWindowTestAccess::system_tray_available() = [] { return true; };
  const auto root = vorlix::testing::use_private_folders("vorlix_main_window_test");
  if (!root) return 1;
  // The program fixes its data folder once, at its start; so do the tests, before any of them
  // points the data folder elsewhere for a while (the engine's fixtures do): otherwise the
  // windows of every later test would save their settings into a folder that has gone.
  (void)vorlix::vorlix_gui_qt::APPDIR();
  (void)vorlix::vorlix_gui_qt::CFG_FILE();
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolders(*root));
  return vorlix::testing::run_in_application(argc, argv, *root);
}
