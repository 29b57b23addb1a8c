// Dialog tests run with an application object and with the data and configuration folders
// (the registry among them) in a private temporary folder. The unit tests use the offscreen
// platform and the simulated keyboard; the integration tests (the program whose name ends
// in "_itest") show real windows on the test environment's display and read its keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>


#include "app/support/private_folders.h"
#include "app/support/run_in_application.h"
#include "platform/keyboard_hook_sim.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display: the build lists them where none may be running.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const auto root = vorlix::testing::use_private_folders("vorlix_dialogs_test");
  if (!root) return 1;
  ::unsetenv("VORLIX_REGISTRY_FILE");
  const bool on_display = argc > 0 && std::string_view(argv[0]).ends_with("_itest");
  if (on_display) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    vorlix::platform::keyboard_hook::simulated::install();
  }
  return vorlix::testing::run_in_application(argc, argv, *root);
}
